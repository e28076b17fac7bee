/*
 * Keeps the table that pairs each ShellText with its value name and built-in English text, and
 * reads the extension's settings from the merged classes view. ReadShellValues gathers the
 * program, the favorite format and the menu texts. It uses the stored translations only when the
 * language value is "1".
 */
#include "ShellTexts.h"

#include "settings/ClassesRoot.h"

namespace pellora::shell {
namespace {

struct TextRow {
    const char* value;
    const char* english;
};

// Indexed by ShellText, so the rows must follow the enum's order.
const TextRow kTexts[stTextCount] = {
    {"extractto", "&Extract to"},
    {"addto", "&Add to"},
    {"addfileswithplr", "&Add files with Pellora"},
    {"openwithplr", "&Open with Pellora"},
    {"addselfileswithplr", "Add the selected file(s) with Pellora"},
    {"extractselfilestocurrdir", "Extract selected file to current directory + filename"},
    {"openfilewithplr", "Open file with Pellora"},
    {"multiarchiveextract", "Add to Multi Archive extract list"},
    {"multiextract", "Multi archive extract"},
    {"extractfilehere", "Extract file to current directory"},
    {"extracthere", "Extract here"},
    {"testfiles", "Test files"},
    {"testhelp", "Test files"},
};

constexpr int kMaxFavoriteLength = 9;

}  // namespace

// text must be below stTextCount; these lookups do not check bounds.
const char* ShellTextValueName(ShellText text) { return kTexts[text].value; }
const char* BuiltInShellText(ShellText text) { return kTexts[text].english; }

ShellValues ReadShellValues(const ClassesView& classes) {
    ShellValues v;
    const QString cls = PelloraClass();
    // The open command ends in " %1"; what comes before it is the program.
    QString command = classes.Read(cls + QStringLiteral("\\shell\\open\\command"));
    // The last three characters are always removed: '"/opt/plr" %1' becomes '"/opt/plr"', and
    // stripping the quotes then gives /opt/plr.
    command.chop(3);
    if (command.size() >= 2 && command.startsWith(QLatin1Char('"')) && command.endsWith(QLatin1Char('"')))
        command = command.mid(1, command.size() - 2);
    v.programCommand = command;
    // An overlong value is cut, not rejected: a ten-character value keeps its first nine.
    v.favorite = classes.Read(cls, QStringLiteral("mainformat")).left(kMaxFavoriteLength);
    if (v.favorite.isEmpty()) v.favorite = QStringLiteral(".FAVORITE");
    v.translated = classes.Read(cls, QStringLiteral("language")) == QLatin1String("1");
    for (int i = 0; i < stTextCount; ++i) {
        if (v.translated) {
            const QString text = classes.Read(cls, QLatin1String(kTexts[i].value));
            // An overlong translation becomes empty rather than being cut short.
            v.texts[i] = text.size() > kMaxShellTextLength ? QString() : text;
        } else {
            v.texts[i] = QString::fromUtf8(kTexts[i].english);
        }
    }
    return v;
}

bool ShellExtensionEnabled(const ClassesView& classes) {
    const QString id = ShellClassId();
    // All three must hold: the class default value, a non-empty server path, and the handler hook
    // naming this class id.
    return classes.Read(QStringLiteral("CLSID\\") + id) == QLatin1String("Pellora") &&
           !classes.Read(QStringLiteral("CLSID\\") + id + QStringLiteral("\\InProcServer32")).isEmpty() &&
           classes.Read(QStringLiteral("*\\shellex\\ContextMenuHandlers\\Pellora")) == id;
}

}  // namespace pellora::shell
