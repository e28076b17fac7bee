// The command-line front end and the Dolphin service menus that call it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "ShellFixture.h"
#include "support/QStringPrinter.h"

using pellora::test::ShellFixture;

namespace {

class FrontEndTest : public ShellFixture {
protected:
    // A Run whose process did not finish keeps status -1 and empty output, so a hang shows up as a
    // failed status check and not as a stuck test.
    struct Run {
        int status = -1;
        QString out, err;
    };
    // Starts the binary with the given arguments and waits up to 60 seconds for it. Only after the
    // process has finished are its exit code and both output streams read, each decoded as UTF-8.
    Run FrontEnd(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(PELLORA_BINARY_DIR "/bin/plrshell"), args);
        Run r;
        if (!p.waitForFinished(60000)) return r;
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

}  // namespace

TEST_F(FrontEndTest, MenuAndInvokeByAction) {
    WriteClass(".zip");
    const QString zip = File("my archive.zip");
    // --menu prints one line per item as index, tab, action, tab, label. For "my archive.zip" the
    // first extract item names the folder without the extension, "files/my archive".
    const Run menu = FrontEnd({"--menu", zip});
    EXPECT_EQ(menu.status, 0);
    EXPECT_EQ(menu.out, "0\textract\t&Extract to \"" + Path("files/my archive") +
                            "\"\n"
                            "1\textractto\t&Extract to....\n"
                            "2\textracthere\tExtract here\n");
    // --invoke selects an item by its action name, not by its index. The started program then gets
    // "-" plus that action, followed by the selected path.
    const Run invoke = FrontEnd({"--invoke", "extractto", zip});
    EXPECT_EQ(invoke.status, 0) << invoke.err.toStdString();
    EXPECT_EQ(WaitForStart().args, (QStringList{"-extractto", zip}));
    // An action the selection does not offer starts nothing.
    const Run wrong = FrontEnd({"--invoke", "addone", zip});
    // Exit status 1 means the action is not among the items for this selection, and the message
    // names the action.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains("no item \"addone\""));
}

TEST_F(FrontEndTest, DragTargetAndDrop) {
    WriteClass(".zip");
    const QString zip = File("a.zip");
    const QString target = Folder("into here");
    // With --target, extractto becomes the drop form: the program gets -extractdrophere, and the
    // target folder goes into the list file as one path ended by CRLF.
    EXPECT_EQ(FrontEnd({"--invoke", "extractto", "--target", target, zip}).status, 0);
    const pellora::test::StartRecord r = WaitForStart();
    EXPECT_EQ(r.args, (QStringList{"-extractdrophere", zip}));
    EXPECT_EQ(r.list, QFile::encodeName(target) + "\r\n");
    const QString a = File("x.txt");
    // --drop takes the archive first and the dropped files after it, and starts -adddrop on the
    // archive. A .cab as the target gives status 1.
    EXPECT_EQ(FrontEnd({"--drop", zip, a}).status, 0);
    EXPECT_EQ(WaitForStart().args, (QStringList{"-adddrop", zip}));
    EXPECT_EQ(FrontEnd({"--drop", File("b.cab"), a}).status, 1);
}

TEST_F(FrontEndTest, NothingStartsWhileTheExtensionIsSwitchedOff) {
    // With extensionOn false, WriteClass writes the program and favourite but not the CLSID and
    // handler keys. The front end then exits with 3 before it looks at the action.
    WriteClass(".zip", false);
    const Run r = FrontEnd({"--invoke", "addone", File("r.txt")});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains("switched off"));
}

TEST_F(FrontEndTest, ServiceMenusAreValidAndCallTheFrontEnd) {
    const QDir menus(QStringLiteral(PELLORA_BINARY_DIR "/share/kio/servicemenus"));
    const QStringList files = menus.entryList({"pellora-*.desktop"}, QDir::Files);
    // Exactly five service menu files are expected, and the folder is printed if the count
    // differs.
    ASSERT_EQ(files.size(), 5) << menus.path().toStdString();
    // The validator is optional and the path is empty when it is not found. The Exec lines are
    // still checked in that case; only validation is skipped.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    for (const QString& name : files) {
        QFile file(menus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Every action runs the front end with an action it knows, on the selection.
        for (const QString& line : text.split('\n')) {
            if (!line.startsWith("Exec=plrshell --invoke ")) continue;
            // section(' ', 2, 2) takes the third space-separated field, so "Exec=plrshell --invoke
            // extract %F" gives "extract".
            const QString action = line.section(' ', 2, 2);
            EXPECT_TRUE(QStringList({"extract", "extractto", "extracthere", "addone", "addoneto", "addfiles",
                                     "multiarchive", "sfvtest", "open"})
                            .contains(action))
                << line.toStdString();
            // %F makes the file manager pass the selected files as local paths.
            EXPECT_TRUE(line.endsWith(" %F")) << line.toStdString();
        }
        if (validator.isEmpty()) continue;
        QProcess p;
        // Merging the two channels puts the validator's messages into the failure output.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(validator, {file.fileName()});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << name.toStdString() << ": " << p.readAll().constData();
    }
    // The skip comes after the loop, so the Exec checks above still run and count when the
    // validator is missing.
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
}
