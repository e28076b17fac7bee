// The stub's dialog on a private X server: a user presses OK, then closes the message.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "SfxTestSupport.h"

using namespace sfxtest;
using namespace cabtest;

TEST(SfxDialog, OkUnpacksIntoTheShownFolderAndTheMessageEndsTheProgram) {
    // Without the desktop tools the test is skipped, naming what is missing, rather than failed.
    if (QString missing = DesktopToolsMissing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb did not start";

    QTemporaryDir dir;
    QMap<QString, QByteArray> files = MakeSampleTree(dir.path() + "/src");
    QStringList names = files.keys();
    // gcab runs inside src, so the cabinet stores the names relative to it; -z compresses the
    // data.
    ToolResult made = RunTool("gcab", QStringList{"-c", "-z", dir.path() + "/t.cab"} + names, dir.path() + "/src");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QString sfx = dir.path() + "/setup";
    // The Title is what WaitForWindow looks for. The relative Path is expected below the program's
    // working directory.
    WriteSfx(sfx, Script({"Title=Dialog test", "Path=unpacked here"}), ReadFile(dir.path() + "/t.cab"));
    QString work = dir.path() + "/work";
    QDir().mkpath(work);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.Name());
    // HOME points into the temporary folder, so anything the stub puts under home stays there.
    env.insert("HOME", dir.path());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(sfx, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString dialog = WaitForWindow(display.Name(), "Dialog test", program);
    ASSERT_FALSE(dialog.isEmpty()) << "the extraction dialog did not appear";
    Press(display.Name(), dialog, "Return");  // OK is the default button

    // The closing message only appears after unpacking, so comparing the files after it has
    // appeared sees the finished result.
    QString message = WaitForWindow(display.Name(), "Brakel SFX", program);
    ASSERT_FALSE(message.isEmpty()) << "no message after unpacking";
    EXPECT_EQ(FilesBelow(work + "/unpacked here"), files);
    Press(display.Name(), message, "Return");
    // Closing the message with Return must end the program with exit code 0.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}

// A protected cabinet and an older a.txt in the destination bring up the overwrite question and
// then the password question. Both have the same title as the closing message. `seen` holds the
// windows already answered, so each wait finds a new one.
TEST(SfxDialog, OverwriteAndPasswordDialogsAnswerFromTheKeyboard) {
    if (QString missing = DesktopToolsMissing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb did not start";

    QTemporaryDir dir;
    QMap<QString, QByteArray> files{{"a.txt", TextBytes(5000, 1)}, {"b.bin", RandomBytes(40000, 2)}};
    for (auto it = files.begin(); it != files.end(); ++it) WriteFile(dir.path() + "/src/" + it.key(), it.value());
    ToolResult made =
        RunTool("gcab", QStringList{"-c", "-z", dir.path() + "/t.cab"} + files.keys(), dir.path() + "/src");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QByteArray cab = ReadFile(dir.path() + "/t.cab");
    // After this call, extracting `cab` needs the password "secret".
    Protect(cab, "secret");
    QString sfx = dir.path() + "/setup";
    WriteSfx(sfx, Script({"Title=Protected"}), cab);
    QString work = dir.path() + "/work";
    // With no Path key, the working directory is the destination, and this older a.txt triggers
    // the overwrite question.
    WriteFile(work + "/a.txt", "older");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.Name());
    env.insert("HOME", dir.path());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(sfx, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString dialog = WaitForWindow(display.Name(), "Protected", program);
    ASSERT_FALSE(dialog.isEmpty()) << "the extraction dialog did not appear";
    Press(display.Name(), dialog, "Return");
    QStringList seen;
    QString overwrite = WaitForWindow(display.Name(), "Brakel SFX", program, seen);
    ASSERT_FALSE(overwrite.isEmpty()) << "no overwrite question";
    seen << overwrite;
    Press(display.Name(), overwrite, "Return");  // "Overwrite" is the default button
    QString password = WaitForWindow(display.Name(), "Brakel SFX", program, seen);
    ASSERT_FALSE(password.isEmpty()) << "no password question";
    seen << password;
    // Focus is moved with --sync before typing, so the keystrokes go to the password window.
    Xdotool(display.Name(), {"windowfocus", "--sync", password});
    Xdotool(display.Name(), {"type", "secret"});
    Press(display.Name(), password, "Return");
    QString message = WaitForWindow(display.Name(), "Brakel SFX", program, seen);
    ASSERT_FALSE(message.isEmpty()) << "no message after unpacking";
    // The work folder equals the cabinet contents exactly, so the old a.txt has been replaced by
    // the new one.
    EXPECT_EQ(FilesBelow(work), files);
    Press(display.Name(), message, "Return");
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}
