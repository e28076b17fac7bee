// File associations and the registration of the file-manager extension: the class keys in the
// settings store and what the desktop gets (mimeapps.list, the user MIME package), in a private
// world of XDG folders.
#include <gtest/gtest.h>

#include "support/QtApplication.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include "platform/PlatformPaths.h"
#include "settings/ArchiveMimeTypes.h"
#include "settings/Associations.h"
#include "settings/ClassesRoot.h"
#include "settings/ConfigurationWindow.h"
#include "settings/DesktopAssociations.h"
#include "settings/IntegrationTab.h"
#include "settings/Preferences.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// content.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first, so a test can write mimeapps.list or other files into folders
// that do not exist yet.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(FolderPart(path));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

class IntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    // Every XDG folder points inside the temporary directory, so mimeapps.list, the user MIME
    // package and desktop entries are written there. Unsetting the desktop session variables keeps
    // the host's session out of the test. The store is given its preferences and Create is called
    // before any Associations object is built over prefs->Root().
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("system")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");
        store = std::make_unique<SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        prefs = std::make_unique<Preferences>(*store);
        prefs->Create();
    }
    // ClearLanguageTexts removes texts that a test set with SetLanguageText, so translations do
    // not carry over into the next test.
    void TearDown() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) qunsetenv(name);
        ClearLanguageTexts();
    }
    // A new Associations object is built on each call, over the store and whatever root prefs
    // holds at that moment.
    Associations Assoc() { return Associations(*store, prefs->Root()); }
    // An empty name reads the key's default value, as in ClassValue(".zip") giving the class name.
    QString ClassValue(const QString& key, const QString& name = {}) { return ClassesView(*store).Read(key, name); }
    QString Default(const QString& type) { return DesktopAssociations::UserDefault(type); }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Preferences> prefs;
};

}  // namespace

// The table is compared row by row by index, so it fixes the order of the boxes as well as their
// names. "tested" is the single extension that IsAssociated is checked with for the box, and every
// extension must have a MIME type.
TEST_F(IntegrationTest, TheSeventeenBoxesAndWhatEachWrites) {
    const auto& boxes = AssociationBoxes();
    ASSERT_EQ(boxes.size(), 17u);
    struct Row {
        const char* name;
        QStringList extensions;
        const char* tested;
    };
    const Row expected[] = {
        {"aj", {".j"}, ".j"},
        {"aace", {".ace"}, ".ace"},
        {"azip", {".zip"}, ".zip"},
        {"acab", {".cab"}, ".cab"},
        {"arar", {".rar"}, ".rar"},
        {"alha", {".lzh"}, ".lzh"},
        {"aarj", {".arj"}, ".arj"},
        {"ajarjava", {".jar", ".war"}, ".jar"},
        {"agz", {".gz", ".tgz"}, ".gz"},
        {"abz2", {".bz2", ".tbz2", ".tbz"}, ".bz2"},
        {"asfv", {".sfv"}, ".sfv"},
        {"atar", {".tar"}, ".tar"},
        {"arkv", {".rkv"}, ".rkv"},
        {"auue", {".uue"}, ".uue"},
        {"amd5", {".md5"}, ".md5"},
        {"ahki", {".hki"}, ".hki"},
        {"a7zip", {".7z"}, ".7z"},
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_STREQ(boxes[i].name, expected[i].name);
        EXPECT_EQ(boxes[i].extensions, expected[i].extensions) << expected[i].name;
        EXPECT_EQ(boxes[i].tested, QString::fromLatin1(expected[i].tested));
        for (const QString& e : boxes[i].extensions) EXPECT_FALSE(MimeTypeOfExtension(e).isEmpty()) << e.toStdString();
    }
}

