// The handler: which items a selection gets, their texts, and what each item starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ContextM.h"
#include "ShellFixture.h"
#include "support/QStringPrinter.h"

using namespace pellora;
using namespace pellora::shell;
using pellora::test::ShellFixture;

namespace {

// The menu as the shell builds it: every item goes to the same position, so the last one
// inserted is shown at the top.
class ShownMenu : public MenuSink {
public:
    // Menu always passes position 3; putting each new text first makes `shown` read top to bottom
    // while `ids` stays in insertion order.
    void InsertItem(unsigned position, unsigned commandId, const QString& text) override {
        EXPECT_EQ(position, 3u);
        ids.push_back(commandId);
        shown.insert(0, text);
    }
    QStringList shown;  // top to bottom
    std::vector<unsigned> ids;
};

class ContextMenuTest : public ShellFixture {
protected:
    // The count must equal the items inserted, with ids numbered 100, 101 and so on in insertion
    // order, so index 0 of InvokeCommand is the bottom item.
    QStringList Menu(TContextMenu& m, const QStringList& paths, const QString& target = {}, unsigned flags = 0) {
        EXPECT_EQ(m.Initialize(paths, {}, target), kOk);
        ShownMenu menu;
        const int count = m.QueryContextMenu(menu, 3, 100, 200, flags);
        EXPECT_EQ(count, menu.shown.size());
        for (int i = 0; i < count; ++i) EXPECT_EQ(menu.ids[size_t(i)], 100u + unsigned(i));
        return menu.shown;
    }
};

}  // namespace

TEST_F(ContextMenuTest, ItemsOfEverySelectionTopToBottom) {
    WriteClass(".zip");
    const QString files = Path("files");
    const QString report = File("report.txt");
    const QString folder = Folder("photos");
    const QString zip = File("a.zip");
    const QString sfv = File("sums.SFV");
    const QString dots = Folder("my.photos");
    const QString zipFolder = Folder("looks.zip");
    // The ZIP signature at offset 1000 of a 4000-byte .exe makes it a self-extractor; tool.exe,
    // which lacks it, is treated as a plain file.
    QByteArray sfxBytes(4000, 'x');
    sfxBytes.replace(1000, 4, "PK\x03\x04");
    const QString sfx = File("setup.exe", sfxBytes);
    const QString plainExe = File("tool.exe", QByteArray(4000, 'x'));
    const QString target = Folder("D");
    struct Case {
        const char* what;
        QStringList paths;
        QString target;
        QStringList shown;
    };
    const Case cases[] = {
        {"plain file", {report}, {}, {"&Add to.....", "&Add to \"report.zip\""}},
        {"folder gets the extension appended", {folder}, {}, {"&Add to.....", "&Add to \"photos.zip\""}},
        {"dotted folder keeps its name", {dots}, {}, {"&Add to.....", "&Add to \"my.photos.zip\""}},
        {"a folder named like an archive is a folder", {zipFolder}, {}, {"&Add to.....", "&Add to \"looks.zip.zip\""}},
        {"archive", {zip}, {}, {"Extract here", "&Extract to....", "&Extract to \"" + files + "/a\""}},
        {"archive dragged onto a folder", {zip}, target, {"Extract here", "&Extract to \"" + target + "/a\""}},
        {"plain file dragged: nothing", {report}, target, {}},
        {"checksum list", {sfv}, {}, {"Test files"}},
        {"self-extractor",
         {sfx},
         {},
         {"&Open with Pellora", "Extract here", "&Extract to....", "&Extract to \"" + files + "/setup\""}},
        {"program without an archive", {plainExe}, {}, {"&Add to.....", "&Add to \"tool.zip\""}},
        {"several files", {report, zip}, {}, {"Multi archive extract", "&Add files with Pellora"}},
        {"several items with a folder", {report, folder}, {}, {"&Add files with Pellora"}},
        {"several items dragged: nothing", {report, zip}, target, {}},
    };
    for (const Case& c : cases) {
        TContextMenu m;
        EXPECT_EQ(Menu(m, c.paths, c.target), c.shown) << c.what;
    }
}

TEST_F(ContextMenuTest, FavouriteExtensionAndItsEmptyForm) {
    const QString report = File("report.txt");
    struct Case {
        QString mainformat;
        const char* expected;
    };
    const Case cases[] = {
        {QString(), "&Add to \"report.FAVORITE\""},
        {QStringLiteral(""), "&Add to \"report.FAVORITE\""},
        {QStringLiteral(".7z"), "&Add to \"report.7z\""},
        {QStringLiteral(".abcdefghijk"), "&Add to \"report.abcdefgh\""},  // at most 9 characters
    };
    for (const Case& c : cases) {
        SettingsStore store;
        // Clears the stored value first so each case starts without one; a null or empty format
        // then shows "FAVORITE".
        store.User().DeleteValue(ClassPath("Pellorafile"), "mainformat");
        WriteClass(c.mainformat);
        TContextMenu m;
        const QStringList shown = Menu(m, {report});
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown.at(1), QString::fromUtf8(c.expected)) << c.mainformat.toStdString();
    }
}

