// Where language files are found, the language of a start, the language menu's change and the
// shell extension's texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "language/ProgramLanguage.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// Parent folders are created first, so tests can write into the user or installed folder before
// either exists. Truncation makes a second write replace the earlier bytes. A failed open ends
// only this helper, because ASSERT_TRUE returns from the current void function.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets its own temporary folder. The user language folder (through XDG_DATA_HOME) and
// both settings files, "m" and "u", all lie inside it, so tests share no files.
class LanguageSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is set before the store is made, so every later call that resolves the user
        // language folder sees the temporary folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
    }
    void TearDown() override {
        // The program language is one instance for the whole process. Resetting it keeps a
        // language started by one test from translating the next test's texts.
        ProgramLanguage::Instance().Reset();
        qunsetenv("XDG_DATA_HOME");
    }
    // Every test here reads and writes the user root only.
    SettingsRoot& root() { return store->User(); }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

TEST_F(LanguageSettingsTest, UserFolderIsUnderXdgDataHome) {
    EXPECT_EQ(UserLanguageFolder(), dir.filePath("data") + "/Pellora/languages/");
    qputenv("XDG_DATA_HOME", "relative/path");  // not absolute: the standard's default
    EXPECT_EQ(UserLanguageFolder(), QDir::homePath() + "/.local/share/Pellora/languages/");
    // Only the tail of the installed folder is fixed; whatever comes before "/share" is not
    // checked.
    EXPECT_TRUE(InstalledLanguageFolder().endsWith("/share/pellora/languages/"));
}

TEST_F(LanguageSettingsTest, BothFoldersAreListedAndTheUsersFileWins) {
    const QString installed = dir.filePath("installed/");
    const QString user = dir.filePath("user/");
    WriteFile(installed + "Deutsch.clf", "[Mainform]\n");
    WriteFile(installed + "Nederlands.clf", "[Mainform]\n");
    // The installed folder also holds a .txt file, a ".clf.template" file and a folder named
    // "Folder.clf". None of them shows up in the expected names, so only files ending exactly in
    // ".clf" are listed.
    WriteFile(installed + "Readme.txt", "");
    WriteFile(installed + "English.clf.template", "");
    QDir().mkpath(installed + "Folder.clf");
    WriteFile(user + "Deutsch.clf", "[Mainform]\n");
    WriteFile(user + "Esperanto.clf", "[Mainform]\n");
    const QList<LanguageFile> files = ListLanguageFiles({installed, user});
    QStringList names, paths;
    for (const LanguageFile& f : files) {
        names << f.name;
        paths << f.path;
    }
    EXPECT_EQ(names, (QStringList{"Deutsch", "Esperanto", "Nederlands"}));
    EXPECT_EQ(paths.value(0), QDir(user).absoluteFilePath("Deutsch.clf"));
    EXPECT_EQ(paths.value(2), QDir(installed).absoluteFilePath("Nederlands.clf"));
}

TEST_F(LanguageSettingsTest, StartLoadsTheSelectedLanguageUnlessNolanguage) {
    // The file goes into the folder derived from the XDG_DATA_HOME set in SetUp.
    // StartProgramLanguage finds it from the bare name stored under "selectedlanguage".
    WriteFile(UserLanguageFolder() + "Testisch.clf", "[Mainform]\n01=&Tatei\n");
    root().WriteString(PelloraKey(), "selectedlanguage", "Testisch");
    EXPECT_EQ(StartProgramLanguage(root(), {}), "Testisch");
    EXPECT_TRUE(LanguageLoaded());
    EXPECT_EQ(Tr("Mainform", "01", "&File"), "&Tatei");
    StartProgramLanguage(root(), {"-nolanguage"});
    EXPECT_FALSE(LanguageLoaded());
    EXPECT_EQ(Tr("Mainform", "01", "&File"), "&File");
    // Only as the first argument.
    StartProgramLanguage(root(), {"archive.zip", "-nolanguage"});
    EXPECT_TRUE(LanguageLoaded());
    // A language whose file is gone, and names that are no file name, leave English.
    for (const char* name : {"Gone", "", "../Testisch", "."}) {
        root().WriteString(PelloraKey(), "selectedlanguage", name);
        StartProgramLanguage(root(), {});
        EXPECT_FALSE(LanguageLoaded()) << name;
    }
}

TEST_F(LanguageSettingsTest, ChoosingTheTickedLanguageDoesNothing) {
    test::ScriptedUi ui;
    // The second argument, true, marks "Deutsch" as the already ticked item. ChangeLanguage then
    // returns false, shows no box and writes neither setting.
    EXPECT_FALSE(ChangeLanguage("Deutsch", true, root(), ui));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(root().ValueExists(PelloraKey(), "selectedlanguage"));
    EXPECT_FALSE(root().ValueExists(PelloraKey(), "languagechange"));
}

