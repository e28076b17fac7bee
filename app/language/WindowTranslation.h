#pragma once
#include <QString>
#include <initializer_list>
#include <utility>

#include "language/LanguageSections.h"

class QObject;
class QWidget;

namespace pellora {

// Gives a window the texts of its section, control by control in key order: every key of the
// section whose control (found by object name among the window's children) exists and whose
// text the loaded language file has. Nothing happens while no language is loaded. A window
// calls it once, at the end of its constructor:
//     TranslateWindow(this, sections::Extract);
// Keys of kind Text and the dialog titles are read through Tr when they are shown.
void TranslateWindow(QWidget* window, const LanguageSection& section);

// Gives controls the object names their section's keys use.
void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls);

// The object of a key inside `window` (the window itself for its caption), or nullptr.
QObject* TranslationTarget(QWidget* window, const LanguageKey& key);

// The text a control shows for a key (its caption, title, tab text or list entry).
QString ShownText(QWidget* window, const LanguageKey& key);

}  // namespace pellora
