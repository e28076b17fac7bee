/*
 * Checks how the start-up command line is parsed: which switch the first argument names, how the
 * arguments are joined into a tail and cut back to a path, how the one-shot shell list is read
 * into names, and how the -cmdl add and extract forms split into archive, names and folders. Most
 * tests call the parsing functions directly on strings. The shell-list and add tests first create
 * real files and folders in a temporary folder, because the parsers check what exists on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "session/CommandLine.h"

using namespace pellora;

// Each case gives the arguments, the expected switch kind and the expected mode; switches that are
// not modes carry smNone, and "-Extract" differs from "-extract" only in case, so it is treated as
// a file path like any plain path.
TEST(CommandLine, SwitchesAreExactAndCaseSensitive) {
    struct Case {
        QStringList args;
        StartSwitch what;
        int mode;
    } cases[] = {
        {{}, StartSwitch::None, smNone},
        {{"-extract", "a.zip"}, StartSwitch::Mode, smExtract},
        {{"-extractto", "a.zip"}, StartSwitch::Mode, smExtractTo},
        {{"-extracthere", "a.zip"}, StartSwitch::Mode, smExtractHere},
        {{"-extractdrop", "a.zip"}, StartSwitch::Mode, smExtractDrop},
        {{"-extractdrophere", "a.zip"}, StartSwitch::Mode, smExtractDropHere},
        {{"-addone", "x"}, StartSwitch::Mode, smAddOne},
        {{"-addoneto", "x"}, StartSwitch::Mode, smAddOneTo},
        {{"-addfiles", "x"}, StartSwitch::Mode, smAddFiles},
        {{"-multiarchive", "x"}, StartSwitch::Mode, smMultiArchive},
        {{"-adddrop", "x"}, StartSwitch::Mode, smAddDrop},
        {{"-sfvtest", "x"}, StartSwitch::Mode, smSfvTest},
        {{"-cmdl", "-a"}, StartSwitch::Mode, smCmdl},
        {{"-nolanguage"}, StartSwitch::NoLanguage, smNone},
        {{"-config"}, StartSwitch::Config, smNone},
        {{"-Extract", "a.zip"}, StartSwitch::FilePath, smNone},
        {{"/home/u/a.zip"}, StartSwitch::FilePath, smNone},
    };
    for (const auto& c : cases) {
        const ParsedSwitch p = ParseStartSwitch(c.args);
        EXPECT_EQ(p.what, c.what) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.mode, c.mode) << c.args.join(' ').toStdString();
    }
}

TEST(CommandLine, TailKeepsBlanksOfTheArchivePath) {
    // The arguments are joined with single blanks, so blanks inside the archive path survive into
    // the tail.
    const QString tail = CommandTail({"-extract", "/home/u/my files/an archive.zip"});
    EXPECT_EQ(tail, "-extract /home/u/my files/an archive.zip");
    EXPECT_EQ(CutThroughFirstBlank(tail), "/home/u/my files/an archive.zip");
    // Cut lengths of the modes: switch plus one blank.
    EXPECT_EQ(CutTail(CommandTail({"-extracthere", "/a b.zip"}), 13), "/a b.zip");
    EXPECT_EQ(CutTail(CommandTail({"-extractdrophere", "/a b.zip"}), 17), "/a b.zip");
    EXPECT_EQ(CutTail(CommandTail({"-addoneto", "/x y"}), 10), "/x y");
    EXPECT_EQ(CutTail(CommandTail({"-sfvtest", "/l.sfv"}), 9), "/l.sfv");
}

TEST(CommandLine, PathFromTailDropsQuotesAndOuterBlanks) {
    EXPECT_EQ(PathFromCommandTail("\"/a b/c.zip\""), "/a b/c.zip");
    EXPECT_EQ(PathFromCommandTail("  \"/a b/c.zip\"  "), "/a b/c.zip");
    // A quote in the middle is removed too, not only the enclosing pair.
    EXPECT_EQ(PathFromCommandTail("/a\"b.zip"), "/ab.zip");
    // No switch is stripped here, so the whole text is kept as the path.
    EXPECT_EQ(PathFromCommandTail("-Extract /t.zip"), "-Extract /t.zip");
}

TEST(CommandLine, ShellListIsReadOnceWithFoldersAsRecursiveSpecs) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    // Opening for writing creates a.txt as an empty file, so the list names one real file and one
    // real folder.
    QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
    const QString list = dir.filePath("shell.lst");
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((dir.filePath("a.txt") + "\r\n" + dir.filePath("folder") + "\r\n").toUtf8());
    f.close();

    const ShellListResult withFolders = ReadShellList(list, true);
    ASSERT_TRUE(withFolders.found);
    EXPECT_FALSE(QFile::exists(list)) << "the list is deleted after reading";
    EXPECT_EQ(withFolders.names, (QStringList{dir.filePath("a.txt"), dir.filePath("folder") + "/*.*"}));
    EXPECT_TRUE(withFolders.addRecursive);
    EXPECT_EQ(withFolders.sourceFolder, dir.path());

    // The list is written again because the first read deleted it.
    f.open(QIODevice::WriteOnly);
    f.write((dir.filePath("folder") + "\r\n" + dir.filePath("a.txt") + "\r\n").toUtf8());
    f.close();
    // Without folders, the folder line is dropped whatever its position, only the file remains,
    // and recursion stays off.
    const ShellListResult noFolders = ReadShellList(list, false);
    EXPECT_EQ(noFolders.names, QStringList{dir.filePath("a.txt")});
    EXPECT_FALSE(noFolders.addRecursive);

    // The second read deleted the list too, so a third read finds nothing.
    EXPECT_FALSE(ReadShellList(list, true).found);
}

TEST(CommandLine, CmdlAddForms) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("docs");
    QFile(dir.filePath("one.txt")).open(QIODevice::WriteOnly);

    // The archive name is the first word after -a, and for a single file the source folder is its
    // parent folder with a trailing slash.
    const CmdlAdd file = ParseCmdlAdd(CommandTail({"-cmdl", "-a", "out.zip", dir.filePath("one.txt")}), false);
    EXPECT_EQ(file.archiveName, "out.zip");
    EXPECT_EQ(file.names, QStringList{dir.filePath("one.txt")});
    EXPECT_EQ(file.sourceFolder, dir.path() + "/");

    // "-r" is taken as an option rather than the archive name, and a wildcard spec is kept as
    // given.
    const CmdlAdd folder = ParseCmdlAdd(CommandTail({"-cmdl", "-a", "-r", "out.zip", dir.filePath("docs/*.*")}), true);
    EXPECT_EQ(folder.archiveName, "out.zip");
    EXPECT_EQ(folder.names, QStringList{dir.filePath("docs") + "/*.*"});

    const CmdlAdd bare = ParseCmdlAdd(CommandTail({"-cmdl", "-a", "out.zip", dir.filePath("docs")}), false);
    EXPECT_EQ(bare.names, QStringList{dir.filePath("docs") + "/*.*"});
}

TEST(CommandLine, CmdlExtract) {
    // The target folder keeps its inner blank and gains a trailing slash.
    const CmdlExtract x = ParseCmdlExtract(CommandTail({"-cmdl", "-x", "/a/b.zip", "/target dir"}));
    EXPECT_EQ(x.archivePath, "/a/b.zip");
    EXPECT_EQ(x.dropFolder, "/target dir/");
}
