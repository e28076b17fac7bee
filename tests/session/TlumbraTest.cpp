/*
 * Builds the real Tlumbra main window on a SettingsStore kept in a temporary folder and checks it
 * through its actions, looked up by object name, and through its list view, status labels,
 * progress bar and tool bar. Contents come from RowLister, a fake ZIP lister, so opening an
 * archive needs no real archiver. The password and last-output windows are modal, so each of those
 * tests queues a zero-delay timer that works in the window once it is open. Other tests cover
 * settings that survive a restart, the busy state, the open dialog's filters and the ticked
 * language.
 */
#include <gtest/gtest.h>

#include "support/QtApplication.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QToolBar>

#include "session/Backends.h"
#include "session/EntryListView.h"
#include "session/Tlumbra.h"
#include "session/LastOutputWindow.h"
#include "operations/PasswordWindow.h"
#include "ZipLister.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include "platform/PlatformPaths.h"
#include "language/ProgramLanguage.h"
#include <QDir>
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

// Adds b.txt before a.txt, with the last field "20" and "10" respectively, so a sort on column 2
// must bring a.txt to the top. SetBusy(false) is the state that test 560 shows disables the tool
// bar.
void RowLister(ListerHost& host) {
    host.SetBusy(false);
    host.AddListEntry("b.txt", "", 0, "0%", "?", "", "20");
    host.AddListEntry("a.txt", "", 0, "0%", "?", "", "10");
    host.ShowTotals("30", "0");
    host.StandardEnd();
}

// The fixture creates the QApplication once per suite. Each test gets a fresh temporary folder,
// with TMPDIR pointing into it, and a new store whose machine root is in "m" and user root in "u".
class TlumbraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

// Both helpers return false for an action that does not exist, so a wrong name fails the check
// instead of dereferencing null.
bool Enabled(Tlumbra& w, const char* name) { return w.Action(name) && w.Action(name)->isEnabled(); }
bool Visible(Tlumbra& w, const char* name) { return w.Action(name) && w.Action(name)->isVisible(); }

}  // namespace

// The hidden ticks toggle their own tick once per click (a checkable item toggles itself).
TEST_F(TlumbraTest, HiddenTicksToggleOncePerClick) {
    Tlumbra w(*store, {});
    for (const char* name : {"menushowcontents", "menuSkipenvtest"}) {
        QAction* a = w.Action(name);
        const bool before = a->isChecked();
        // Two triggers must bring the tick back to where it started, which shows that each click
        // toggles exactly once.
        a->trigger();
        EXPECT_EQ(a->isChecked(), !before) << name;
        a->trigger();
        EXPECT_EQ(a->isChecked(), before) << name;
    }
}

TEST_F(TlumbraTest, StartStateOfMenusAndToolBar) {
    Tlumbra w(*store, {});
    w.show();
    EXPECT_EQ(w.windowTitle(), "Pellora v1.94  ");
    for (const char* on :
         {"menuopen",   "menuexit",     "menuRecover",     "menuMakecfg",  "menumultiextact", "menuconfig",
          "menualways", "menuSorting",  "menuDefaultsize", "menupassword", "menushowlast",    "menuhelp1",
          "menuupdate", "menuHomepage", "menuabout",       "openarchive",  "exitproc",        "popopen",
          "menunew",    "newarchive",   "popnew"})
        EXPECT_TRUE(Enabled(w, on)) << on;
    for (const char* off : {"menuclose", "menuInformation", "menuadd", "menuExtract", "menudelete", "menuView",
                            "menucopynew", "menuinstall", "menuselectall", "menutest", "closearchive", "tooladd",
                            "extract", "deletearchive", "view", "Changearchive", "popadd", "popall", "poptest"})
        EXPECT_FALSE(Enabled(w, off)) << off;
    for (const char* hidden : {"Openas", "crypt", "menusearch", "menushowcontents", "menuSkipenvtest", "showredirect",
                               "menuzipdllversion", "toolinstall", "security"})
        EXPECT_FALSE(Visible(w, hidden)) << hidden;
    // Every command's operation is in this build: none says it is not available.
    for (QAction* a : w.findChildren<QAction*>())
        EXPECT_FALSE(a->toolTip().endsWith("not available yet in this version of Pellora"))
            << a->objectName().toStdString();
    // The shortcuts expected are Ctrl+X for extracting and Insert for adding.
    EXPECT_EQ(w.Action("menuExtract")->shortcut(), QKeySequence("Ctrl+X"));
    EXPECT_EQ(w.Action("menuadd")->shortcut(), QKeySequence(Qt::Key_Insert));
    // Column 4 of the list header is the date and time, and column 0 starts 130 pixels wide.
    EXPECT_EQ(w.vst()->model()->headerData(4, Qt::Horizontal).toString(), "Date   -   Time");
    EXPECT_EQ(w.vst()->columnWidth(0), 130);
    EXPECT_FALSE(w.progress()->isVisible());
    // No saved geometry: the default place (moved left when the screen is narrow) and height.
    EXPECT_LE(w.geometry().left(), 123);
    EXPECT_EQ(w.geometry().top(), 114);
    EXPECT_EQ(w.geometry().height(), 600);
}

