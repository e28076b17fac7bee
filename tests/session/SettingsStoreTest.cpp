/*
 * Checks that SettingsStore keeps two separate roots, machine and user, each stored in its own
 * folder (the user root as "settings.json" inside it), and that a second store opened on the same
 * folders reads what the first one wrote. The tests cover value names and key paths matched
 * without regard to letter case, integers and strings kept as distinct types, a damaged file set
 * aside as ".bad" and replaced by an empty root, batches that save once at EndBatch, default
 * folders taken from the environment, and a write into an unusable folder returning false.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <unistd.h>

#include "settings/SettingsStore.h"

using namespace pellora;

TEST(SettingsStore, ValuesSurviveAReopenAndNamesIgnoreCase) {
    QTemporaryDir dir;
    {
        // The first store lives only in this block, so every value read through `again` comes from
        // the two folders rather than from this object.
        SettingsStore store(dir.filePath("machine"), dir.filePath("user"));
        SettingsRoot& user = store.User();
        EXPECT_TRUE(user.WriteString(PelloraKey(), "savesettings-text", "x"));
        EXPECT_TRUE(user.WriteInteger(PelloraKey(), "savesettings", 1));
        // This key path is written in a different letter case, yet it names the same key as
        // PelloraKey(): the count of 4 checked below is savesettings-text, savesettings, Width and
        // openbutton0.
        EXPECT_TRUE(user.WriteInteger("software\\velmarsoft\\pellora", "Width", -5));
        EXPECT_TRUE(user.WriteString(PelloraKey(), "openbutton0", "/a/ä b.zip"));
    }
    SettingsStore again(dir.filePath("machine"), dir.filePath("user"));
    const SettingsRoot& user = again.User();
    // An integer 1 stored under "savesettings" reads back as true through ReadBool, even when
    // asked for as "Savesettings".
    EXPECT_TRUE(user.ReadBool(PelloraKey(), "Savesettings", false));
    EXPECT_EQ(user.ReadInteger(PelloraKey(), "WIDTH").value_or(0), -5);
    EXPECT_EQ(user.ReadString(PelloraKey(), "OpenButton0").value_or(""), "/a/ä b.zip");
    EXPECT_FALSE(user.ReadString(PelloraKey(), "Width").has_value()) << "an integer is not a string";
    EXPECT_FALSE(user.ReadInteger(PelloraKey(), "absent").has_value());
    EXPECT_TRUE(user.KeyExists("SOFTWARE\\Velmarsoft\\Pellora"));
    EXPECT_FALSE(again.Machine().KeyExists(PelloraKey())) << "the roots are separate";
    EXPECT_EQ(user.ValueNames(PelloraKey()).size(), 4);
}

TEST(SettingsStore, ADamagedFileReadsEmptyAndIsKeptAsBad) {
    QTemporaryDir dir;
    const QString file = dir.filePath("user/settings.json");
    QDir().mkpath(dir.filePath("user"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // JSON cut off in the middle, so the file cannot be parsed.
    f.write("{ \"format\": \"pellora-settings-1\", \"keys\": { broken");
    f.close();

    SettingsStore store(dir.filePath("machine"), dir.filePath("user"));
    EXPECT_FALSE(store.User().KeyExists(PelloraKey()));
    // The unreadable file is kept beside the original path as "settings.json.bad", with its bytes
    // unchanged.
    ASSERT_TRUE(QFile::exists(file + ".bad"));
    QFile bad(file + ".bad");
    bad.open(QIODevice::ReadOnly);
    EXPECT_TRUE(bad.readAll().contains("broken"));
    // New writes go to a fresh, valid file.
    EXPECT_TRUE(store.User().WriteInteger(PelloraKey(), "Top", 3));
    SettingsStore again(dir.filePath("machine"), dir.filePath("user"));
    EXPECT_EQ(again.User().ReadInteger(PelloraKey(), "Top").value_or(0), 3);
}

TEST(SettingsStore, BatchWritesSaveOnce) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    SettingsRoot& user = store.User();
    user.BeginBatch();
    user.WriteInteger(PelloraKey(), "a", 1);
    // Inside a batch, no file exists until EndBatch, which returns whether the single save
    // succeeded.
    EXPECT_FALSE(QFile::exists(dir.filePath("u/settings.json"))) << "nothing is written inside a batch";
    user.WriteInteger(PelloraKey(), "b", 2);
    EXPECT_TRUE(user.EndBatch());
    SettingsStore again(dir.filePath("m"), dir.filePath("u"));
    EXPECT_EQ(again.User().ReadInteger(PelloraKey(), "b").value_or(0), 2);
}

TEST(SettingsStore, LocationsComeFromTheEnvironment) {
    qputenv("PELLORA_USER_CONFIG", "/tmp/pellora-test-user");
    qputenv("PELLORA_MACHINE_CONFIG", "/tmp/pellora-test-machine");
    EXPECT_EQ(SettingsStore::DefaultUserFolder(), "/tmp/pellora-test-user");
    EXPECT_EQ(SettingsStore::DefaultMachineFolder(), "/tmp/pellora-test-machine");
    qunsetenv("PELLORA_USER_CONFIG");
    qunsetenv("PELLORA_MACHINE_CONFIG");
    // With both overrides removed, the user folder is XDG_CONFIG_HOME followed by "/Pellora",
    // while the machine folder is expected at the fixed "/etc/xdg/Pellora".
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(SettingsStore::DefaultUserFolder(), "/tmp/xdg/Pellora");
    EXPECT_EQ(SettingsStore::DefaultMachineFolder(), "/etc/xdg/Pellora");
}

TEST(SettingsStore, AnUnwritableRootReportsFailure) {
    QTemporaryDir dir;
    // A file where the root's folder should be: no one, not even root, can write there.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The user folder path is an existing plain file, so the write must report false instead of
    // succeeding.
    SettingsStore store(dir.filePath("m"), dir.filePath("blocked"));
    EXPECT_FALSE(store.User().WriteInteger(PelloraKey(), "x", 1));
}
