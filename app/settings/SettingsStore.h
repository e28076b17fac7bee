#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace pellora {

// One root of the settings store (the machine-wide root or the per-user root), kept in one
// file. Keys are paths such as "Software\Velmarsoft\Pellora"; keys and value names are
// compared without regard to case; values are strings or 32-bit integers.
// The file is rewritten atomically (temporary file + rename). A damaged file reads as "no
// values"; it is first kept as "<file>.bad" so that nothing it held is lost by the next write.
class SettingsRoot {
public:
    explicit SettingsRoot(QString filePath);

    const QString& FilePath() const { return filePath_; }

    bool KeyExists(const QString& key) const;
    bool CreateKey(const QString& key);
    bool DeleteKey(const QString& key);
    QStringList ValueNames(const QString& key) const;
    bool ValueExists(const QString& key, const QString& name) const;

    std::optional<QString> ReadString(const QString& key, const QString& name) const;
    std::optional<qint32> ReadInteger(const QString& key, const QString& name) const;
    bool ReadBool(const QString& key, const QString& name, bool fallback) const;

    // Each write creates the key when missing and is saved at once (a value written again
    // unchanged is not saved again); false when the file could not be written.
    bool WriteString(const QString& key, const QString& name, const QString& value);
    bool WriteInteger(const QString& key, const QString& name, qint32 value);
    bool WriteBool(const QString& key, const QString& name, bool value);
    bool DeleteValue(const QString& key, const QString& name);

    // Whether a save could write the file now (the file, or else its folder, is writable).
    bool CanSave() const;
    // Several writes without a save each time; the save happens when the last batch ends.
    void BeginBatch();
    bool EndBatch();

    // Re-reads the file (another program may have changed it).
    void Reload();

private:
    struct Value {
        QString name;   // as written
        QVariant data;  // QString or qint32
    };
    struct Key {
        QString path;
        QHash<QString, Value> values;  // by lower-case name
    };
    const Value* Find(const QString& key, const QString& name) const;
    bool Write(const QString& key, const QString& name, QVariant data);
    bool Save();
    void Load();

    QString filePath_;
    QHash<QString, Key> keys_;  // by lower-case path
    int batch_ = 0;
    bool dirty_ = false;
};

// The two roots. Locations: PELLORA_MACHINE_CONFIG / PELLORA_USER_CONFIG (folders) when set,
// else /etc/xdg/Pellora and $XDG_CONFIG_HOME/Pellora.
class SettingsStore {
public:
    SettingsStore();
    SettingsStore(const QString& machineFolder, const QString& userFolder);

    SettingsRoot& Machine() { return machine_; }
    SettingsRoot& User() { return user_; }

    static QString DefaultMachineFolder();
    static QString DefaultUserFolder();

private:
    SettingsRoot machine_;
    SettingsRoot user_;
};

// The key under which every Pellora setting lives.
inline QString PelloraKey() { return QStringLiteral("Software\\Velmarsoft\\Pellora"); }

}  // namespace pellora
