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

namespace {

// A private Xvfb on a display it picks itself.
class PrivateDisplay {
public:
    bool Start() {
        server_.setProgram("Xvfb");
        server_.setArguments({"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
        server_.start();
        if (!server_.waitForStarted(10000)) return false;
        // The server writes its display number once it accepts clients.
        for (int i = 0; i < 300 && !server_.canReadLine(); ++i) server_.waitForReadyRead(100);
        QByteArray line = server_.readLine().trimmed();
        if (line.isEmpty()) return false;
        display_ = ":" + QString::fromLatin1(line);
        return true;
    }
    ~PrivateDisplay() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    const QString& Name() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

QString Xdotool(const QString& display, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first visible window with this exact title other than those in `seen`, waiting for it.
QString WaitForWindow(const QString& display, const QString& title, QProcess& program, const QStringList& seen = {}) {
    for (int i = 0; i < 200 && program.state() == QProcess::Running; ++i) {
        QString ids = Xdotool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"});
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (!seen.contains(id)) return id;
        QThread::msleep(100);
    }
    return QString();
}

// Keys go to the focused window: synthetic events sent to a window are not taken by every widget.
void Press(const QString& display, const QString& window, const QString& key) {
    Xdotool(display, {"windowfocus", "--sync", window});
    Xdotool(display, {"key", key});
}

}  // namespace

TEST(SfxDialog, OkUnpacksIntoTheShownFolderAndTheMessageEndsTheProgram) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
    PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb did not start";

    QTemporaryDir dir;
    QMap<QString, QByteArray> files = MakeSampleTree(dir.path() + "/src");
    QStringList names = files.keys();
    ToolResult made = RunTool("gcab", QStringList{"-c", "-z", dir.path() + "/t.cab"} + names, dir.path() + "/src");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QString sfx = dir.path() + "/setup";
    WriteSfx(sfx, Script({"Title=Dialog test", "Path=unpacked here"}), ReadFile(dir.path() + "/t.cab"));
    QString work = dir.path() + "/work";
    QDir().mkpath(work);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.Name());
    env.insert("HOME", dir.path());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(sfx, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString dialog = WaitForWindow(display.Name(), "Dialog test", program);
    ASSERT_FALSE(dialog.isEmpty()) << "the extraction dialog did not appear";
    Press(display.Name(), dialog, "Return");  // OK is the default button

    QString message = WaitForWindow(display.Name(), "Brakel SFX", program);
    ASSERT_FALSE(message.isEmpty()) << "no message after unpacking";
    EXPECT_EQ(FilesBelow(work + "/unpacked here"), files);
    Press(display.Name(), message, "Return");
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(SfxDialog, OverwriteAndPasswordDialogsAnswerFromTheKeyboard) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
    PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb did not start";

    QTemporaryDir dir;
    QMap<QString, QByteArray> files{{"a.txt", TextBytes(5000, 1)}, {"b.bin", RandomBytes(40000, 2)}};
    for (auto it = files.begin(); it != files.end(); ++it) WriteFile(dir.path() + "/src/" + it.key(), it.value());
    ToolResult made =
        RunTool("gcab", QStringList{"-c", "-z", dir.path() + "/t.cab"} + files.keys(), dir.path() + "/src");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QByteArray cab = ReadFile(dir.path() + "/t.cab");
    Protect(cab, "secret");
    QString sfx = dir.path() + "/setup";
    WriteSfx(sfx, Script({"Title=Protected"}), cab);
    QString work = dir.path() + "/work";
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
    Xdotool(display.Name(), {"windowfocus", "--sync", password});
    Xdotool(display.Name(), {"type", "secret"});
    Press(display.Name(), password, "Return");
    QString message = WaitForWindow(display.Name(), "Brakel SFX", program, seen);
    ASSERT_FALSE(message.isEmpty()) << "no message after unpacking";
    EXPECT_EQ(FilesBelow(work), files);
    Press(display.Name(), message, "Return");
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}
