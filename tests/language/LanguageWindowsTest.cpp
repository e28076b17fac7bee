// With Deutsch.clf chosen, every window that exists shows the German text of each of its keys;
// "-nolanguage" keeps English; the language menu lists both folders and changes the language.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include "support/QtApplication.h"
#include "support/QStringPrinter.h"

#include "Tmultifileextract.h"
#include "Tsearchcabfile.h"
#include "Tselextractfolder.h"
#include "language/LanguageMenu.h"
#include "language/ProgramLanguage.h"
#include "language/WindowTranslation.h"
#include "operations/PasswordWindow.h"
#include "session/EntryListView.h"
#include "session/LastOutputWindow.h"
#include "session/Tlumbra.h"
#include "session/UnknownKindDialog.h"
#include "settings/AboutWindow.h"
#include "settings/ConfigurationWindow.h"
#include "settings/SettingsStore.h"
#include "settings/UpdateTab.h"
#include "settings/languageunit.h"

using namespace pellora;

namespace {

// This is the German file shipped with the sources, found through PELLORA_SOURCE_DIR. SetUp copies
// it into the user folder.
const QString kGerman = QStringLiteral(PELLORA_SOURCE_DIR "/resources/languages/Deutsch.clf");

// Column, text, dialog-title, folder-dialog-title and value keys return false. ExpectGerman checks
// only the keys for which this returns true.
bool IsControlKey(const LanguageKey& key) {
    switch (key.target) {
        case Target::Column:
        case Target::Text:
        case Target::DialogTitle:
        case Target::FolderDialogTitle:
        case Target::Value:
            return false;
        default:
            return true;
    }
}

// Every control key of the section shows the file's text. `notHere`: controls that windows of
// other parts of the program add later.
void ExpectGerman(QWidget* window, const LanguageSection& section, const QSet<QString>& notHere = {}) {
    int checked = 0;
    for (const LanguageKey& key : section.keys) {
        if (!IsControlKey(key)) continue;
        // The German text is read from the loaded language by section and key. A control key
        // missing from the file fails the test immediately.
        const auto german = LanguageTextOf(QString::fromLatin1(section.name), QString::fromLatin1(key.key));
        ASSERT_TRUE(german.has_value()) << section.name << " " << key.key;
        // When the window has no control for a key, that key's control name must be listed in
        // notHere; otherwise the missing control is reported and the key is skipped.
        if (!TranslationTarget(window, key)) {
            EXPECT_TRUE(notHere.contains(QString::fromLatin1(key.control)))
                << "[" << section.name << "] " << key.key << ": no control " << (key.control ? key.control : "");
            continue;
        }
        QString expected = *german;
        // Mainform key 60 is shown with " / Language" appended. A file text of "&Sprache" is
        // therefore expected as "&Sprache / Language".
        if (QLatin1String(section.name) == QLatin1String("Mainform") && QLatin1String(key.key) == QLatin1String("60"))
            expected += " / Language";
        EXPECT_EQ(ShownText(window, key), expected) << "[" << section.name << "] " << key.key;
        ++checked;
    }
    // This fails a section where every key was skipped, which would otherwise pass with nothing
    // checked.
    EXPECT_GT(checked, 0) << section.name;
}

class LanguageWindowsTest : public ::testing::Test {
protected:
    // Every window in the suite needs a QApplication, which is made once.
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        ASSERT_TRUE(QDir().mkpath(UserLanguageFolder()));
        // After this copy, Deutsch.clf is in both the installed and the user folder, which the
        // menu test relies on.
        ASSERT_TRUE(QFile::copy(kGerman, UserLanguageFolder() + "Deutsch.clf"));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
        // Both the user and the machine root name Deutsch, so starting a window selects it
        // whichever root is read.
        Choose("Deutsch");
        // The current restart hook is saved and replaced with a counter, so answering Yes counts a
        // restart instead of performing one. TearDown puts the saved hook back.
        restart = RestartProgramHook();
        RestartProgramHook() = [this] { ++restarts; };
    }
    void TearDown() override {
        RestartProgramHook() = restart;
        ProgramLanguage::Instance().Reset();
        qunsetenv("XDG_DATA_HOME");
    }
    void Choose(const QString& language) {
        for (SettingsRoot* root : {&store->User(), &store->Machine()})
            root->WriteString(PelloraKey(), "selectedlanguage", language);
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::function<void()> restart;
    int restarts = 0;
};

TEST_F(LanguageWindowsTest, EveryWindowSpeaksGerman) {
    // With no arguments, the start loads Deutsch as chosen in SetUp.
    Tlumbra w(*store, {});
    ASSERT_TRUE(LanguageLoaded());
    ExpectGerman(&w, sections::Mainform);
    // The list's columns, the status texts and the message box buttons.
    const QAbstractItemModel* model = w.vst()->model();
    // The expected headers are listed in column order, 0 to 5.
    const QStringList columns = {"Dateiname", "Verzeichnis", "Größe", "Attr.", "Datum   -   Zeit", "Rate"};
    for (int c = 0; c < columns.size(); ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), columns[c]) << c;
    EXPECT_EQ(MessageBoxButtons(mbYesNo), (QStringList{"Ja", "Nein"}));
    EXPECT_EQ(MessageBoxButtons(mbOKCancel), (QStringList{"OK", "Abbrechen"}));