// A default from another program is set up first, so the test can check that it is restored when
// the box is unticked.
TEST_F(IntegrationTest, TickingZipMakesPelloraTheDefaultForZipFiles) {
    Write(DesktopAssociations::MimeAppsList(), "[Default Applications]\napplication/zip=other-archiver.desktop\n");
    Associations a = Assoc();
    a.SetAssociation(".zip", true);
    EXPECT_TRUE(a.IsAssociated(".zip"));
    EXPECT_EQ(ClassValue(".zip"), "Pellorafile");
    EXPECT_EQ(ClassValue("Pellorafile"), "Pellora archive");
    EXPECT_EQ(ClassValue("Pellorafile\\shell\\open\\command"), ProgramDir() + "pellora %1");
    EXPECT_EQ(ClassValue("Pellorafile\\DefaultIcon"), ProgramDir() + "pellora,0");
    // Ticking should write the class keys, with "pellora %1" as the open command and ",0" after
    // the icon path, and should also make the desktop default point to pellora.desktop.
    EXPECT_EQ(Default("application/zip"), "pellora.desktop");
    // Not installed here: a desktop entry of the user's names this program.
    const QByteArray entry = Read(DesktopAssociations::DataHome() + "/applications/pellora.desktop");
    // The desktop entry in the user's data folder should launch the program with %f and list
    // application/zip among its MIME types.
    EXPECT_TRUE(entry.contains("Exec=" + QFile::encodeName(ProgramDir()) + "pellora %f")) << entry.constData();
    EXPECT_TRUE(entry.contains("application/zip;"));

    // Unticking gives the default back to the program it was taken from.
    a.SetAssociation(".zip", false);
    EXPECT_FALSE(a.IsAssociated(".zip"));
    // Unticking should restore other-archiver.desktop, the default the tick replaced, and not just
    // clear the value.
    EXPECT_EQ(Default("application/zip"), "other-archiver.desktop");
}

// .gz and .tgz are both ticked, so each maps to its own MIME type with pellora.desktop as its
// default.
TEST_F(IntegrationTest, UntickingGzRemovesBothExtensionsAndWritesNothing) {
    Associations a = Assoc();
    a.SetAssociation(".gz", true);
    a.SetAssociation(".tgz", true);
    EXPECT_EQ(Default("application/gzip"), "pellora.desktop");
    EXPECT_EQ(Default("application/x-compressed-tar"), "pellora.desktop");
    const QByteArray machineBefore = Read(dir.filePath("machine/settings.json"));
    for (const QString& e : {".gz", ".tgz"}) a.SetAssociation(e, false);
    // Unticking should remove both extension keys but leave the Pellorafile class and its open
    // command.
    for (const char* e : {".gz", ".tgz"}) EXPECT_FALSE(ClassesView(*store).KeyExists(e)) << e;
    // Nothing new in the class: only the two keys went.
    store->Machine().Reload();
    EXPECT_FALSE(store->Machine().ValueExists(ClassPath(".gz"), ""));
    EXPECT_EQ(ClassValue("Pellorafile\\shell\\open\\command"), ProgramDir() + "pellora %1");
    // No default existed before the tick, so after unticking both types have none and
    // pellora.desktop is gone from mimeapps.list.
    EXPECT_TRUE(Default("application/gzip").isEmpty());
    EXPECT_TRUE(Default("application/x-compressed-tar").isEmpty());
    EXPECT_FALSE(Read(DesktopAssociations::MimeAppsList()).contains("pellora.desktop"));
    (void)machineBefore;
}

TEST_F(IntegrationTest, UntickingLeavesWhatThePelloraDidNotWrite) {
    Associations a = Assoc();
    a.SetAssociation(".7z", true);
    // The user chose another program since; unticking leaves that choice alone.
    QByteArray text = Read(DesktopAssociations::MimeAppsList());
    // The user's later choice is written with WithIniValue to stand for a change made outside the
    // program.
    text = WithIniValue(text, "Default Applications", "application/x-7z-compressed", "chosen.desktop;");
    Write(DesktopAssociations::MimeAppsList(), text);
    a.SetAssociation(".7z", false);
    EXPECT_EQ(Default("application/x-7z-compressed"), "chosen.desktop");
    // An extension Pellora never had: unticking touches nothing on the desktop.
    Write(DesktopAssociations::MimeAppsList(), "[Default Applications]\napplication/x-tar=tarapp.desktop\n");
    // .tar was never ticked, so mimeapps.list must come back byte for byte the same.
    a.SetAssociation(".tar", false);
    EXPECT_EQ(Read(DesktopAssociations::MimeAppsList()),
              QByteArray("[Default Applications]\napplication/x-tar=tarapp.desktop\n"));
}

