/*
 * Keeps each settings root as one JSON file, read whole into a hash of keys, each holding a hash
 * of typed values; both hashes are indexed by case-folded text while the spelling first seen is
 * kept for writing back. Load runs at construction and on Reload. Each call that changes something
 * edits the hash and then calls Save, which rewrites the whole file. Between BeginBatch and the
 * outermost EndBatch, Save only sets dirty_, so the file is written once. dirty_ also marks a
 * failed save, so the next write saves even an unchanged value. SettingsStore builds the machine
 * root and the user root from their folders.
 */
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <limits>

namespace pellora {
namespace {

// Joined to each root's folder in the SettingsStore constructor.
const char* const kFileName = "settings.json";
// Written at the top level by Save; Load treats a file whose "format" differs as damaged.
const char* const kFormat = "pellora-settings-1";

// Used for every hash index, so "Software\X" and "SOFTWARE\x" find the same entry.
QString Folded(const QString& text) { return text.toCaseFolded(); }

// The 32-bit integer a stored number stands for; none for a number out of range, a number
// with a fraction, or anything that is not a number (such a value reads as absent).
std::optional<qint32> StoredInteger(const QJsonValue& value) {
    // Example: 3.5 fails the fraction test and 2147483648 fails the range test, so Load skips that
    // value as if it were absent.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    if (number < double(std::numeric_limits<qint32>::min()) || number > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(number);
}

// Example: "/Software/X/" becomes "Software\X"; doubled separators inside the path are left as
// they stand.
QString NormalisedKey(QString key) {
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.endsWith(QLatin1Char('\\'))) key.chop(1);
    while (key.startsWith(QLatin1Char('\\'))) key.remove(0, 1);
    return key;
}

}  // namespace

// A missing or unreadable file leaves the root empty without any error.
SettingsRoot::SettingsRoot(QString filePath) : filePath_(std::move(filePath)) { Load(); }

// Load only inserts, so without the clear, keys removed from the file would stay in memory.
void SettingsRoot::Reload() {
    keys_.clear();
    Load();
}

void SettingsRoot::Load() {
    QFile file(filePath_);
    // A missing file is simply an empty root.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject top = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        top.value(QLatin1String("format")).toString() != QLatin1String(kFormat)) {
        // Keep the damaged file so the next write cannot silently lose what it held.
        const QString bad = filePath_ + QStringLiteral(".bad");
        // QFile::copy does not overwrite an existing target, so an older .bad copy is removed
        // first.
        QFile::remove(bad);
        QFile::copy(filePath_, bad);
        return;
    }
    // Entries with neither "int" nor "str", or with a non-object value, end up skipped by the loop
    // below.
    const QJsonObject keys = top.value(QLatin1String("keys")).toObject();
    for (auto k = keys.begin(); k != keys.end(); ++k) {
        Key key;
        key.path = NormalisedKey(k.key());
        const QJsonObject values = k.value().toObject();
        for (auto v = values.begin(); v != values.end(); ++v) {
            const QJsonObject typed = v.value().toObject();
            Value value{v.key(), {}};
            if (typed.contains(QLatin1String("int"))) {
                const std::optional<qint32> number = StoredInteger(typed.value(QLatin1String("int")));
                if (!number) continue;
                value.data = QVariant::fromValue<qint32>(*number);
            } else if (typed.contains(QLatin1String("str"))) {
                value.data = typed.value(QLatin1String("str")).toString();
            } else {
                continue;
            }
            // A later name that folds to the same text replaces the earlier one.
            key.values.insert(Folded(value.name), value);
        }
        keys_.insert(Folded(key.path), key);
    }
}

// Writes the whole root, never a single value; inside a batch it only records that a write is
// pending and reports success.
bool SettingsRoot::Save() {
    if (batch_ > 0) {
        dirty_ = true;
        return true;
    }
    // Cleared before writing; each failure path below sets it again.
    dirty_ = false;
    QJsonObject keys;
    for (const Key& key : std::as_const(keys_)) {
        QJsonObject values;
        for (const Value& value : key.values) {
            QJsonObject typed;
            // Anything that is not a string is stored as an integer; Write only ever stores
            // QString or qint32.
            if (value.data.typeId() == QMetaType::QString)
                typed.insert(QLatin1String("str"), value.data.toString());
            else
                typed.insert(QLatin1String("int"), value.data.toInt());
            values.insert(value.name, typed);
        }
        keys.insert(key.path, values);
    }
    QJsonObject top;
    top.insert(QLatin1String("format"), QLatin1String(kFormat));
    top.insert(QLatin1String("keys"), keys);

    // Creates missing folders so that the first save into a new folder can succeed; a failure
    // shows up as the open failing.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    // QSaveFile writes a temporary file and renames it on commit, so an interrupted write leaves
    // the old file whole.
    QSaveFile file(filePath_);
    // A failed save leaves the root to be saved again, even by a write of an unchanged value.
    if (!file.open(QIODevice::WriteOnly)) {
        dirty_ = true;
        return false;
    }
    file.write(QJsonDocument(top).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        dirty_ = true;
        return false;
    }
    return true;
}

bool SettingsRoot::KeyExists(const QString& key) const { return keys_.contains(Folded(NormalisedKey(key))); }

// An existing key returns true without writing the file.
bool SettingsRoot::CreateKey(const QString& key) {
    const QString path = NormalisedKey(key);
    if (keys_.contains(Folded(path))) return true;
    keys_.insert(Folded(path), Key{path, {}});
    return Save();
}

