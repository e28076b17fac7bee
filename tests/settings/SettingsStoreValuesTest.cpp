// Integer values of the settings file as another program (or damage) may leave them: only a
// whole number that fits 32 bits is a value; anything else reads as if it were absent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <optional>

#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

// A settings file whose one value "favor" holds `stored` (JSON text) under "int".
QByteArray FileWithInteger(const QByteArray& stored) {
    return "{ \"format\": \"pellora-settings-1\", \"keys\": { \"Software\\\\Velmarsoft\\\\Pellora\": {"
           " \"favor\": { \"int\": " +
           stored + " }, \"filelocation\": { \"str\": \"/opt/arc\" } } } }";
}

}  // namespace

TEST(SettingsStoreValues, IntegersOutsideThirtyTwoBitsOrWithFractionsReadAsAbsent) {
    struct Case {
        const char* stored;
        std::optional<qint32> read;
    };
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<qint32>::min()},
        {"12.0", 12},
        {"1e3", 1000},
        {"2147483648", std::nullopt},
        {"4294967295", std::nullopt},
        {"-2147483649", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"2.5", std::nullopt},
        {"-0.5", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("user"));
        QFile f(dir.filePath("user/settings.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FileWithInteger(c.stored));
        f.close();
        SettingsStore store(dir.filePath("machine"), dir.filePath("user"));
        const SettingsRoot& user = store.User();
        EXPECT_EQ(user.ReadInteger(PelloraKey(), "favor"), c.read);
        EXPECT_EQ(user.ValueExists(PelloraKey(), "favor"), c.read.has_value());
        // An absent bool takes its default; a present one is true when non-zero.
        EXPECT_EQ(user.ReadBool(PelloraKey(), "favor", true), c.read ? *c.read != 0 : true);
        // The file itself is fine: its other values are read, and it is not set aside as damaged.
        EXPECT_EQ(user.ReadString(PelloraKey(), "filelocation").value_or(""), "/opt/arc");
        EXPECT_FALSE(QFile::exists(dir.filePath("user/settings.json.bad")));
    }
}

// A value written again unchanged leaves the file alone (no rewrite, no sync); a changed one,
// another type of the same text, or a new one is saved. The file's inode tells: each save
// renames a new file over it.
TEST(SettingsStoreValues, OnlyARealChangeRewritesTheFile) {
    QTemporaryDir dir;
    const QString key = QStringLiteral("Software\\Velmarsoft\\Pellora");
    SettingsStore store(dir.filePath(QStringLiteral("machine")), dir.filePath(QStringLiteral("user")));
    SettingsRoot& user = store.User();
    ASSERT_TRUE(user.WriteString(key, QStringLiteral("openbutton0"), QStringLiteral("/a.zip")));
    ASSERT_TRUE(user.WriteInteger(key, QStringLiteral("Width"), 800));
    auto fileId = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(user.FilePath()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char* what;
        std::function<bool()> write;
        bool rewritten;
    } cases[] = {
        {"same text", [&] { return user.WriteString(key, QStringLiteral("OpenButton0"), QStringLiteral("/a.zip")); },
         false},
        {"same number", [&] { return user.WriteInteger(key, QStringLiteral("Width"), 800); }, false},
        {"same values in a batch",
         [&] {
             user.BeginBatch();
             user.WriteInteger(key, QStringLiteral("Width"), 800);
             user.WriteString(key, QStringLiteral("openbutton0"), QStringLiteral("/a.zip"));
             return user.EndBatch();
         },
         false},
        {"changed text", [&] { return user.WriteString(key, QStringLiteral("openbutton0"), QStringLiteral("/b.zip")); },
         true},
        {"number written as text",
         [&] { return user.WriteString(key, QStringLiteral("Width"), QStringLiteral("800")); }, true},
        {"new value", [&] { return user.WriteBool(key, QStringLiteral("Sort"), false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ino_t before = fileId();
        ASSERT_NE(before, ino_t(0));
        EXPECT_TRUE(c.write());
        EXPECT_EQ(fileId() != before, c.rewritten);
    }
    // What was saved is what a new reader finds.
    SettingsStore again(dir.filePath(QStringLiteral("machine")), dir.filePath(QStringLiteral("user")));
    EXPECT_EQ(again.User().ReadString(key, QStringLiteral("openbutton0")).value_or(QString()),
              QStringLiteral("/b.zip"));
    EXPECT_EQ(again.User().ReadString(key, QStringLiteral("Width")).value_or(QString()), QStringLiteral("800"));
    EXPECT_EQ(again.User().ReadInteger(key, QStringLiteral("Sort")), std::optional<qint32>(0));
}

// A value whose save failed is saved by the next write of the same value: skipping unchanged
// values must not turn a lost save into a reported success.
TEST(SettingsStoreValues, AnUnchangedValueIsSavedAgainAfterAFailedSave) {
    QTemporaryDir dir;
    const QString key = QStringLiteral("Software\\Velmarsoft\\Pellora");
    SettingsStore store(dir.filePath(QStringLiteral("machine")), dir.filePath(QStringLiteral("user")));
    SettingsRoot& user = store.User();
    // A folder where the file belongs cannot be replaced by a save, not even by root.
    ASSERT_TRUE(QDir().mkpath(user.FilePath()));
    EXPECT_FALSE(user.WriteString(key, QStringLiteral("lastdir"), QStringLiteral("/data")));
    ASSERT_TRUE(QDir(user.FilePath()).removeRecursively());
    EXPECT_TRUE(user.WriteString(key, QStringLiteral("lastdir"), QStringLiteral("/data")));
    SettingsStore again(dir.filePath(QStringLiteral("machine")), dir.filePath(QStringLiteral("user")));
    EXPECT_EQ(again.User().ReadString(key, QStringLiteral("lastdir")).value_or(QString()), QStringLiteral("/data"));
}
