/*
 * Generates KDE service-menu desktop files that put Pellora's actions in the file manager's menu.
 * WriteServiceMenus describes each menu as a ServiceMenu of MIME types, file-count bounds and
 * actions, and MenuFile renders one into desktop-entry text. ArchiveTypes splits the archive MIME
 * table into checksum lists and other archives. Every action runs plrshell --invoke with its
 * action name and the selected files.
 */
#include "ServiceMenus.h"

#include <QDir>
#include <QSaveFile>

#include "../ShellTexts.h"
#include "settings/ArchiveMimeTypes.h"

namespace pellora::shell {
namespace {

// A menu text as the service menu shows it: "&" marks the access key there as well.
QString Text(ShellText t) { return QString::fromUtf8(BuiltInShellText(t)); }

// action names the desktop action and is also the argument passed to plrshell --invoke.
struct ServiceAction {
    const char* action;
    QString name;
};

// One desktop file: its name, the MIME types it appears for, and the bounds on how many files may
// be selected.
struct ServiceMenu {
    const char* file;
    QStringList mimeTypes;
    int minUrls;  // 0: any
    int maxUrls;  // 0: any
    std::vector<ServiceAction> actions;
};

// With checksumLists true, only the .sfv and .md5 rows are kept; otherwise all other rows are. A
// MIME type shared by several extensions appears once, at its first place.
QStringList ArchiveTypes(bool checksumLists) {
    QStringList types;
    for (const ArchiveMimeType& row : ArchiveMimeTypes()) {
        const QString ext = QString::fromLatin1(row.extension);
        const bool isList = ext == QLatin1String(".sfv") || ext == QLatin1String(".md5");
        const QString type = QString::fromLatin1(row.mimeType);
        if (isList == checksumLists && !types.contains(type)) types << type;
    }
    return types;
}

QByteArray MenuFile(const ServiceMenu& menu) {
    QByteArray text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Pellora\n"
        "NoDisplay=true\n"
        "Icon=pellora\n"
        "Exec=plrshell --menu %F\n"
        "X-KDE-Priority=TopLevel\n"
        "X-KDE-Submenu=Pellora\n";
    // Both lists end with a semicolon: the actions extract and extracthere give
    // "Actions=extract;extracthere;".
    text += "MimeType=" + menu.mimeTypes.join(QLatin1Char(';')).toUtf8() + ";\n";
    // A bound of 0 writes no key.
    if (menu.minUrls > 0) text += "X-KDE-MinNumberOfUrls=" + QByteArray::number(menu.minUrls) + "\n";
    if (menu.maxUrls > 0) text += "X-KDE-MaxNumberOfUrls=" + QByteArray::number(menu.maxUrls) + "\n";
    QByteArray names;
    for (const ServiceAction& a : menu.actions) names += QByteArray(a.action) + ";";
    text += "Actions=" + names + "\n";
    // Each action gets its own section, which runs plrshell --invoke with the action's name and
    // the selected files.
    for (const ServiceAction& a : menu.actions) {
        text += "\n[Desktop Action " + QByteArray(a.action) + "]\n";
        text += "Name=" + a.name.toUtf8() + "\n";
        text += "Icon=pellora\n";
        text += "Exec=plrshell --invoke " + QByteArray(a.action) + " %F\n";
    }
    return text;
}

}  // namespace

// Creates the folder, then writes the five files in order, each through QSaveFile, so a file is
// replaced only on a successful commit. The first failure returns false, and files written before
// it stay in place.
bool WriteServiceMenus(const QString& folder) {
    const std::vector<ServiceMenu> menus = {
        {"pellora-archive.desktop",
         ArchiveTypes(false),
         1,
         1,
         {{"extract", Text(stExtractTo)},
          {"extractto", Text(stExtractTo) + QStringLiteral("....")},
          {"extracthere", Text(stExtractHere)}}},
        {"pellora-add.desktop",
         {QStringLiteral("application/octet-stream"), QStringLiteral("inode/directory")},
         1,
         1,
         {{"addone", Text(stAddTo)}, {"addoneto", Text(stAddTo) + QStringLiteral(".....")}}},
        {"pellora-addfiles.desktop",
         {QStringLiteral("application/octet-stream"), QStringLiteral("inode/directory")},
         2,
         0,
         {{"addfiles", Text(stAddFilesWithPlr)}, {"multiarchive", Text(stMultiExtract)}}},
        {"pellora-checksums.desktop", ArchiveTypes(true), 1, 1, {{"sfvtest", Text(stTestFiles)}}},
        {"pellora-sfx.desktop",
         {QStringLiteral("application/x-ms-dos-executable")},
         1,
         1,
         {{"open", Text(stOpenWithPlr)}}},
    };
    if (!QDir().mkpath(folder)) return false;
    for (const ServiceMenu& menu : menus) {
        QSaveFile file(QDir(folder).filePath(QString::fromLatin1(menu.file)));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(MenuFile(menu));
        if (!file.commit()) return false;
    }
    return true;
}

}  // namespace pellora::shell