TEST_F(LanguageSettingsTest, ChoosingAnotherWritesBothSettingsBeforeTheQuestion) {
    // Start takes the lines directly rather than a file, so the question's first paragraph comes
    // from key 77 of [Mainmessages].
    ASSERT_TRUE(ProgramLanguage::Instance().Start(
        {"[Mainform]", "[Mainmessages]", "77=Sie müssen Pellora neu starten ! Jetzt ?"}));
    for (int answer : {1, 0}) {  // No, then Yes
        // Both settings are reset each round, so the second round does not begin with what the
        // first round wrote.
        root().WriteString(PelloraKey(), "selectedlanguage", "Deutsch");
        root().WriteString(PelloraKey(), "languagechange", "0");
        test::ScriptedUi ui;
        ui.answers = {answer};
        QString atQuestion, changeAtQuestion;
        ui.onBox = [&](const test::ShownBox&) {
            // What another start would read while the question is still open.
            SettingsRoot reread(root().FilePath());
            atQuestion = reread.ReadString(PelloraKey(), "selectedlanguage").value_or("");
            changeAtQuestion = reread.ReadString(PelloraKey(), "languagechange").value_or("");
        };
        EXPECT_EQ(ChangeLanguage("English", false, root(), ui), answer == 0);
        ASSERT_EQ(ui.boxes.size(), 1u);
        // The box text is the translated question, an empty line, then the English question with
        // its buttons in brackets.
        EXPECT_EQ(ui.boxes[0].text,
                  "Sie müssen Pellora neu starten ! Jetzt ?\n\n"
                  "You have to restart Pellora ! Would you like to restart it now ? [Yes,No]");
        EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo));
        EXPECT_EQ(atQuestion, "English");
        EXPECT_EQ(changeAtQuestion, "1");
    }
}

TEST_F(LanguageSettingsTest, ShellTextsFollowTheLoadedLanguage) {
    // Shell texts are kept under PellorafileKey, apart from PelloraKey.
    const QString key = PellorafileKey();
    // Off, or on without a loaded language: "language" = "0" and nothing else.
    for (bool on : {false, true}) {
        root().WriteString(key, "language", "1");
        WriteShellTexts(root(), on);
        EXPECT_EQ(root().ReadString(key, "language"), "0");
        EXPECT_FALSE(root().ValueExists(key, "extractto"));
    }
    // On with a language: the translations, in their values; empty ones change nothing.
    ASSERT_TRUE(ProgramLanguage::Instance().Start(
        {"[Shell]", "01=&Entpacken nach", "02=", "11=Hier entpacken", "13=Dateien testen", "[Mainform]"}));
    // [Shell] gives key 02 an empty text. "addto", which key 02 would fill, therefore keeps the
    // "&Add to" written here.
    root().WriteString(key, "addto", "&Add to");
    WriteShellTexts(root(), true);
    EXPECT_EQ(root().ReadString(key, "language"), "1");
    EXPECT_EQ(root().ReadString(key, "extractto"), "&Entpacken nach");
    EXPECT_EQ(root().ReadString(key, "addto"), "&Add to");
    EXPECT_EQ(root().ReadString(key, "extracthere"), "Hier entpacken");
    EXPECT_EQ(root().ReadString(key, "testhelp"), "Dateien testen");
    // Key 13's text lands in "testhelp", and "testfiles" stays unwritten.
    EXPECT_FALSE(root().ValueExists(key, "testfiles"));
    // The section is not consumed: a second write gives the same.
    WriteShellTexts(root(), true);
    EXPECT_EQ(root().ReadString(key, "extractto"), "&Entpacken nach");
    // Loaded but without a [Shell] section: nothing is written at all.
    ASSERT_TRUE(ProgramLanguage::Instance().Start({"[Mainform]", "01=&Datei"}));
    // "language" is set to "0" first. Without a [Shell] section it is not changed to "1".
    root().WriteString(key, "language", "0");
    WriteShellTexts(root(), true);
    EXPECT_EQ(root().ReadString(key, "language"), "0");
}

TEST_F(LanguageSettingsTest, PreferencesRefreshTheShellTextsOnceAfterAChange) {
    ASSERT_TRUE(ProgramLanguage::Instance().Start({"[Shell]", "11=Hier entpacken", "[Mainform]"}));
    root().WriteString(PelloraKey(), "languagechange", "1");
    // With false, nothing is written and "languagechange" stays "1", so a later call can still do
    // the refresh.
    EXPECT_FALSE(RefreshShellTextsAfterLanguageChange(root(), false));  // extension not registered
    EXPECT_FALSE(root().ValueExists(PellorafileKey(), "extracthere"));
    EXPECT_EQ(root().ReadString(PelloraKey(), "languagechange"), "1");
    // With the extension registered, the texts are written and "languagechange" drops to "0". That
    // is why the third call returns false.
    EXPECT_TRUE(RefreshShellTextsAfterLanguageChange(root(), true));
    EXPECT_EQ(root().ReadString(PellorafileKey(), "extracthere"), "Hier entpacken");
    EXPECT_EQ(root().ReadString(PelloraKey(), "languagechange"), "0");
    EXPECT_FALSE(RefreshShellTextsAfterLanguageChange(root(), true));  // once
}

}  // namespace