TEST_F(ContextMenuTest, LongNamesAreShortenedInTheMiddle) {
    WriteClass(".zip");
    // Up to 45 characters pass unchanged; the 57-character text keeps its first 19 and last 21
    // around "(.....)", 47 in all.
    EXPECT_EQ(TContextMenu::Shortened(QString(45, 'a')), QString(45, 'a'));
    const QString text = QStringLiteral("0123456789abcdefghijKLMNOPQRSTUVWXYZ-0123456789abcdefghij");
    EXPECT_EQ(TContextMenu::Shortened(text), QStringLiteral("0123456789abcdefghi(.....)-0123456789abcdefghij"));
    const QString deep = Folder("a rather long folder name/and another one");
    QFile::copy(File("x.zip"), deep + "/archive.zip");
    TContextMenu m;
    const QStringList shown = Menu(m, {deep + "/archive.zip"});
    const QString full = deep + "/archive";
    ASSERT_GT(full.size(), 45);
    // The extract-to item shortens the whole folder path, not just the archive name.
    EXPECT_EQ(shown.last(), "&Extract to \"" + full.left(19) + "(.....)" + full.right(21) + "\"");
}

TEST_F(ContextMenuTest, ItemsOnlyForTheNormalMenuAndTheExplorerView) {
    WriteClass(".zip");
    const QString report = File("report.txt");
    struct Case {
        unsigned flags;
        int items;
    };
    // Default-only, verbs-only and no-verbs suppress the items unless the explorer flag is also
    // set; an unrelated bit such as 0x10 changes nothing.
    for (const Case& c : {Case{0, 2}, Case{kMenuDefaultOnly, 0}, Case{kMenuVerbsOnly, 0}, Case{kMenuNoVerbs, 0},
                          Case{kMenuExplore, 2}, Case{kMenuExplore | kMenuDefaultOnly, 2}, Case{0x10, 2}}) {
        TContextMenu m;
        EXPECT_EQ(Menu(m, {report}, {}, c.flags).size(), c.items) << c.flags;
    }
}

TEST_F(ContextMenuTest, TranslatedTextsAndTheirLengthLimit) {
    WriteClass(".zip");
    SettingsStore store;
    const QString cls = ClassPath("Pellorafile");
    // Language "1" selects the texts stored under the class key instead of the built-in ones.
    store.User().WriteString(cls, "language", "1");
    store.User().WriteString(cls, "addto", "&Hinzu " + QString(36, 'x'));          // 43 characters
    store.User().WriteString(cls, "extractto", "&Entpacken " + QString(33, 'y'));  // 44 characters
    store.User().WriteString(cls, "extracthere", QStringLiteral("Hier entpacken ä"));
    const QString report = File("report.txt");
    const QString zip = File("a.zip");
    TContextMenu m;
    // A 43-character text is kept and gets "....." appended for the item that opens a window.
    EXPECT_EQ(Menu(m, {report}).first(), "&Hinzu " + QString(36, 'x') + ".....");
    TContextMenu a;
    const QStringList shown = Menu(a, {zip});
    EXPECT_EQ(shown.at(0), QStringLiteral("Hier entpacken ä"));
    EXPECT_EQ(shown.at(1), QStringLiteral("...."));  // the 44-character text reads as empty
    // A text value that is missing gives an empty text.
    TContextMenu s;
    // No text is stored for a checksum list, so its single item is empty.
    EXPECT_EQ(Menu(s, {File("x.md5")}), QStringList{QString()});
    // "language" other than "1": the built-in texts.
    store.User().WriteString(cls, "language", "0");
    TContextMenu e;
    EXPECT_EQ(Menu(e, {zip}).at(0), QStringLiteral("Extract here"));
}

