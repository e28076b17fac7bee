/*
 * Builds the language menu from radio actions, each carrying its language name in a dynamic
 * property, and reports a changed choice through a callback. LanguageOfItem reads that property
 * back, so it works on any action made here. A shared pointer inside the signal handler remembers
 * the previously ticked action, so a click on it again is ignored. RestartProgramHook holds a
 * replaceable function that relaunches the executable.
 */
#include "language/LanguageMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>

#include "platform/PlatformPaths.h"

namespace pellora {
namespace {

// Dynamic property that holds each action's language name; an action without it, or a null action,
// gives an empty string from LanguageOfItem.
const char* const kLanguageProperty = "pelloraLanguage";

}  // namespace

QString LanguageOfItem(const QAction* item) { return item ? item->property(kLanguageProperty).toString() : QString(); }

void FillLanguageMenu(QMenu* menu, const QList<LanguageFile>& files, const QString& selected,
                      std::function<bool(const QString& name)> onChoose) {
    // Parented to the menu, so the group is deleted with it; being exclusive, ticking one action
    // unticks the others.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    // Every action is parented to the menu and added both to the group and to the menu, in call
    // order, so English always comes first.
    auto add = [&](const QString& name, const QString& caption) {
        auto* item = new QAction(caption, menu);
        item->setObjectName(QStringLiteral("menu") + name);
        item->setProperty(kLanguageProperty, name);
        item->setCheckable(true);
        group->addAction(item);
        menu->addAction(item);
        return item;
    };
    // English is the fallback: if no file name equals `selected` it stays ticked; if two files
    // share that name, the later one wins because the loop keeps overwriting `ticked`.
    QAction* ticked = add(QStringLiteral("English"), QStringLiteral("&English"));
    for (const LanguageFile& file : files) {
        // A "&" in a file name is shown, not taken for an accelerator.
        QAction* item = add(file.name, QString(file.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        if (file.name == selected) ticked = item;
    }
    // Ticking here emits no "triggered", so building the menu never calls `onChoose`.
    ticked->setChecked(true);
    // The group has already moved the tick when "triggered" arrives; the item ticked before the
    // click is remembered here.
    auto current = std::make_shared<QAction*>(ticked);
    // Shared so the copied lambda and later clicks see one slot; with the menu as context the
    // connection ends when the menu is destroyed. Example: English ticked, click English gives no
    // call; click "French" stores it and calls onChoose("French").
    QObject::connect(group, &QActionGroup::triggered, menu, [current, onChoose](QAction* item) {
        if (item == *current) return;
        *current = item;
        if (onChoose) onChoose(LanguageOfItem(item));
    });
}

std::function<void()>& RestartProgramHook() {
    // Built once on first call; the returned reference lets callers assign a replacement. The
    // default starts the executable detached, without arguments, with ProgramDir() as working
    // folder.
    static std::function<void()> hook = [] {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, ProgramDir());
    };
    return hook;
}

}  // namespace pellora
