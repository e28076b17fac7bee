/*
 * Puts a section's loaded texts onto the controls of a window once it is created. Each key is
 * matched to an object of the window by object name, which NameControls sets, or to the window
 * itself for a caption. SetText then writes the text in the way the object's Qt type takes it, and
 * ShownText reads it back the same way. Keys with no control, and keys the language file left out,
 * change nothing.
 */
#include "language/WindowTranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include "language/ProgramLanguage.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// These kinds are read through Tr or written to the settings, so there is no control to look for.
bool AppliesToControl(Target target) {
    switch (target) {
        case Target::Column:
        case Target::Text:
        case Target::DialogTitle:
        case Target::FolderDialogTitle:
        case Target::Value:
            return false;
        default:
            return true;
    }
}

QTabWidget* TabWidgetOf(QWidget* page) {
    // The page's direct parent is the tab widget's internal stack, so the walk goes upward; only
    // the nearest tab widget counts, and it must hold the page itself.
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs->indexOf(page) >= 0 ? tabs : nullptr;
    return nullptr;
}

void SetText(QWidget* window, const LanguageKey& key, QObject* target, const QString& text) {
    if (key.target == Target::Caption) {
        window->setWindowTitle(text);
    } else if (key.target == Target::Tab) {
        auto* page = qobject_cast<QWidget*>(target);
        if (QTabWidget* tabs = TabWidgetOf(page)) tabs->setTabText(tabs->indexOf(page), text);
    } else if (key.target == Target::ListEntry) {
        // The entry is replaced where it stands, so a missing key never shifts the others.
        if (auto* list = qobject_cast<QComboBox*>(target); list && key.entry >= 1 && key.entry <= list->count())
            list->setItemText(key.entry - 1, text);
        if (auto* list = qobject_cast<QListWidget*>(target); list && key.entry >= 1 && key.entry <= list->count())
            list->item(key.entry - 1)->setText(text);
    } else if (auto* action = qobject_cast<QAction*>(target)) {
        action->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(target)) {
        group->setTitle(text);
    }
}

}  // namespace

void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls) {
    for (const auto& [control, name] : controls)
        if (control) control->setObjectName(QString::fromLatin1(name));
}

QObject* TranslationTarget(QWidget* window, const LanguageKey& key) {
    if (!window || !AppliesToControl(key.target)) return nullptr;
    if (key.target == Target::Caption) return window;
    if (!key.control) return nullptr;
    const QString name = QString::fromLatin1(key.control);
    if (key.target == Target::Menu || key.target == Target::ToolButton) {
        // For menus and tool buttons, an action with the name wins over any other object that has
        // the same name; findChild searches all descendants.
        if (auto* action = window->findChild<QAction*>(name)) return action;
    }
    return window->findChild<QObject*>(name);
}

QString ShownText(QWidget* window, const LanguageKey& key) {
    QObject* target = TranslationTarget(window, key);
    if (!target) return {};
    // A caption is read from the window's title, the same place SetText writes it.
    if (key.target == Target::Caption) return window->windowTitle();
    if (key.target == Target::Tab) {
        auto* page = qobject_cast<QWidget*>(target);
        QTabWidget* tabs = TabWidgetOf(page);
        return tabs ? tabs->tabText(tabs->indexOf(page)) : QString();
    }
    if (key.target == Target::ListEntry) {
        if (auto* list = qobject_cast<QComboBox*>(target); list && key.entry >= 1 && key.entry <= list->count())
            return list->itemText(key.entry - 1);
        if (auto* list = qobject_cast<QListWidget*>(target); list && key.entry >= 1 && key.entry <= list->count())
            return list->item(key.entry - 1)->text();
        return {};
    }
    if (auto* action = qobject_cast<QAction*>(target)) return action->text();
    if (auto* button = qobject_cast<QAbstractButton*>(target)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(target)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(target)) return group->title();
    return {};
}

void TranslateWindow(QWidget* window, const LanguageSection& section) {
    if (!window || !LanguageLoaded()) return;
    const QString name = QString::fromLatin1(section.name);
    for (const LanguageKey& key : section.keys) {
        QObject* target = TranslationTarget(window, key);
        // A control missing from this window is skipped, and the pass goes on with the next key.
        if (!target) continue;
        // Without a stored text, the control keeps what it already shows.
        if (auto text = LanguageTextOf(name, QString::fromLatin1(key.key))) SetText(window, key, target, *text);
    }
}

}  // namespace pellora