// False, and no save, when the key does not exist.
bool SettingsRoot::DeleteKey(const QString& key) {
    if (keys_.remove(Folded(NormalisedKey(key))) == 0) return false;
    return Save();
}

QStringList SettingsRoot::ValueNames(const QString& key) const {
    QStringList names;
    auto it = keys_.constFind(Folded(NormalisedKey(key)));
    if (it != keys_.constEnd())
        for (const Value& v : it->values) names << v.name;
    return names;
}

// The pointer points into the hash and is valid only until the next change to it.
const SettingsRoot::Value* SettingsRoot::Find(const QString& key, const QString& name) const {
    auto k = keys_.constFind(Folded(NormalisedKey(key)));
    if (k == keys_.constEnd()) return nullptr;
    auto v = k->values.constFind(Folded(name));
    return v == k->values.constEnd() ? nullptr : &*v;
}

bool SettingsRoot::ValueExists(const QString& key, const QString& name) const { return Find(key, name) != nullptr; }

// No conversion: an integer stored under the name reads as absent here.
std::optional<QString> SettingsRoot::ReadString(const QString& key, const QString& name) const {
    const Value* v = Find(key, name);
    if (!v || v->data.typeId() != QMetaType::QString) return std::nullopt;
    return v->data.toString();
}

std::optional<qint32> SettingsRoot::ReadInteger(const QString& key, const QString& name) const {
    const Value* v = Find(key, name);
    if (!v || v->data.typeId() == QMetaType::QString) return std::nullopt;
    return v->data.toInt();
}

// Any non-zero integer is true. A string such as "1" or a missing value gives the fallback.
bool SettingsRoot::ReadBool(const QString& key, const QString& name, bool fallback) const {
    const auto value = ReadInteger(key, name);
    return value ? *value != 0 : fallback;
}

bool SettingsRoot::Write(const QString& key, const QString& name, QVariant data) {
    const QString path = NormalisedKey(key);
    // operator[] creates the key and the value when they are missing; the spelling given on the
    // first write becomes their stored name.
    Key& k = keys_[Folded(path)];
    if (k.path.isEmpty()) k.path = path;
    Value& v = k.values[Folded(name)];
    if (v.name.isEmpty()) v.name = name;
    // The file is written (and synced) only for a real change: saving the same window
    // state at every end, or the same probe at every start, waits for the disk each time.
    // (Unless an earlier save failed: then the value on disk is not this one yet.)
    if (!dirty_ && v.data.typeId() == data.typeId() && v.data == data) return true;
    v.data = std::move(data);
    return Save();
}

// An existing file also needs a writable folder, because QSaveFile renames a temporary file placed
// beside it.
bool SettingsRoot::CanSave() const {
    const QFileInfo file(filePath_);
    if (file.exists()) return file.isFile() && file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
    // The folder (or the first part of it that exists) must take a new file.
    for (QFileInfo folder(file.absolutePath());; folder = QFileInfo(folder.absolutePath())) {
        // Example: with only ~/.config existing, a file in ~/.config/P/ can be saved when
        // ~/.config is a writable folder.
        if (folder.exists()) return folder.isDir() && folder.isWritable();
        // No existing folder up to the file system root: a save could not succeed.
        if (folder.isRoot()) return false;
    }
}

bool SettingsRoot::WriteString(const QString& key, const QString& name, const QString& value) {
    return Write(key, name, value);
}

bool SettingsRoot::WriteInteger(const QString& key, const QString& name, qint32 value) {
    return Write(key, name, QVariant::fromValue<qint32>(value));
}

bool SettingsRoot::WriteBool(const QString& key, const QString& name, bool value) {
    // Stored as the integer 1 or 0, which ReadBool reads back.
    return WriteInteger(key, name, value ? 1 : 0);
}

bool SettingsRoot::DeleteValue(const QString& key, const QString& name) {
    auto k = keys_.find(Folded(NormalisedKey(key)));
    if (k == keys_.end() || k->values.remove(Folded(name)) == 0) return false;
    return Save();
}

// Batches nest; only the count matters.
void SettingsRoot::BeginBatch() { ++batch_; }

bool SettingsRoot::EndBatch() {
    // Only the outermost EndBatch saves, and only when a write happened or a save failed; an
    // unmatched EndBatch returns true.
    if (batch_ > 0 && --batch_ == 0 && dirty_) return Save();
    return true;
}

QString SettingsStore::DefaultMachineFolder() {
    const QByteArray env = qgetenv("PELLORA_MACHINE_CONFIG");
    // The folder from the environment is used as given, without any check.
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStringLiteral("/etc/xdg/Pellora");
}

QString SettingsStore::DefaultUserFolder() {
    const QByteArray env = qgetenv("PELLORA_USER_CONFIG");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    // An empty XDG_CONFIG_HOME counts as unset, so the default becomes ~/.config.
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pellora");
}

SettingsStore::SettingsStore() : SettingsStore(DefaultMachineFolder(), DefaultUserFolder()) {}

SettingsStore::SettingsStore(const QString& machineFolder, const QString& userFolder)
    : machine_(machineFolder + QLatin1Char('/') + QLatin1String(kFileName)),
      user_(userFolder + QLatin1Char('/') + QLatin1String(kFileName)) {}

}  // namespace pellora