TEST_F(ContextMenuTest, EachItemStartsTheProgramWithItsArgumentVector) {
    WriteClass(".zip");
    const QString files = Path("files");
    const QString spaced = File("with blanks/my archive.zip");
    const QString report = File("re port.txt");
    const QString folder = Folder("photos");
    const QString sfv = File("sums.sfv");
    QByteArray sfxBytes(100, 'x');
    sfxBytes[29] = 'J';
    const QString sfx = File("arjsfx.exe", sfxBytes);
    const QString target = Folder("drop target");
    struct Case {
        const char* what;
        QStringList paths;
        QString target;
        int index;
        QStringList args;
        QString cwd;
        QByteArray list;  // empty: no list file
    };
    // Index counts in insertion order: for an archive, 0 is the bottom "Extract to" folder item, 1
    // the one with a window and 2 "Extract here".
    const Case cases[] = {
        {"extract", {spaced}, {}, 0, {"-extract", spaced}, FolderPart(spaced), {}},
        {"extract with the window", {spaced}, {}, 1, {"-extractto", spaced}, FolderPart(spaced), {}},
        {"extract here", {spaced}, {}, 2, {"-extracthere", spaced}, FolderPart(spaced), {}},
        {"extract into a folder in the target",
         {spaced},
         target,
         0,
         {"-extractdrop", spaced},
         FolderPart(spaced),
         QFile::encodeName(target) + "\r\n"},
        {"extract into the target",
         {spaced},
         target,
         1,
         {"-extractdrophere", spaced},
         FolderPart(spaced),
         QFile::encodeName(target) + "\r\n"},
        {"add to the favourite kind", {report}, {}, 0, {"-addone", report}, files, {}},
        {"add with the window", {report}, {}, 1, {"-addoneto", report}, files, {}},
        {"add a folder", {folder}, {}, 0, {"-addone", folder}, files, {}},
        {"test a checksum list", {sfv}, {}, 0, {"-sfvtest", sfv}, files, {}},
        {"open a self-extractor", {sfx}, {}, 3, {sfx}, files, {}},
        {"add several",
         {report, folder, sfv},
         {},
         0,
         {"-addfiles"},
         files,
         QFile::encodeName(report) + "\r\n" + QFile::encodeName(folder) + "\r\n" + QFile::encodeName(sfv) + "\r\n"},
        {"extract several",
         {spaced, sfv},
         {},
         1,
         {"-multiarchive", spaced},
         FolderPart(spaced),
         QFile::encodeName(spaced) + "\r\n" + QFile::encodeName(sfv) + "\r\n"},
    };
    for (const Case& c : cases) {
        // Removes any earlier list so hadList reflects only this invocation.
        QFile::remove(ShellListFile());
        TContextMenu m;
        Menu(m, c.paths, c.target);
        ASSERT_EQ(m.InvokeCommand(c.index), kOk) << c.what;
        const pellora::test::StartRecord r = WaitForStart();
        ASSERT_TRUE(r.started) << c.what;
        EXPECT_EQ(r.args, c.args) << c.what;
        EXPECT_EQ(r.cwd, c.cwd) << c.what;
        EXPECT_EQ(r.hadList, !c.list.isEmpty()) << c.what;
        EXPECT_EQ(r.list, c.list) << c.what;
    }
}

