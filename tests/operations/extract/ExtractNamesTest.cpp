/*
 * Checks the plain name helpers behind extraction and the folder history. It covers how entry
 * names become bytes for each archive kind, how a typed target folder is tidied, and which folder
 * each unattended start mode picks. It also covers how names of split archive parts are stepped
 * and numbered, which entry names reach outside the target, and how confirmed folders are kept
 * newest first in the user settings. Each test calls a helper directly with fixed inputs; only the
 * history test needs a settings store, backed by a temporary directory.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ExtractHistory.h"
#include "ExtractNames.h"
#include "session/CommandLine.h"
#include "settings/SettingsStore.h"

using namespace pellora;

// The same name goes to each kind. Jar, rar and rkive must give identical bytes, with each German
// letter in the name as a single byte; zip and 7z get plain UTF-8.
TEST(ExtractNames, ListFileBytesConvertGermanLettersOnlyForDosKinds) {
    const QString name = QString::fromUtf8("Übersicht äöüßÄÖ.txt");
    const QByteArray jar = OperationNameBytes(akJar, name);
    // The leading capital umlaut is checked on its own, apart from the rest of the name.
    EXPECT_EQ(uchar(jar[0]), 0x9A);
    // The literal is split after \x9A because otherwise the hex escape would take the following
    // 'b' as one more hex digit.
    EXPECT_EQ(jar, QByteArray("\x9A"
                              "bersicht \x84\x94\x81\xE1\x8E\x99.txt"));
    EXPECT_EQ(OperationNameBytes(akRar, name), jar);
    EXPECT_EQ(OperationNameBytes(akRkive, name), jar);
    EXPECT_EQ(OperationNameBytes(akZip, name), name.toUtf8());
    EXPECT_EQ(OperationNameBytes(akSevenZip, name), name.toUtf8());
}

// Blanks just before a separator are dropped, and slash and backslash both count as separators. A
// slash is appended when the text does not end in one, so a trailing blank with nothing after it
// stays: '/data/out ' becomes '/data/out /'.
TEST(ExtractNames, TypedFolderLosesBlanksBeforeSeparatorsAndGainsOne) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/data/my files /x", "/data/my files/x/"},
        {"/data/out ", "/data/out /"},
        {"/data/a  /b/", "/data/a/b/"},
        {"/data/ok/", "/data/ok/"},
        {"C:\\temp \\x", "C:\\temp\\x/"},
    };
    for (const auto& c : cases) EXPECT_EQ(FixTargetFolder(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// For a.zip in /x/y, plain extract makes a folder named after the archive beside it, and the
// 'here' modes use the containing folder. The drop modes use the drop folder instead. Only the
// last extension is cut, so arch.tar.gz gives arch.tar/, and smExtractTo gives an empty string.
TEST(ExtractNames, StartModeTargets) {
    const QString a = QStringLiteral("/x/y/a.zip");
    EXPECT_EQ(UnattendedTarget(smExtract, a, {}), QStringLiteral("/x/y/a/"));
    EXPECT_EQ(UnattendedTarget(smExtractHere, a, {}), QStringLiteral("/x/y/"));
    EXPECT_EQ(UnattendedTarget(smExtractDrop, a, QStringLiteral("/drop/")), QStringLiteral("/drop/a/"));
    EXPECT_EQ(UnattendedTarget(smExtractDropHere, a, QStringLiteral("/drop/")), QStringLiteral("/drop/"));
    EXPECT_EQ(UnattendedTarget(smExtract, QStringLiteral("/x/arch.tar.gz"), {}), QStringLiteral("/x/arch.tar/"));
    EXPECT_EQ(UnattendedTarget(smExtractTo, a, {}), QString());
}

// NextSplitProbe steps the last character before the extension. Digits count up and keep their
// width (01 to 02), and a lower-case letter moves to the next character code, so z becomes {. An
// upper-case letter or an underscore gives an empty result.
TEST(ExtractNames, ManualSplitNames) {
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/part1.zip")), QStringLiteral("/d/part2.zip"));
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/backup01.zip")), QStringLiteral("/d/backup02.zip"));
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/x9.zip")), QStringLiteral("/d/x1.zip"));
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/vola.zip")), QStringLiteral("/d/volb.zip"));
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/volz.zip")), QStringLiteral("/d/vol{.zip"));
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/VOLA.zip")), QString());
    EXPECT_EQ(NextSplitProbe(QStringLiteral("/d/a_.zip")), QString());
    // SplitFirstPart reads the number at the end of the stem, 1 for backup01. SplitPartName writes
    // the part over the end of the stem and keeps its length: 2 becomes 02, and 123 overwrites
    // 'p01' to give backu123. For a letter stem the part is passed as a character, so 'c' replaces
    // 'a'.
    const QString b = QStringLiteral("/d/backup01.zip");
    EXPECT_EQ(SplitFirstPart(b), 1);
    EXPECT_EQ(SplitPartName(b, 2), QStringLiteral("/d/backup02.zip"));
    EXPECT_EQ(SplitPartName(b, 12), QStringLiteral("/d/backup12.zip"));
    EXPECT_EQ(SplitPartName(b, 123), QStringLiteral("/d/backu123.zip"));
    EXPECT_EQ(SplitPartName(QStringLiteral("/d/vola.zip"), 'c'), QStringLiteral("/d/volc.zip"));
}

// A name escapes when it is absolute (a leading slash, a leading backslash or a drive letter) or
// has a '..' component under either separator. Dots inside a component, as in '..a' or 'a..b', do
// not count.
TEST(ExtractNames, EscapingNames) {
    for (const char* bad : {"/etc/passwd", "../x", "a/../../x", "a\\..\\x", "C:\\x", "\\x"})
        EXPECT_TRUE(EntryNameEscapes(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"a/b", "..a/b", "a..b", "dir/", "x"})
        EXPECT_FALSE(EntryNameEscapes(QString::fromUtf8(good))) << good;
}

// Twenty confirmations fill the history, and the start-explorer flag follows the last
// confirmation. A twenty-first folder then drops the oldest, and confirming a folder already
// listed leaves the stored list as it was.
TEST(ExtractHistory, TwentyFoldersNewestFirstAndReuseLeavesStoreUnchanged) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    SettingsRoot& user = store.User();
    QStringList items;
    // i % 2 == 0 alternates the explorer flag, so the last call, with i = 19, passes false.
    for (int i = 0; i < 20; ++i) ConfirmExtractFolder(user, items, QStringLiteral("/f%1/").arg(i), i % 2 == 0);
    QStringList stored = ReadExtractHistory(user);
    ASSERT_EQ(stored.size(), 20);
    EXPECT_EQ(stored.front(), QStringLiteral("/f19/"));
    EXPECT_EQ(stored.back(), QStringLiteral("/f0/"));
    EXPECT_FALSE(ReadStartExplorer(user, true));  // the last confirmation had it off

    // A new folder pushes out the oldest.
    items = stored;
    // The returned folder gains a trailing slash, yet the history keeps '/new' as it was typed.
    EXPECT_EQ(ConfirmExtractFolder(user, items, QStringLiteral("/new"), true), QStringLiteral("/new/"));
    stored = ReadExtractHistory(user);
    ASSERT_EQ(stored.size(), 20);
    EXPECT_EQ(stored.front(), QStringLiteral("/new"));
    EXPECT_FALSE(stored.contains(QStringLiteral("/f0/")));
    // Each check passes the opposite of the expected value as the default, so the result must come
    // from the store.
    EXPECT_TRUE(ReadStartExplorer(user, false));

    // Re-using a folder already in the list writes nothing but "Startexp".
    items = stored;
    ConfirmExtractFolder(user, items, QStringLiteral("/f5/"), false);
    // Equality with the earlier read shows that neither order nor content changed, even though
    // /f5/ was not at the front.
    EXPECT_EQ(ReadExtractHistory(user), stored);
    EXPECT_FALSE(ReadStartExplorer(user, true));
}
