/*
 * Keeps the extract window's folder history and its "Startexp" flag in the user settings under
 * PelloraKey. ConfirmExtractFolder puts the confirmed folder at the top of the combo list and
 * rewrites all twenty stored slots, unless the folder was already listed.
 */
#include "ExtractHistory.h"

#include "settings/SettingsStore.h"

namespace pellora {

namespace {
// Slot names run "ex0" to "ex19".
QString ValueName(int i) { return QStringLiteral("ex") + QString::number(i); }
}  // namespace

QStringList ReadExtractHistory(const SettingsRoot& user) {
    QStringList items;
    for (int i = 0; i < kExtractHistorySize; ++i) {
        const QString v = user.ReadString(PelloraKey(), ValueName(i)).value_or(QString());
        if (!v.isEmpty()) items << v;
    }
    return items;
}

bool ReadStartExplorer(const SettingsRoot& user, bool fallback) {
    return user.ReadBool(PelloraKey(), QStringLiteral("Startexp"), fallback);
}

QString ConfirmExtractFolder(SettingsRoot& user, QStringList& items, const QString& folder, bool startExplorer) {
    QString text = folder;
    // The list is cut to 19 items before the insert, so it never holds more than 20.
    if (items.size() >= kExtractHistorySize) items = items.mid(0, kExtractHistorySize - 1);
    items.insert(0, text);
    // The list item keeps the user's spelling; only the returned text gets the trailing "/".
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    // A folder already in the history leaves the stored history as it was.
    bool known = false;
    // Starting at 1 skips the folder just inserted. Both spellings count, so "C:/a" matches a
    // stored "C:/a/".
    for (int i = 1; i < items.size(); ++i)
        if (items[i] == text || items[i] == folder) known = true;
    user.BeginBatch();
    if (!known)
        for (int i = 0; i < kExtractHistorySize; ++i)
            user.WriteString(PelloraKey(), ValueName(i), i < items.size() ? items[i] : QString());
    user.WriteBool(PelloraKey(), QStringLiteral("Startexp"), startExplorer);
    user.EndBatch();
    return text;
}

}  // namespace pellora
