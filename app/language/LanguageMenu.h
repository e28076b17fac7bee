#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "language/ProgramLanguage.h"

class QAction;
class QMenu;

namespace pellora {

// Fills the "&Language" menu: the fixed radio item "&English" (object name "menuEnglish") and
// one radio item per language file with the language name as caption and object name "menu" +
// name, all in one exclusive group. The item of `selected` is ticked, else "&English". A click
// on an item that is not ticked calls `onChoose` with its language name; a click on the ticked
// item does nothing.
void FillLanguageMenu(QMenu* menu, const QList<LanguageFile>& files, const QString& selected,
                      std::function<bool(const QString& name)> onChoose);

// The language name of a menu item ("English" for "&English").
QString LanguageOfItem(const QAction* item);

// Starts the program again without arguments in its own folder. Tests replace it.
std::function<void()>& RestartProgramHook();

}  // namespace pellora
