#pragma once
#include <QString>
#include <array>

namespace pellora::shell {

// The menu and help texts of the extension, in the order of their values in the class key.
enum ShellText {
    stExtractTo,             // "extractto"
    stAddTo,                 // "addto"
    stAddFilesWithPlr,       // "addfileswithplr"
    stOpenWithPlr,           // "openwithplr"
    stAddSelFilesWithPlr,    // "addselfileswithplr" (help)
    stExtractSelFilesToDir,  // "extractselfilestocurrdir" (help)
    stOpenFileWithPlr,       // "openfilewithplr" (help)
    stMultiArchiveExtract,   // "multiarchiveextract" (help)
    stMultiExtract,          // "multiextract"
    stExtractFileHere,       // "extractfilehere" (help)
    stExtractHere,           // "extracthere"
    stTestFiles,             // "testfiles"
    stTestHelp,              // "testhelp" (help)
    stTextCount
};

// The single source of the extension's texts: value name and built-in English text.
const char* ShellTextValueName(ShellText text);
const char* BuiltInShellText(ShellText text);

// A translated text longer than this reads as empty.
constexpr int kMaxShellTextLength = 43;

// What the extension reads from the file-type class before it builds a menu.
struct ShellValues {
    QString programCommand;                  // path of the program, from the open command without " %1"
    QString favorite;                        // "mainformat" (at most 9 characters) or ".FAVORITE"
    bool translated = false;                 // "language" is "1"
    std::array<QString, stTextCount> texts;  // menu texts in use
};

}  // namespace pellora::shell

namespace pellora {
class ClassesView;
}

namespace pellora::shell {

// Reads the values from the merged classes view of the settings store.
ShellValues ReadShellValues(const ClassesView& classes);

// The extension is switched on: its class is registered and hooked into the menus of files.
bool ShellExtensionEnabled(const ClassesView& classes);

}  // namespace pellora::shell
