/*
 * Tests how preferences choose between the machine and user settings roots, the defaults they fill
 * in, how they read stored values of odd type or case, what they save, and how they clear history.
 * Each test uses a SettingsStore whose machine and user roots live in one temporary folder. SetUp
 * points TMPDIR and XDG_CACHE_HOME into that folder, so the temporary folder Preferences derives
 * lands there and can be checked. Store(false) makes the machine root unwritable by putting a
 * plain file at the machine path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/Preferences.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any store or Preferences is made, because Create and TempFolderText read
        // these variables when they run.
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    }
    std::unique_ptr<SettingsStore> Store(bool machineWritable = true) {
        if (!machineWritable) {
            // A plain file at the machine path leaves nothing beneath it that can be created, so
            // the machine root cannot be saved.
            QFile blocker(dir.filePath("machine"));
            blocker.open(QIODevice::WriteOnly);
        }
        return std::make_unique<SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(PreferencesTest, RootChoiceTable) {
    {
        auto store = Store();
        // With a writable machine root and no "oneuser", the machine root is chosen. The choice
        // leaves a probe value "test" there, which is checked next.
        const RootChoice c = ChooseSettingsRoot(*store);
        EXPECT_TRUE(c.machineWritable);
        EXPECT_EQ(c.settingsRoot, &store->Machine());
        EXPECT_EQ(store->Machine().ReadString(PelloraKey(), "test").value_or(""), "test");
        // "oneuser" in either root makes the settings per user.
        store->User().WriteBool(PelloraKey(), "oneuser", true);
        EXPECT_EQ(ChooseSettingsRoot(*store).settingsRoot, &store->User());
        store->User().DeleteValue(PelloraKey(), "oneuser");
        store->Machine().WriteBool(PelloraKey(), "OneUser", true);
        EXPECT_EQ(ChooseSettingsRoot(*store).settingsRoot, &store->User());
    }
    QTemporaryDir other;
    QFile blocker(other.filePath("machine"));
    blocker.open(QIODevice::WriteOnly);
    SettingsStore blocked(other.filePath("machine"), other.filePath("user"));
    const RootChoice c = ChooseSettingsRoot(blocked);
    EXPECT_FALSE(c.machineWritable);
    EXPECT_TRUE(c.perUserSettings);
    EXPECT_EQ(c.settingsRoot, &blocked.User());
}

// The writability probe is written at the first start only; later starts leave the machine
// file alone but still see when it can no longer be saved.
TEST_F(PreferencesTest, LaterStartsProbeWithoutRewritingTheMachineFile) {
    auto store = Store();
    ASSERT_TRUE(ChooseSettingsRoot(*store).machineWritable);
    const QString file = store->Machine().FilePath();
    auto fileId = [&] {
        struct stat st {};
        // The inode of the machine file: a rewrite that creates a new file gives a new inode,
        // while leaving the file alone keeps it.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first = fileId();
    ASSERT_NE(first, ino_t(0));
    SettingsStore later(dir.filePath("machine"), dir.filePath("user"));
    EXPECT_TRUE(ChooseSettingsRoot(later).machineWritable);
    EXPECT_EQ(fileId(), first) << "the probe was written again";
    // A folder in the file's place: nothing can be saved there any more.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    const RootChoice c = ChooseSettingsRoot(later);
    EXPECT_FALSE(c.machineWritable);
    EXPECT_EQ(c.settingsRoot, &later.User());
}

TEST_F(PreferencesTest, FirstStartOfASecondUserCopiesTheMachineSettingsOnce) {
    auto store = Store();
    store->Machine().WriteString(PelloraKey(), "filelocation", "/opt/archivers");
    store->Machine().WriteInteger(PelloraKey(), "favor", 12);
    // "oneuser" set in the machine root makes the settings per user. Since the user root is still
    // empty, this first start reads the machine root and copies it to the user root.
    store->Machine().WriteBool(PelloraKey(), "oneuser", true);
    store->Machine().WriteString(PelloraKey(), "selectedlanguage", "Deutsch");
    const RootChoice c = ChooseSettingsRoot(*store);
    EXPECT_EQ(c.settingsRoot, &store->Machine()) << "this first run reads the machine settings";
    EXPECT_EQ(c.copyToUserRoot, &store->User());

    Preferences prefs(*store);
    prefs.Create();
    // The stored folder gets a trailing "/". FavoriteKind is the stored favor plus one: 12 gives
    // 13, and the default 2 gives 3.
    EXPECT_EQ(prefs.Program().ArchiverDir, "/opt/archivers/");
    EXPECT_EQ(prefs.Program().FavoriteKind, 13);
    EXPECT_EQ(&prefs.Root(), &store->User());
    EXPECT_EQ(store->User().ReadString(PelloraKey(), "filelocation").value_or(""), "/opt/archivers");
    EXPECT_EQ(store->User().ReadInteger(PelloraKey(), "favor").value_or(0), 12);
    EXPECT_EQ(store->User().ReadString(PelloraKey(), "selectedlanguage").value_or(""), "Deutsch");

    // The next start reads the user root and copies nothing.
    const RootChoice next = ChooseSettingsRoot(*store);
    // After the copy the user root holds the settings, so a later start neither reads the machine
    // root nor copies again.
    EXPECT_EQ(next.copyToUserRoot, nullptr);
}

TEST_F(PreferencesTest, LinuxDefaults) {
    auto store = Store();
    Preferences prefs(*store);
    prefs.Create();
    const PreferenceValues& v = prefs.Current();
    EXPECT_EQ(v.filelocation, QDir::homePath());
    EXPECT_EQ(v.startupfolder, QDir::homePath());
    EXPECT_EQ(v.extractfolder, QDir::homePath());
    // Defaults on Linux: the home folder for every location and xdg-open as the viewer. The
    // settings are for all users because the machine root here is writable.
    EXPECT_EQ(v.defaultview, "xdg-open");
    EXPECT_EQ(v.favor, 2);
    EXPECT_TRUE(v.forallusers);
    EXPECT_FALSE(v.oneuser);
    EXPECT_TRUE(v.jarinternational);
    EXPECT_FALSE(v.savesettings);
    EXPECT_EQ(prefs.Program().FavoriteKind, 3);
    // The temp folder is private to the user.
    const QString temp = prefs.Program().TempFolder;
    EXPECT_TRUE(temp.startsWith(dir.filePath("cache"))) << temp.toStdString();
    // The temporary folder lies under the XDG cache set in SetUp and gives neither group nor
    // others read access, nor others write access.
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), 0);
}

TEST_F(PreferencesTest, ValuesOfWrongTypeOrOddCaseAndWindowsDefaults) {
    auto store = Store();
    SettingsRoot& m = store->Machine();
    m.WriteString(PelloraKey(), "favor", "twelve");        // wrong type: default
    m.WriteInteger(PelloraKey(), "INFOLINES", 4);          // odd case: same value
    m.WriteInteger(PelloraKey(), "savesettings", 7);       // non-zero is true
    m.WriteString(PelloraKey(), "defaultview", "C:\\");    // shown as the default viewer
    m.WriteString(PelloraKey(), "extractfolder", "C:\\");  // the Windows default becomes home
    // Stored in odd case, this is still read into NoUpdate, as checked at the end.
    m.WriteInteger(PelloraKey(), "Noupdate", 1);
    Preferences prefs(*store);
    prefs.Create();
    const PreferenceValues& v = prefs.Current();
    EXPECT_EQ(v.favor, 2);
    EXPECT_EQ(v.infolines, 4);
    EXPECT_TRUE(v.savesettings);
    EXPECT_EQ(v.defaultview, "xdg-open");
    EXPECT_EQ(v.extractfolder, QDir::homePath());
    EXPECT_TRUE(prefs.Program().NoUpdate);
}

TEST_F(PreferencesTest, SaveWritesEveryValueAndTheMainFormat) {
    auto store = Store();
    Preferences prefs(*store);
    prefs.Create();
    PreferenceValues v = prefs.Current();
    v.favor = 12;
    v.gridlines = true;
    v.extractfolder = "/data/out";
    // Save writes to the machine root chosen by Create, including keys the test never changed.
    prefs.Save(v);
    const SettingsRoot& m = store->Machine();
    EXPECT_EQ(m.ReadInteger(PelloraKey(), "favor").value_or(-1), 12);
    // mainformat under the file class key is written on every save, here with its default ".7z".
    EXPECT_EQ(m.ReadString("Software\\Classes\\Pellorafile", "mainformat").value_or(""), ".7z");
    EXPECT_TRUE(m.ReadBool(PelloraKey(), "gridlines", false));
    EXPECT_EQ(m.ReadString(PelloraKey(), "extractfolder").value_or(""), "/data/out");
    for (const char* name :
         {"skipenvtest", "alwaysdosbox", "overwrite", "startupfolder", "tempfolder", "filelocation", "defaultview",
          "savesettings", "infolines", "getwintemp", "oneuser", "forallusers", "jarinternational"})
        EXPECT_TRUE(m.ValueExists(PelloraKey(), name)) << name;
    // Values the program only reads are left out of a save.
    EXPECT_FALSE(m.ValueExists(PelloraKey(), "noupdate")) << "never written by the program";
    EXPECT_FALSE(m.ValueExists(PelloraKey(), "selectedlanguage"));
}

TEST_F(PreferencesTest, SavingForAllUsersRemovesThePerUserFileClass) {
    auto store = Store();
    // Per-user file class keys, which a save with forallusers (true by default here) deletes.
    store->User().WriteString("Software\\Classes\\Pellorafile\\shell\\open\\command", "", "pellora %1");
    store->User().WriteString("Software\\Classes\\Pellorafile", "mainformat", ".zip");
    Preferences prefs(*store);
    prefs.Create();
    prefs.Save(prefs.Current());
    EXPECT_FALSE(store->User().KeyExists("Software\\Classes\\Pellorafile"));
    EXPECT_FALSE(store->User().KeyExists("Software\\Classes\\Pellorafile\\shell\\open\\command"));
}

TEST_F(PreferencesTest, ClearHistoryEmptiesTheShownItemsOnly) {
    auto store = Store();
    for (int i = 0; i < 5; ++i)
        store->User().WriteString(PelloraKey(), QString("openbutton%1").arg(i), QString("/a%1.zip").arg(i));
    Preferences prefs(*store);
    // Only the first three history items are blanked. value_or("x") giving "" shows each value
    // still exists but is empty, and openbutton3 keeps its path.
    prefs.ClearArchiveHistory(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->User().ReadString(PelloraKey(), QString("openbutton%1").arg(i)).value_or("x"), "");
    EXPECT_EQ(store->User().ReadString(PelloraKey(), "openbutton3").value_or(""), "/a3.zip");
}

TEST_F(PreferencesTest, MachineNotWritableMeansEachUser) {
    // Store(false) blocks the machine root, so the settings are forced to be per user.
    auto store = Store(false);
    Preferences prefs(*store);
    prefs.Create();
    EXPECT_FALSE(prefs.Choice().machineWritable);
    EXPECT_TRUE(prefs.Current().oneuser);
    EXPECT_FALSE(prefs.Current().forallusers);
    EXPECT_EQ(&prefs.Root(), &store->User());
}

TEST_F(PreferencesTest, TempFolderCheckBox) {
    // With the box ticked the given folder is ignored and a private folder under TMPDIR is
    // returned; unticked, the given text is returned unchanged.
    const QString system = Preferences::TempFolderText(true, "/mine");
    EXPECT_TRUE(system.startsWith(dir.path())) << "a private folder inside the system's temporary location";
    EXPECT_EQ(Preferences::TempFolderText(false, "/mine"), "/mine");
}