TEST_F(TlumbraTest, OpeningShowsRowsTotalsAndEnablesCommands) {
    // An empty file is enough, because the lister set below supplies the rows.
    QFile f(dir.filePath("x.zip"));
    f.open(QIODevice::WriteOnly);
    f.close();
    Tlumbra w(*store, {});
    w.Controller().SetLister(akZip, &RowLister);
    w.show();
    // Opening goes through HistoryClick, the same path that a recent-archive entry takes.
    w.Controller().HistoryClick(dir.filePath("x.zip"));
    EXPECT_EQ(w.vst()->model()->rowCount(), 2);
    EXPECT_TRUE(Enabled(w, "menuExtract"));
    EXPECT_TRUE(Enabled(w, "extract"));
    EXPECT_TRUE(Enabled(w, "closearchive"));
    EXPECT_TRUE(Enabled(w, "tooladd"));
    for (const char* built : {"menuView", "view", "popview", "menuInformation"})
        EXPECT_TRUE(Enabled(w, built)) << built;
    // Offered by the kind and built.
    EXPECT_TRUE(Enabled(w, "Changearchive"));
    EXPECT_TRUE(Enabled(w, "menucopynew"));
    // Status label 2 shows the file count and label 3 the byte total passed to ShowTotals.
    EXPECT_EQ(w.StatusLabel(2)->text(), "File(s) : 2");
    EXPECT_EQ(w.StatusLabel(3)->text(), "Bytes : 30");
    // After this one open, the open button's popup holds exactly one action.
    EXPECT_EQ(w.openpopup()->actions().size(), 1);

    // Header click on "Size" sorts ascending; the menus select and count.
    w.vst()->header()->sectionClicked(2);
    EXPECT_EQ(w.vst()->model()->index(0, 0).data().toString(), "a.txt");
    // Select all gives 2, and inverting that selection gives 0.
    w.Action("menuselectall")->trigger();
    EXPECT_EQ(w.StatusLabel(1)->text(), "Selected files : 2");
    w.Action("menuinvertsel")->trigger();
    EXPECT_EQ(w.StatusLabel(1)->text(), "Selected files : 0");

    // Typing searches by name.
    QTest::keyClicks(w.vst(), "b");
    // After the sort, b.txt is on row 1, so typing "b" moves the current row there.
    EXPECT_EQ(w.vst()->currentIndex().row(), 1);

    // Closing empties the list and disables the archive commands again.
    w.Action("menuclose")->trigger();
    EXPECT_EQ(w.vst()->model()->rowCount(), 0);
    EXPECT_FALSE(Enabled(w, "menuExtract"));
}

TEST_F(TlumbraTest, GeometryAndSortSurviveARestartWhenSavingIsOn) {
    // "savesettings" lives in the settings root (here the machine root); geometry in the user root.
    store->Machine().WriteBool(PelloraKey(), "savesettings", true);
    {
        // The window lives only in this block, so the second window reads the geometry and sort
        // state that the first one left in the store.
        Tlumbra w(*store, {});
        w.show();
        w.setGeometry(40, 50, 700, 480);
        w.Action("menuSorting")->trigger();
        EXPECT_TRUE(w.Action("menuSorting")->isChecked());
    }
    SettingsStore again(dir.filePath("m"), dir.filePath("u"));
    Tlumbra w(again, {});
    w.show();
    EXPECT_EQ(w.geometry().width(), 700);
    EXPECT_EQ(w.geometry().height(), 480);
    EXPECT_TRUE(w.Action("menuSorting")->isChecked());
    // The ticked sort menu item and the model's AutoSort flag agree after the restart.
    EXPECT_TRUE(w.Controller().Model().AutoSort());
}

TEST_F(TlumbraTest, BusyDisablesToolBarAndMenusButNotTheList) {
    Tlumbra w(*store, {});
    w.show();
    // SetBusy(false) disables the tool bar but leaves the list usable, and SetBusy(true) enables
    // the tool bar again.
    w.Controller().SetBusy(false);
    EXPECT_FALSE(w.ToolBar()->isEnabled());
    EXPECT_TRUE(w.vst()->isEnabled());
    w.Controller().SetBusy(true);
    EXPECT_TRUE(w.ToolBar()->isEnabled());
}

// For JAR, a password shorter than 8 characters is refused as ""; ZIP keeps any password, and an
// empty RAR password stays empty.
TEST(PasswordRule, JarNeedsEightCharacters) {
    EXPECT_EQ(AcceptedPassword(akJar, "1234567"), "");
    EXPECT_EQ(AcceptedPassword(akJar, "12345678"), "12345678");
    EXPECT_EQ(AcceptedPassword(akZip, "abc"), "abc");
    EXPECT_EQ(AcceptedPassword(akRar, ""), "");
}

