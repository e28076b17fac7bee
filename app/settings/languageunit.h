#pragma once
#include <QString>

namespace pellora {

// Every user-visible text that has a language key is read through this function:
// the loaded language file's text for [section] key when there is one, else the built-in
// English text. Example: Tr("Mainmessages", "05", "not found").
QString Tr(const char* section, const char* key, const char* english);

// Language table: replaced when a language file is loaded, cleared for English.
void SetLanguageText(const QString& section, const QString& key, const QString& text);
void ClearLanguageTexts();

}  // namespace pellora