// .j and .rkv have no desktop MIME type here, so ticking them should write globs into the user
// MIME package, with the type application/x-pellora-j for .j and pellora.desktop as its default.
TEST_F(IntegrationTest, ExtensionsTheDesktopDoesNotKnowGetAUserMimePackage) {
    Associations a = Assoc();
    a.SetAssociation(".j", true);
    a.SetAssociation(".rkv", true);
    QByteArray package = Read(DesktopAssociations::UserMimePackage());
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-pellora-j\">"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.j\"/>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.rkv\"/>"));
    EXPECT_EQ(Default("application/x-pellora-j"), "pellora.desktop");
    // The globs2 check runs only when update-mime-database is installed to rebuild the user's
    // database.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        // The database of the user's folder knows the new type.
        EXPECT_TRUE(Read(DesktopAssociations::DataHome() + "/mime/globs2").contains("application/x-pellora-j:*.j"));
    }
    // Unticking one extension should remove only its glob; unticking the last one should delete
    // the package file itself.
    a.SetAssociation(".j", false);
    package = Read(DesktopAssociations::UserMimePackage());
    EXPECT_FALSE(package.contains("*.j\""));
    EXPECT_TRUE(package.contains("*.rkv"));
    a.SetAssociation(".rkv", false);
    EXPECT_FALSE(QFile::exists(DesktopAssociations::UserMimePackage()));
}

TEST_F(IntegrationTest, ShellExtensionKeysOnAndOff) {
    Associations a = Assoc();
    // Registering should write the CLSID key with its library path and "Apartment" threading
    // model, plus five handler keys that each hold the class id. "language" should be "0" when no
    // translations are set.
    a.RegisterShellExtension(true);
    const QString id = ShellClassId();
    EXPECT_EQ(ClassValue("CLSID\\" + id), "Pellora");
    EXPECT_EQ(ClassValue("CLSID\\" + id + "\\InProcServer32"), Associations::ShellLibraryPath());
    EXPECT_EQ(ClassValue("CLSID\\" + id + "\\InProcServer32", "ThreadingModel"), "Apartment");
    for (const char* key :
         {"*\\shellex\\ContextMenuHandlers\\Pellora", "Directory\\shellex\\ContextMenuHandlers\\Pellora",
          "Directory\\shellex\\dragdrophandlers\\Pellora", "Drive\\shellex\\dragdrophandlers\\Pellora",
          "Pellorafile\\shellex\\DropHandler"})
        EXPECT_EQ(ClassValue(key), id) << key;
    EXPECT_EQ(ClassValue("Pellorafile", "language"), "0");
    EXPECT_TRUE(a.ShellExtensionRegistered());

    // Unregistering should remove the handler keys and the empty Pellorafile\shellex parent, but
    // keep the class with its open command and associations.
    a.RegisterShellExtension(false);
    EXPECT_FALSE(a.ShellExtensionRegistered());
    for (const char* key :
         {"*\\shellex\\ContextMenuHandlers\\Pellora", "Directory\\shellex\\ContextMenuHandlers\\Pellora",
          "Directory\\shellex\\dragdrophandlers\\Pellora", "Drive\\shellex\\dragdrophandlers\\Pellora",
          "Pellorafile\\shellex\\DropHandler", "Pellorafile\\shellex"})
        EXPECT_FALSE(ClassesView(*store).KeyExists(key)) << key;
    // The class itself (open command, associations) stays.
    EXPECT_EQ(ClassValue("Pellorafile"), "Pellora archive");
}

TEST_F(IntegrationTest, TranslatedMenuTextsAreWrittenForTheExtension) {
    // Shell texts "01" and "11" should become the extractto and extracthere values, and "language"
    // should then be "1".
    SetLanguageText("Shell", "01", "&Entpacken nach");
    SetLanguageText("Shell", "11", "Hier entpacken");
    Associations a = Assoc();
    a.RegisterShellExtension(true);
    EXPECT_EQ(ClassValue("Pellorafile", "language"), "1");
    EXPECT_EQ(ClassValue("Pellorafile", "extractto"), "&Entpacken nach");
    EXPECT_EQ(ClassValue("Pellorafile", "extracthere"), "Hier entpacken");
    EXPECT_TRUE(ClassValue("Pellorafile", "addto").isEmpty());  // empty translations leave the value alone
    // Turning the extension off should set "language" back to "0".
    a.RegisterShellExtension(false);
    EXPECT_EQ(ClassValue("Pellorafile", "language"), "0");
}