TEST_F(ContextMenuTest, SeveralFilesGiveOneListFileInThePrivateFolder) {
    WriteClass(".zip");
    QStringList paths;
    for (int i = 0; i < 50; ++i) paths << File(QStringLiteral("f%1.txt").arg(i));
    TContextMenu m;
    Menu(m, paths);
    ASSERT_EQ(m.InvokeCommand(0), kOk);
    const pellora::test::StartRecord r = WaitForStart();
    ASSERT_TRUE(r.started);
    // One CR LF line per file, all 50 in one list.
    EXPECT_EQ(r.list.count("\r\n"), 50);
    // The list is the only file the extension left behind, and only its owner can reach it.
    const QString folder = FolderPart(ShellListFile());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"shell.lst"});
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                            QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(QFile::permissions(ShellListFile()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(ContextMenuTest, ALinkPlantedAsTheListFileIsReplacedNotFollowed) {
    WriteClass(".zip");
    const QString outside = File("precious.txt", "keep me");
    const QString folder = FolderPart(ShellListFile());
    // A symlink planted at the list path points at a file outside; writing the list must replace
    // the link and leave that file unchanged.
    ASSERT_TRUE(QFile::link(outside, ShellListFile()));
    TContextMenu m;
    Menu(m, {File("a.txt"), File("b.txt")});
    ASSERT_EQ(m.InvokeCommand(0), kOk);
    ASSERT_TRUE(WaitForStart().started);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(ShellListFile()).isSymLink());
    (void)folder;
}

TEST_F(ContextMenuTest, APathWithALineBreakIsLeftOutOfTheList) {
    WriteClass(".zip");
    const QString good = File("good.txt");
    const QString bad = File("bad\nname.txt");
    TContextMenu m;
    Menu(m, {good, bad});
    ASSERT_EQ(m.InvokeCommand(0), kOk);
    const pellora::test::StartRecord r = WaitForStart();
    ASSERT_TRUE(r.started);
    // The list is line-based, so a path containing a line break is dropped while the rest are
    // still written.
    EXPECT_EQ(r.list, QFile::encodeName(good) + "\r\n");
}

TEST_F(ContextMenuTest, InvalidCommandsAndVerbs) {
    WriteClass(".zip");
    TContextMenu m;
    Menu(m, {File("report.txt")});
    // A plain file has two items, so index 2 is one past the end and -1 is below it.
    EXPECT_EQ(m.InvokeCommand(2), kInvalidArgument);
    EXPECT_EQ(m.InvokeCommand(-1), kInvalidArgument);
    EXPECT_EQ(m.InvokeVerb(QStringLiteral("open")), kFail);
    TContextMenu none;
    // An empty selection is refused at Initialize.
    EXPECT_EQ(none.Initialize({}, {}, {}), kFail);
}

TEST_F(ContextMenuTest, HelpTextsByItem) {
    WriteClass(".zip");
    struct Case {
        QStringList paths;
        int index;
        int status;
        const char* help;
    };
    const QString report = File("report.txt"), zip = File("a.zip"), sfv = File("s.sfv");
    const Case cases[] = {
        {{report}, 0, kOk, "Add the selected file(s) with Pellora"},
        {{report}, 1, kOk, "Add the selected file(s) with Pellora"},
        {{zip}, 0, kOk, "Extract selected file to current directory + filename"},
        {{zip}, 1, kOk, "&Extract to...."},
        {{zip}, 2, kOk, "Extract file to current directory"},
        {{sfv}, 0, kOk, "Test files"},
        {{report, zip}, 0, kOk, "Add the selected file(s) with Pellora"},
        {{report, zip}, 1, kOk, "Add to Multi Archive extract list"},
        {{zip}, 4, kInvalidArgument, ""},
    };
    for (const Case& c : cases) {
        TContextMenu m;
        Menu(m, c.paths);
        QString help;
        EXPECT_EQ(m.GetCommandString(c.index, help), c.status);
        EXPECT_EQ(help, QString::fromUtf8(c.help));
    }
}

TEST_F(ContextMenuTest, DropOntoAnArchive) {
    WriteClass(".zip");
    const QString a = File("a.txt"), b = Folder("sub");
    struct Case {
        const char* archive;
        bool accepts;
    };
    for (const Case& c : {Case{"x.zip", true}, Case{"x.J", true}, Case{"x.ace", true}, Case{"x.lzh", true},
                          Case{"x.rar", true}, Case{"x.cab", false}, Case{"x.7z", false}, Case{"x.tar", false}}) {
        TContextMenu m;
        const QString archive = File(QString::fromLatin1(c.archive));
        EXPECT_EQ(m.Load(archive), kOk);
        // Only copy is granted out of the offered effects, and only for the accepted archive
        // kinds; cab, 7z and tar get none.
        EXPECT_EQ(m.DragEnter(kDropEffectCopy | 2 | 4), c.accepts ? kDropEffectCopy : kDropEffectNone) << c.archive;
        // DragOver returns copy for every archive kind, whether or not DragEnter accepted it.
        EXPECT_EQ(m.DragOver(kDropEffectCopy | 2), kDropEffectCopy);
        if (!c.accepts) {
            EXPECT_EQ(m.Drop({a, b}), kFail) << c.archive;
            continue;
        }
        ASSERT_EQ(m.Drop({a, b}), kOk);
        const pellora::test::StartRecord r = WaitForStart();
        ASSERT_TRUE(r.started);
        // A drop starts adding with the archive as an argument and the dropped items in the list
        // file, run from the archive's folder.
        EXPECT_EQ(r.args, (QStringList{"-adddrop", archive}));
        EXPECT_EQ(r.cwd, FolderPart(archive));
        EXPECT_EQ(r.list, QFile::encodeName(a) + "\r\n" + QFile::encodeName(b) + "\r\n");
    }
}

TEST_F(ContextMenuTest, TheProgramIsTheOpenCommandWithoutItsPlaceholder) {
    // An absolute program path with a blank, quoted or not.
    const QString bin = Folder("my bin");
    // Copied into a folder whose name contains a blank and given owner execute permission so the
    // start can succeed.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLRSHELL_FAKE_DIR "/pellora"), bin + "/pellora"));
    QFile::setPermissions(bin + "/pellora", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The open command is read with %1 removed and tried unquoted and quoted; both must start the
    // program despite the blank in the path.
    for (const QString& command : {bin + "/pellora %1", "\"" + bin + "/pellora\" %1"}) {
        SettingsStore store;
        store.User().WriteString(ClassPath("Pellorafile\\shell\\open\\command"), "", command);
        TContextMenu m;
        Menu(m, {File("r.txt")});
        ASSERT_EQ(m.InvokeCommand(0), kOk);
        const pellora::test::StartRecord r = WaitForStart();
        EXPECT_TRUE(r.started) << command.toStdString();
    }
}