    ExpectGerman(w.LastOutputWindow(), sections::Lastoutput);
    ExpectGerman(w.PasswordWindow(), sections::Password);
    // The Preferences window and its update page; the integration page's controls come with
    // the desktop integration.
    ExpectGerman(w.Configuration(), sections::Config,
                 {"useshellextension", "GroupBox2", "GroupBox9", "translateshell", "selall1"});
    ExpectGerman(w.Configuration(), sections::Update);
    Tlumbrainfo about(&w);
    ExpectGerman(&about, sections::About);
    Tunknown unknown(&w);
    ExpectGerman(&unknown, sections::Unknown);
    Tsearchcabfile search(&w);
    ExpectGerman(&search, sections::Search);
    ExtractWindowSetup setup;
    setup.kind = akZip;
    setup.archivePath = dir.filePath("a.zip");
    setup.startFolder = dir.path();
    Tselextractfolder extract(setup, store->User(), &w);
    ExpectGerman(&extract, sections::Extract);

    // The multi-archive window is made on demand by its command.
    qunsetenv("PELLORA_NONINTERACTIVE");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* multi = qobject_cast<Tmultifileextract*>(modal)) {
            seen = true;
            ExpectGerman(multi, sections::Multiextract);
            multi->done(QDialog::Rejected);
        } else if (modal) {
            modal->close();
        }
    });
    w.Controller().operations.multiArchiveExtract();
    qputenv("PELLORA_NONINTERACTIVE", "1");
    EXPECT_TRUE(seen);
}

TEST_F(LanguageWindowsTest, NolanguageSpeaksEnglish) {
    // "-nolanguage" keeps the window English even though both roots name Deutsch.
    Tlumbra w(*store, {"-nolanguage"});
    EXPECT_FALSE(LanguageLoaded());
    EXPECT_EQ(w.findChild<QAction*>("menufile")->text(), "&File");
    EXPECT_EQ(w.Action("menuExtract")->text(), "&Extract");
    EXPECT_EQ(w.Action("menulanguage")->text(), "&Language");
    EXPECT_EQ(w.LastOutputWindow()->windowTitle(), "Last output");
    EXPECT_EQ(MessageBoxButtons(mbYesNo), (QStringList{"Yes", "No"}));
    // The menu still ticks the chosen language.
    EXPECT_TRUE(w.Action("menuDeutsch")->isChecked());
}

TEST_F(LanguageWindowsTest, MenuListsBothFoldersAndChangesTheLanguage) {
    {
        // Zulu exists only in the user folder. The menu must list it after the names from both
        // folders.
        QFile f(UserLanguageFolder() + "Zulu.clf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Mainform]\n");
    }
    Tlumbra w(*store, {});
    QMenu* menu = w.Action("menulanguage")->menu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    // LanguageOfItem maps each menu item to the language name it selects.
    for (QAction* item : menu->actions()) names << LanguageOfItem(item);
    // Deutsch is in the program's folder and the user's: listed once.
    EXPECT_TRUE(QFile::exists(InstalledLanguageFolder() + "Deutsch.clf"));
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", "Zulu"}));
    EXPECT_TRUE(w.Action("menuDeutsch")->isChecked());

    SettingsRoot& root = w.Controller().Prefs().Root();
    // This is set to "0", so a "1" read later can only come from the menu's change.
    root.WriteString(PelloraKey(), "languagechange", "0");
    w.Action("menuDeutsch")->trigger();  // the ticked one: nothing
    EXPECT_EQ(root.ReadString(PelloraKey(), "languagechange"), "0");
    EXPECT_EQ(restarts, 0);
    w.Action("menuEnglish")->trigger();  // headless runs answer Yes
    EXPECT_EQ(root.ReadString(PelloraKey(), "selectedlanguage"), "English");
    EXPECT_EQ(root.ReadString(PelloraKey(), "languagechange"), "1");
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(w.Action("menuEnglish")->isChecked());
    // English is now ticked, so triggering it again does nothing and the restart count stays 1.
    w.Action("menuEnglish")->trigger();
    EXPECT_EQ(restarts, 1);
}

}  // namespace
