// plrshell: the context menu of Pellora from the command line, for file managers whose menus
// are files (Dolphin service menus) and for scripts.
//
//   plrshell --menu [--target FOLDER] PATH...          the items, one per line: index, action, text
//   plrshell --invoke ACTION [--target FOLDER] PATH... starts Pellora as the item of that action does
//   plrshell --drop ARCHIVE PATH...                    the paths dropped onto an archive
//   plrshell --register | --unregister                 the server's own registration
//   plrshell --service-menus FOLDER                    writes the Dolphin service-menu files
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <vector>

#include "../plrshell.h"
#include "ServiceMenus.h"

namespace {

// Prints the usage text to stderr and returns 2, the exit status for a malformed command line;
// callers return its value directly.
int Usage() {
    std::fputs(
        "usage: plrshell --menu|--invoke ACTION [--target FOLDER] PATH...\n"
        "       plrshell --drop ARCHIVE PATH...\n"
        "       plrshell --register | --unregister | --service-menus FOLDER\n",
        stderr);
    return 2;
}

// The paths for the C interface: bytes owns the UTF-8 copies of the path arguments, paths points
// into them in the same order, and target holds the --target folder in the file-system encoding,
// or stays empty when none was given.
struct Selection {
    std::vector<QByteArray> bytes;
    std::vector<const char*> paths;
    QByteArray target;
};

Selection ReadSelection(const QStringList& args, int from) {
    Selection s;
    for (int i = from; i < args.size(); ++i) {
        // "--target" takes the next argument as the folder; a "--target" with nothing after it
        // fails the bounds test and is kept as an ordinary path.
        if (args.at(i) == QLatin1String("--target") && i + 1 < args.size()) {
            s.target = QFile::encodeName(args.at(++i));
            continue;
        }
        // "--" is dropped wherever it appears and does not end option parsing, so a later
        // "--target" is still read as an option. Example: "--invoke extract -- --target /tmp
        // a.zip" read from index 3 gives target "/tmp" and the one path "a.zip".
        if (args.at(i) == QLatin1String("--")) continue;
        s.bytes.push_back(args.at(i).toUtf8());
    }
    // The pointers are gathered in a second pass, once bytes has all its elements.
    for (const QByteArray& b : s.bytes) s.paths.push_back(b.constData());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args.at(0) is the program itself, so fewer than two entries means no command was given.
    if (args.size() < 2) return Usage();
    const QString command = args.at(1);

    if (command == QLatin1String("--register")) return DllRegisterServer() == PLR_S_OK ? 0 : 1;
    if (command == QLatin1String("--unregister")) return DllUnregisterServer() == PLR_S_OK ? 0 : 1;
    // Any other argument count for --service-menus falls through to the final else and prints the
    // usage.
    if (command == QLatin1String("--service-menus") && args.size() == 3)
        return pellora::shell::WriteServiceMenus(args.at(2)) ? 0 : 1;

    plr_menu* menu = plr_menu_new();
    int status = 0;
    if (command == QLatin1String("--menu") || command == QLatin1String("--invoke")) {
        const bool invoke = command == QLatin1String("--invoke");
        // --invoke needs the action at index 2 and at least one more argument after it.
        if (invoke && args.size() < 4) return Usage();
        Selection s = ReadSelection(args, invoke ? 3 : 2);
        if (s.paths.empty()) return Usage();
        // Only --invoke checks the setting; --menu still lists the items while the extension is
        // switched off.
        if (invoke && !plr_shell_extension_enabled()) {
            std::fputs("plrshell: the file-manager extension is switched off in Pellora's Preferences (Integration)\n",
                       stderr);
            plr_menu_free(menu);
            return 3;
        }
        // Passing NULL for is_folder makes the library look at each path itself.
        if (plr_menu_initialize(menu, s.paths.data(), nullptr, s.paths.size(),
                                s.target.isEmpty() ? nullptr : s.target.constData()) != PLR_S_OK) {
            plr_menu_free(menu);
            return 1;
        }
        const int count = plr_menu_build(menu, 0);
        if (!invoke) {
            // The index printed is the insertion order from plr_menu_build, not the top-to-bottom
            // order the menu is shown in.
            for (int i = 0; i < count; ++i)
                std::printf("%d\t%s\t%s\n", i, plr_menu_item_action(menu, i), plr_menu_item_text(menu, i));
        } else {
            const QByteArray wanted = args.at(2).toUtf8();
            int index = -1;
            // The first item whose action equals the requested one is taken; the index < 0 test
            // ends the loop at that match.
            for (int i = 0; i < count && index < 0; ++i)
                if (wanted == plr_menu_item_action(menu, i)) index = i;
            if (index < 0) {
                std::fprintf(stderr, "plrshell: no item \"%s\" for this selection\n", wanted.constData());
                status = 1;
            } else {
                status = plr_menu_invoke(menu, index) == PLR_S_OK ? 0 : 1;
            }
        }
    } else if (command == QLatin1String("--drop") && args.size() >= 4) {
        // The dropped paths start after the archive at index 2; the args.size() >= 4 test
        // guarantees the archive and at least one path.
        Selection s = ReadSelection(args, 3);
        const QByteArray archive = args.at(2).toUtf8();
        plr_drop_load(menu, archive.constData());
        // Asks for the copy effect (1); an answer of 0 means the archive does not accept the drop.
        if (plr_drop_enter(menu, 1) == 0) {
            std::fputs("plrshell: this archive does not take dropped files\n", stderr);
            status = 1;
        } else {
            status = plr_drop(menu, s.paths.data(), s.paths.size()) == PLR_S_OK ? 0 : 1;
        }
    } else {
        status = Usage();
    }
    plr_menu_free(menu);
    return status;
}
