/*
 * Performs the add window's OK step without a widget: default control values per kind, the checks,
 * the add names and the call into the kind's command builder. Each kind-specific choice reads the
 * AddKindRow from AddKindInfo; without a row the defaults stay plain and ConfirmAdd returns empty
 * text with a reset plan. The checks run in order and stop at the first failure, so later steps
 * only see input the earlier ones let through. After the checks, ConfirmAdd fills the plan's names
 * and archive fields, then calls the row's command builder with the list and comment file paths
 * built here.
 */
#include "AddConfirm.h"

#include <QFileInfo>

#include "AddKinds.h"
#include "kinds/KindTable.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The absolute folder holding the path: "/a/b/x.zip" gives "/a/b".
QString FolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    return folder;
}

// Only ASCII digits count: "007" passes, "" and "-1" do not.
bool DigitsOnly(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString AddText(const char* key, const char* english) { return Tr("Add", key, english); }

}  // namespace

// The folder is joined without a separator, so it must end in a slash for the file to lie inside
// it.
QString AddListFile(const QString& tempFolder) { return tempFolder + QStringLiteral("~jadd"); }
QString CommentFile(const QString& tempFolder) { return tempFolder + QStringLiteral("~jcomment"); }

AddOptions DefaultAddOptions(const AddWindowSetup& s) {
    AddOptions o;
    const AddKindRow* row = AddKindInfo(s.kind);
    o.method = row ? row->sliderStart : 1;
    o.comment = s.commentLines.join(QLatin1Char('\n'));
    o.treeFolder = s.sourceFolder;
    // Outside start mode, a row with treeAtArchive starts the tree at the archive's own folder.
    if (!s.startMode && row && row->treeAtArchive && !s.archivePath.isEmpty()) o.treeFolder = FolderOf(s.archivePath);
    // A trailing slash is dropped except on the root "/", whose size is 1.
    if (o.treeFolder.size() > 1 && o.treeFolder.endsWith(QLatin1Char('/'))) o.treeFolder.chop(1);
    if (row && row->archivePasswordCarried) {
        // The open archive's locks, encryption and password carry into the window.
        if (s.autoLocked) {
            o.lockOption = true;
            // The third lock entry, which JarAddCommand turns into -jl2.
            o.lockSelection = 2;
            o.wtd = wtdAddChapter;
        }
        if (s.encryptedEntries) o.crypt2 = true;
        if (s.hiddenEntries) o.hideContents = true;
        if (s.passwordProtected) {
            o.passwordCheck = true;
            o.password = s.sessionPassword;
        }
    }
    if (row && row->solidByDefault) o.solid = true;
    if (row && row->dosBoxByDefault) o.dosbox = true;
    if (s.alwaysDosBox) o.dosbox = true;
    // Start mode takes recursion from the setup; otherwise the default stays.
    if (s.startMode) o.recursive = s.addRecursive;
    return o;
}

QStringList AddNames(const AddWindowSetup& s, const AddOptions& o) {
    QStringList names;
    const QString tree = WithSlash(o.treeFolder);
    const AddKindRow* row = AddKindInfo(s.kind);
    const bool full = o.fullpath || (row && row->namesKeepFullPath);
    if (s.startMode) {
        for (QString name : s.preparedNames) {
            // With tree "/home/u/", the prepared name "/home/u/a/b.txt" becomes "a/b.txt" unless
            // full paths are kept.
            if (!full && name.startsWith(tree)) name.remove(0, tree.size());
            names << name;
        }
        // The prepared names are the whole request: the tree folder itself is not added again.
        return names;
    }
    // Selected files are prefixed with the tree folder only when full paths are kept.
    for (const QString& file : o.selectedFiles) names << (full ? tree + file : file);
    if (o.wildcards)
        for (const QString& line : o.wildcardLines)
            if (!line.trimmed().isEmpty()) names << (o.fullpath ? tree + line.trimmed() : line.trimmed());
    // Recursion without wildcards adds "*.*", prefixed with the tree folder when fullpath is on or
    // the row asks for it.
    if (o.recursive && !o.wildcards)
        names << ((o.fullpath || (row && row->recursiveNamesInTree)) ? tree + QStringLiteral("*.*")
                                                                     : QStringLiteral("*.*"));
    return names;
}

QString ConfirmAdd(const AddWindowSetup& s, AddOptions& o, AddPlan& plan) {
    // Reset first so nothing from an earlier refused call stays in the plan.
    plan = AddPlan{};
    const AddKindRow* row = AddKindInfo(s.kind);
    if (!row) return {};
    // 1. Something to add.
    if (!s.startMode && !o.recursive && !o.wildcards && o.selectedFiles.isEmpty())
        return AddText("55", "Nothing to add") + QStringLiteral(" !");
    // 2. A typed volume size.
    std::int64_t typedMegabytes = 0;
    int volumeItem = o.multi ? o.volumeItem : int(vbNone);
    // A multi-volume add with no item chosen is treated as typed: " 100 " gives 100 megabytes,
    // while "0" or "abc" is refused.
    if (o.multi && (o.volumeItem == vbNone || o.volumeItem == vbTyped)) {
        bool ok = false;
        typedMegabytes = o.volumeText.trimmed().toLongLong(&ok);
        if (!ok || typedMegabytes <= 0)
            return Tr("Mainmessages", "94", "No valid volume size !") + QStringLiteral(" !");
        volumeItem = vbTyped;
    }
    // 3. One file for the single-file kinds.
    if (row->check == NewArchiveCheck::OneFile && o.selectedFiles.size() > 1)
        return AddText("60", "You can only add one file");
    // 4. Passwords.
    const int shortest = KindInfo(s.kind).minimumPasswordLength;
    // The minimum length comes from the kind table; the password is cleared so the window shows an
    // empty box.
    if (shortest > 0 && o.passwordCheck && o.password.size() < shortest) {
        o.password.clear();
        return AddText("57", "Min 8 characters for a Jar-archive Password") + QStringLiteral(" !");
    }
    if (row->refusesEmptyPassword && o.passwordCheck && o.password.isEmpty()) {
        o.password.clear();
        return AddText("58", "No Password entered ! Please enter a Password");
    }
    // Only kinds with a cabinet ID check it; an ID that is not all digits is reset to "0".
    if (row->cabinetId && !DigitsOnly(o.cabId)) {
        o.cabId = QStringLiteral("0");
        return AddText("59", "This is not a vaild Cabinet ID ! Enter a number between 0 and 99999") +
               QStringLiteral(" !");
    }

    // 5. Names.
    plan.names = AddNames(s, o);
    plan.treeFolder = o.treeFolder;
    plan.archivePath = s.archivePath;
    plan.commentGiven = o.archiveComment;
    plan.comment = o.comment;

    // 6. Switches.
    if (row->command) {
        // The last field is true only when the password box is checked and not empty, so builders
        // add password switches only then.
        const AddCommandInput in{s,
                                 o,
                                 AddListFile(s.tempFolder),
                                 CommentFile(s.tempFolder),
                                 VolumeSwitchText(s.kind, volumeItem, typedMegabytes),
                                 volumeItem,
                                 typedMegabytes,
                                 o.passwordCheck && !o.password.isEmpty()};
        // A row without a command builder leaves the plan with names but no command text.
        row->command(in, plan);
    }
    return {};
}

}  // namespace pellora
