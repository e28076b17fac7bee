#pragma once
// The folder history of the extract window: "ex0".."ex19" (newest first) and "Startexp",
// always in the user root of the settings store.
#include <QStringList>

namespace pellora {

class SettingsRoot;

inline constexpr int kExtractHistorySize = 20;

// Non-empty history values, in order.
QStringList ReadExtractHistory(const SettingsRoot& user);
// "Startexp" when present, else `fallback`.
bool ReadStartExplorer(const SettingsRoot& user, bool fallback);

// Confirming the window with `folder`: the list (the combo box items) takes the folder at the
// top, dropping item 20; the values are written unless the folder already was one of the
// items 2 to 20. "Startexp" is always written. Returns the folder with a trailing separator.
QString ConfirmExtractFolder(SettingsRoot& user, QStringList& items, const QString& folder, bool startExplorer);

}  // namespace pellora