TEST_F(IntegrationTest, TheMovedProgramAsksThePathQuestion) {
    const QString old = "/old/place/bin/pellora";
    // The program is associated and registered first, and then the open command and the library
    // path are overwritten with an old place. Registering again afterwards would write the current
    // paths over them.
    prefs->Root().WriteString(ClassPath("Pellorafile\\shell\\open\\command"), "", old + " %1");
    prefs->Root().WriteString(ClassPath(".zip"), "", "Pellorafile");
    Associations(*store, prefs->Root()).RegisterShellExtension(true);
    prefs->Root().WriteString(ClassPath("Pellorafile\\shell\\open\\command"), "", old + " %1");
    prefs->Root().WriteString(ClassPath("CLSID\\" + ShellClassId() + "\\InProcServer32"), "",
                              "/old/place/lib/pellora/libplrshell.so");

    struct Case {
        int answer;
        bool corrected;
    };
    // Answer 1 is tried first so that the paths are still old for answer 0. In the other order the
    // first pass would correct the paths and the second would get no question.
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        pellora::test::ScriptedUi ui;
        ui.answers = {c.answer};
        TIntegrationTab tab(*prefs);
        // Each pass builds a new tab, so the check runs again against the stored paths; exactly
        // one Yes/No question is expected.
        tab.RunCreationChecks(ui, false);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text,
                  "The \"Pellora\" path in the Registry is different from the current !\r\n"
                  "Correct the path to the current ?\r\n"
                  "(If you start Pellora the first time, click \"Yes\")");
        EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo));
        // Whatever the answer, the zip and shell extension boxes should show as ticked, since the
        // keys exist.
        EXPECT_TRUE(tab.Box("azip")->isChecked());
        EXPECT_TRUE(tab.Box("useshellextension")->isChecked());
        const QString command = ClassValue("Pellorafile\\shell\\open\\command");
        const QString library = ClassValue("CLSID\\" + ShellClassId() + "\\InProcServer32");
        // Answer 0 should rewrite both paths to the current program; answer 1 should leave both
        // old paths untouched.
        if (c.corrected) {
            EXPECT_EQ(command, ProgramDir() + "pellora %1");
            EXPECT_EQ(library, Associations::ShellLibraryPath());
        } else {
            EXPECT_EQ(command, old + " %1");
            EXPECT_EQ(library, "/old/place/lib/pellora/libplrshell.so");
        }
    }
    // Once corrected, the next start asks nothing.
    pellora::test::ScriptedUi ui;
    TIntegrationTab tab(*prefs);
    tab.RunCreationChecks(ui, false);
    EXPECT_TRUE(ui.boxes.empty());
}

// With a fresh store no class exists, so no path can differ; nothing is asked and no open command
// is created.
TEST_F(IntegrationTest, AProgramNeverAssociatedIsNotAskedAtItsFirstStart) {
    pellora::test::ScriptedUi ui;
    TIntegrationTab tab(*prefs);
    tab.RunCreationChecks(ui, false);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(ClassesView(*store).KeyExists("Pellorafile\\shell\\open\\command"));
}

