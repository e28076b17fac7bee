#pragma once
#include <span>

namespace pellora {

// What the text of one key replaces.
enum class Target {
    Caption,     // the window's own title
    Menu,        // a menu item (QAction or a menu's action), by name
    ToolButton,  // a tool-bar action, by name
    Button,      // push button
    Label,
    CheckBox,
    RadioButton,
    GroupBox,           // its title; a caption label standing for one takes its text
    Tab,                // the tab whose page widget has the name
    ListEntry,          // entry `entry` (from 1) of the named drop-down list
    Column,             // column `entry` (from 0) of the main window's list: read through Tr
    Text,               // a message or label text read through Tr when it is shown
    DialogTitle,        // title of a file dialog, read through Tr when it opens
    FolderDialogTitle,  // title of a folder dialog, read through Tr when it opens
    Value,              // a shell-extension text written to the settings store
};

// One key of a section, in the order the section translates them.
struct LanguageKey {
    const char* key;  // "01" .. "99"
    Target target;
    const char* control;  // object name of the control, the value name (Value) or nullptr
    int entry;            // list entry (from 1) or column (from 0)
    const char* english;  // the built-in text
};

// One section of a language file: its header name without brackets, the look-up span, whether
// found lines are removed, and its keys.
struct LanguageSection {
    const char* name;
    int span;
    bool consume;
    std::span<const LanguageKey> keys;
};

// Every section, one per window or text group. A window that is created takes its section by
// TranslateWindow (language/WindowTranslation.h); keys of kind Text are read through Tr.
namespace sections {
extern const LanguageSection Lastoutput;
extern const LanguageSection Password;
extern const LanguageSection Add;
extern const LanguageSection Extract;
extern const LanguageSection Copynew;
extern const LanguageSection Config;
extern const LanguageSection Update;
extern const LanguageSection Shell;
extern const LanguageSection About;
extern const LanguageSection Delete;
extern const LanguageSection Fileinfo;
extern const LanguageSection Zipchange;
extern const LanguageSection Search;
extern const LanguageSection Unknown;
extern const LanguageSection Dorvex;
extern const LanguageSection View;
extern const LanguageSection Multiextract;
extern const LanguageSection Mainform;
extern const LanguageSection Mainmessages;
}  // namespace sections

// Every section in file order (the order of the English template).
std::span<const LanguageSection* const> AllLanguageSections();

// The sections in the order they are looked up at start-up: first those of the windows made
// once at start-up, which remove what they find, in the order those windows are created; then
// those of the windows made on demand, which leave the text as it is.
std::span<const LanguageSection* const> StartupLookupOrder();

const LanguageSection* FindLanguageSection(const char* name);

}  // namespace pellora