TEST_F(TlumbraTest, PasswordWindowOkKeepsAndCancelClears) {
    qunsetenv("PELLORA_NONINTERACTIVE");  // the window itself is what is tested here
    Tlumbra w(*store, {});
    w.Controller().Session().ArchiveKind = akZip;
    // The password window runs modally inside trigger(), so this zero-delay timer fires within its
    // event loop to type the password and press OK.
    QTimer::singleShot(0, [&] {
        w.PasswordWindow()->passwordenter()->setText("secret");
        w.PasswordWindow()->findChild<QPushButton*>("OKpass")->click();
    });
    w.Action("menupassword")->trigger();
    EXPECT_EQ(w.Controller().SessionPassword, "secret");
    EXPECT_EQ(w.Controller().Back().zip.Password, "secret") << "the ZIP component gets it at once";
    QTimer::singleShot(0, [&] {
        w.PasswordWindow()->passwordenter()->setText("other");
        // Cancel discards the newly typed text and also clears the password already set.
        w.PasswordWindow()->findChild<QPushButton*>("cancelpass")->click();
    });
    w.Action("menupassword")->trigger();
    EXPECT_EQ(w.Controller().SessionPassword, "");
}

TEST_F(TlumbraTest, LastOutputWindowShowsTheLog) {
    qunsetenv("PELLORA_NONINTERACTIVE");  // the window itself is what is tested here
    Tlumbra w(*store, {});
    // The lines are shown joined with "\n", in the order they were added.
    w.Controller().AddLastOutputLine("first line");
    w.Controller().AddLastOutputLine("second line");
    QString shown;
    // The text is read while the modal window is open, and then its OK button closes it.
    QTimer::singleShot(0, [&] {
        shown = w.LastOutputWindow()->Text();
        w.LastOutputWindow()->findChild<QPushButton*>("lastok")->click();
    });
    w.Action("menushowlast")->trigger();
    EXPECT_EQ(shown, "first line\nsecond line");
}

// "All archives" offers every extension that detection knows, from the kind table (".lha" and
// ".pk3" were missing), and ".exe" for self-extractors; the other filters keep their order.
TEST_F(TlumbraTest, AllArchivesFilterOffersEveryKindsExtensions) {
    const QStringList filters = OpenDialogFilters();
    // 19 filters in all, with "All archives" first.
    ASSERT_EQ(filters.size(), 19);
    const QString all = filters.front();
    ASSERT_TRUE(all.startsWith("All archives (")) << all.toStdString();
    ASSERT_TRUE(all.endsWith(")"));
    // mid(14) skips "All archives (", which is 14 characters, and the length minus 15 also drops
    // the closing ")", leaving the space-separated patterns.
    const QStringList patterns = all.mid(14, all.size() - 15).split(' ');
    for (const char* pattern : {"*.lha",  "*.pk3", "*.j",   "*.ace", "*.zip", "*.rkv", "*.exe", "*.rar", "*.lzh",
                                "*.arj",  "*.cab", "*.gz",  "*.tgz", "*.tar", "*.uue", "*.sfv", "*.bz2", "*.tbz",
                                "*.tbz2", "*.jar", "*.war", "*.hki", "*.7z",  "*.001", "*.md5"})
        EXPECT_EQ(patterns.count(pattern), 1) << pattern;
    // 25 patterns, each counted exactly once above, so none is repeated and none is extra.
    EXPECT_EQ(patterns.size(), 25) << all.toStdString();
    EXPECT_EQ(filters.at(1), "All files (*.*) (*)");
    EXPECT_EQ(filters.at(6), "Lha archive (*.lzh, *.lha) (*.lzh *.lha)");
    // The dialog hides the last group: each filter shows its own text, patterns once.
    EXPECT_EQ(filters.at(2), "Jar archive (*.j) (*.j)");
    for (const QString& f : filters.mid(1)) {
        // The text shown is everything before the last " (". For example, "Jar archive (*.j)
        // (*.j)" shows "Jar archive (*.j)", which holds exactly one '('.
        const QString shown = f.left(f.lastIndexOf(" ("));
        EXPECT_EQ(shown.count('('), 1) << f.toStdString();
    }
}

// The language stored in the settings is the one ticked in the "&Language" menu.
TEST_F(TlumbraTest, StoredLanguageIsTickedInTheMenu) {
    // XDG_DATA_HOME is redirected so that UserLanguageFolder() lies inside the temporary folder;
    // the language file needs only a "[Mainform]" section.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    QDir().mkpath(UserLanguageFolder());
    const QString clf = UserLanguageFolder() + "Pelloratestish.clf";
    {
        QFile f(clf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Mainform]\n");
    }
    // The same language is stored in both roots, so it is ticked whichever root the window reads
    // it from.
    for (SettingsRoot* root : {&store->User(), &store->Machine()})
        root->WriteString(PelloraKey(), "selectedlanguage", "Pelloratestish");
    {
        Tlumbra w(*store, {});
        // The language's menu item is named "menu" followed by the file's base name.
        ASSERT_NE(w.Action("menuPelloratestish"), nullptr);
        EXPECT_TRUE(w.Action("menuPelloratestish")->isChecked());
        EXPECT_FALSE(w.Action("menuEnglish")->isChecked());
    }
    // The language file, the language singleton and the environment are all restored so that later
    // tests start with English.
    QFile::remove(clf);
    ProgramLanguage::Instance().Reset();
    qunsetenv("XDG_DATA_HOME");
}