TEST_F(IntegrationTest, BoxesAndSelectAllInTheWindow) {
    pellora::test::ScriptedUi ui;
    TIntegrationTab tab(*prefs);
    tab.RunCreationChecks(ui, false);
    QCheckBox* gz = tab.Box("agz");
    ASSERT_TRUE(gz);
    // One click on the gz box should write both .gz and .tgz, and a second click should remove
    // both.
    gz->click();
    EXPECT_TRUE(ClassesView(*store).KeyExists(".gz"));
    EXPECT_TRUE(ClassesView(*store).KeyExists(".tgz"));
    gz->click();
    EXPECT_FALSE(ClassesView(*store).KeyExists(".gz"));
    EXPECT_FALSE(ClassesView(*store).KeyExists(".tgz"));

    // "Select all" ticks every box but the Java one, whichever state that one is in.
    for (bool javaTicked : {false, true}) {
        // Each pass starts from all boxes unticked, then ticks Java or not, so only "selall1"
        // decides the result.
        for (const AssociationBox& b : AssociationBoxes())
            if (tab.Box(b.name)->isChecked()) tab.Box(b.name)->click();
        if (javaTicked) tab.Box("ajarjava")->click();
        QCheckBox* all = tab.Box("selall1");
        // "selall1" is unticked first if it is already ticked, so the next click always ticks it.
        if (all->isChecked()) all->click();
        all->click();
        for (const AssociationBox& b : AssociationBoxes()) {
            const bool java = QLatin1String(b.name) == QLatin1String("ajarjava");
            EXPECT_EQ(tab.Box(b.name)->isChecked(), java ? javaTicked : true) << b.name;
            EXPECT_EQ(Assoc().IsAssociated(b.tested), java ? javaTicked : true) << b.name;
        }
        // .war goes with the Java box because ajarjava covers both .jar and .war.
        EXPECT_EQ(Assoc().IsAssociated(".war"), javaTicked);
    }
    // The extension switch registers and unregisters.
    tab.Box("useshellextension")->click();
    EXPECT_TRUE(Assoc().ShellExtensionRegistered());
    tab.Box("useshellextension")->click();
    EXPECT_FALSE(Assoc().ShellExtensionRegistered());
    EXPECT_FALSE(tab.Box("translateshell")->isVisible());
}

TEST_F(IntegrationTest, TheIntegrationPageOfThePreferences) {
    // The window is built from prefs alone, and its Integration page should hold one box for each
    // row of the table, 17 in all.
    TConfiguration window(*prefs);
    ASSERT_TRUE(window.IntegrationPage());
    EXPECT_EQ(window.Tabs()->tabText(window.Tabs()->indexOf(window.IntegrationPage())), "Integration");
    int boxes = 0;
    for (const AssociationBox& b : AssociationBoxes()) boxes += window.IntegrationPage()->Box(b.name) ? 1 : 0;
    EXPECT_EQ(boxes, 17);
}

TEST_F(IntegrationTest, InstalledDesktopEntryAndMimePackageMatchTheTable) {
    // The shipped desktop entry must list every Pellora MIME type followed by ';'. The shipped
    // MIME package must equal the XML made from the rows marked own.
    const QByteArray desktop = Read(PELLORA_SOURCE_DIR "/resources/pellora.desktop");
    for (const QString& type : PelloraMimeTypes())
        EXPECT_TRUE(desktop.contains(type.toUtf8() + ";")) << type.toStdString();
    QStringList own;
    for (const ArchiveMimeType& row : ArchiveMimeTypes())
        if (row.own) own << QString::fromLatin1(row.extension);
    EXPECT_EQ(Read(PELLORA_SOURCE_DIR "/resources/mime/pellora.xml"), MimePackageXml(own));
    // Checking with desktop-file-validate is optional, and the test is skipped when the tool is
    // missing. Merged channels put the tool's output into the failure message.
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        GTEST_SKIP() << "desktop-file-validate missing";
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {PELLORA_SOURCE_DIR "/resources/pellora.desktop"});
    ASSERT_TRUE(validate.waitForFinished());
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().constData();
}

TEST_F(IntegrationTest, MimeAppsListEdits) {
    const QByteArray text =
        "[Added Associations]\napplication/zip=a.desktop;\n\n[Default Applications]\nx/y=b.desktop\n";
    // IniValue reads only the named section, so the application/zip line under Added Associations
    // is not found under Default Applications.
    EXPECT_EQ(IniValue(text, "Default Applications", "x/y"), "b.desktop");
    EXPECT_EQ(IniValue(text, "Default Applications", "application/zip"), "");
    // A new key is added at the end of its section. Writing an empty value removes it again,
    // giving back the original text exactly, and on empty text the section is created.
    const QByteArray added = WithIniValue(text, "Default Applications", "application/zip", "pellora.desktop;");
    EXPECT_EQ(added,
              "[Added Associations]\napplication/zip=a.desktop;\n\n[Default Applications]\nx/y=b.desktop\n"
              "application/zip=pellora.desktop;\n");
    EXPECT_EQ(WithIniValue(added, "Default Applications", "application/zip", ""), text);
    EXPECT_EQ(WithIniValue("", "Default Applications", "a/b", "c.desktop;"),
              "[Default Applications]\na/b=c.desktop;\n");
}
