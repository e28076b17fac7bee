/*
 * Keeps the loaded language's texts in one process-wide hash, indexed by section and key joined
 * after lower-casing. Tr returns the table's text when there is one and it is not empty, else the
 * English text it was given.
 */
#include "settings/languageunit.h"

#include <QHash>
#include <optional>

namespace pellora {
namespace {

QHash<QString, QString>& Table() {
    // A function-local static, created on its first use.
    static QHash<QString, QString> table;
    return table;
}

QString TableKey(const QString& section, const QString& key) {
    // Lower-casing makes "Update"/"01" and "update"/"01" the same entry.
    return section.toLower() + QLatin1Char('\x1f') + key.toLower();
}

}  // namespace

QString Tr(const char* section, const char* key, const char* english) {
    const auto& table = Table();
    if (!table.isEmpty()) {
        auto it = table.constFind(TableKey(QLatin1String(section), QLatin1String(key)));
        // An empty translation counts as missing, so the English text is shown.
        if (it != table.constEnd() && !it->isEmpty()) return *it;
    }
    return QString::fromUtf8(english);
}

void SetLanguageText(const QString& section, const QString& key, const QString& text) {
    Table().insert(TableKey(section, key), text);
}

std::optional<QString> LanguageTextOf(const QString& section, const QString& key) {
    const auto& table = Table();
    auto it = table.constFind(TableKey(section, key));
    if (it == table.constEnd() || it->isEmpty()) return std::nullopt;
    return *it;
}

void ClearLanguageTexts() { Table().clear(); }

}  // namespace pellora
