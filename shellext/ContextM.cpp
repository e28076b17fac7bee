/*
 * Implements the shell handler that classifies a selection and turns it into menu items and
 * program starts. Initialize resets the object and sets one kind flag: archive, self-extracting
 * .EXE, checksum list, plain item, or multiple selection. QueryContextMenu inserts items from
 * those flags in a fixed order, and ActionOf maps an index back to an action by the same order, so
 * the two must change together. QueryContextMenu must run before InvokeCommand, because it sets
 * the program command and the item count that InvokeCommand checks. The drop-target calls are
 * separate: Load records the archive and decides acceptance, and Drop reads the program command
 * itself.
 */
#include "ContextM.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "ShellStart.h"
#include "platform/PlatformPaths.h"
#include "settings/ClassesRoot.h"
#include "settings/SettingsStore.h"

namespace pellora::shell {
namespace {

// Entries are uppercase and include the dot, matching what UpperExtension returns.
const char* const kArchiveExtensions[] = {".J",   ".ACE", ".ZIP", ".RAR", ".RKV", ".ARJ",  ".LZH", ".CAB", ".GZ",
                                          ".TGZ", ".UUE", ".TAR", ".BZ2", ".TBZ", ".TBZ2", ".JAR", ".HKI", ".7Z"};
// Only these extensions make Load accept a drop.
const char* const kDropExtensions[] = {".ZIP", ".J", ".ACE", ".LZH", ".RAR"};

struct ActionRow {
    ShellAction action;
    const char* name;
};
// The names must stay stable; lookups in both directions scan this table linearly.
const ActionRow kActionNames[] = {
    {ShellAction::Extract, "extract"},
    {ShellAction::ExtractTo, "extractto"},
    {ShellAction::ExtractHere, "extracthere"},
    {ShellAction::AddOne, "addone"},
    {ShellAction::AddOneTo, "addoneto"},
    {ShellAction::AddFiles, "addfiles"},
    {ShellAction::MultiArchive, "multiarchive"},
    {ShellAction::SfvTest, "sfvtest"},
    {ShellAction::OpenSfx, "open"},
};

// ExeHoldsArchive reads at most the first 131072 bytes of a file.
constexpr qint64 kExeScanBytes = 131072;
// Texts longer than 45 characters become the first 19, "(.....)", then the last 21, giving 47
// characters.
constexpr int kShortenAbove = 45, kShortHead = 19, kShortTail = 21;

// stat follows symbolic links, so a link to a folder counts as a folder; a missing path counts as
// a file.
bool IsFolderOnDisk(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Out-of-range positions give false rather than reading past the buffer.
bool Matches(const QByteArray& bytes, qsizetype p, const char* pattern, qsizetype length) {
    return p >= 0 && p + length <= bytes.size() && memcmp(bytes.constData() + p, pattern, size_t(length)) == 0;
}

// Trailing slashes are removed first, so "/a/b//" gives "b".
QString NameOf(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The name without its last extension; a leading dot does not start an extension.
QString WithoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With a dot at index 0 the name is kept, so ".bashrc" stays whole and "a.tar.gz" gives
    // "a.tar".
    return dot > 0 ? name.left(dot) : name;
}

QString AbsolutePath(const QString& path) {
    // Relative paths are resolved against the process's current directory.
    return path.startsWith(QLatin1Char('/')) ? path : QFileInfo(path).absoluteFilePath();
}

}  // namespace

const char* ShellActionName(ShellAction action) {
    for (const ActionRow& row : kActionNames)
        if (row.action == action) return row.name;
    return "";
}

// The match is exact and case-sensitive; an unknown name gives None.
ShellAction ShellActionFromName(const QString& name) {
    for (const ActionRow& row : kActionNames)
        if (name == QLatin1String(row.name)) return row.action;
    return ShellAction::None;
}

// Only the last path component is looked at, so "/x.d/file" has no extension and "a.zip" gives
// ".ZIP".
QString UpperExtension(const QString& path) {
    const QString name = NameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

bool IsArchiveExtension(const QString& upperExtension) {
    for (const char* e : kArchiveExtensions)
        if (upperExtension == QLatin1String(e)) return true;
    return false;
}

// A file that cannot be opened, or that is shorter than a pattern, gives false.
bool ExeHoldsArchive(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.read(kExeScanBytes);
    bool found = false;
    // The loop stops at the first signature found; the ACE pattern is compared one byte after `p`.
    for (qsizetype p = 0; p < bytes.size() && !found; ++p) {
        found = Matches(bytes, p, "PK\x03\x04", 4) || Matches(bytes, p + 1, "*ACE", 4) || Matches(bytes, p, "Rar", 3) ||
                Matches(bytes, p, "7\0-\0Z\0i", 7);
    }
    // The header bytes of ARJ and LHA self-extractors.
    if (bytes.size() > 29 && bytes.at(29) == 'J') found = true;
    if (bytes.size() > 36 && bytes.at(36) == 'L') found = true;
    return found;
}

// Assigning a fresh object clears all earlier state, including the item count and the program
// command. A target folder therefore sets drag mode even when the paths are empty and the call
// fails.
int TContextMenu::Initialize(const QStringList& paths, const std::vector<bool>& isFolder, const QString& targetFolder) {
    *this = TContextMenu();
    if (!targetFolder.isEmpty()) {
        targetFolder_ = AbsolutePath(targetFolder);
        dragMode_ = true;
    }
    if (paths.isEmpty()) return kFail;
    // Flags given by the caller win; paths beyond the end of `isFolder` are checked on disk.
    auto folderAt = [&](qsizetype i) {
        return size_t(i) < isFolder.size() ? bool(isFolder[size_t(i)]) : IsFolderOnDisk(paths.at(i));
    };
    firstFile_ = AbsolutePath(paths.front());
    firstIsFolder_ = folderAt(0);
    // A single path sets exactly one of the archive, checksum-list or plain-item flags; for
    // example, a folder named "backup.zip" becomes a plain item.
    if (paths.size() == 1) {
        const QString ext = UpperExtension(firstFile_);
        // A folder is never an archive, whatever its name says.
        if (!firstIsFolder_ && IsArchiveExtension(ext)) {
            isArchive_ = true;
        } else if (!firstIsFolder_ && (ext == QLatin1String(".SFV") || ext == QLatin1String(".MD5"))) {
            isChecksumList_ = true;
        } else if (!firstIsFolder_ && ext == QLatin1String(".EXE") && ExeHoldsArchive(firstFile_)) {
            isArchive_ = true;
            isSfxExe_ = true;
        } else {
            isPlainItem_ = true;
        }
        return kOk;
    }
    // Every multiple selection sets isMulti_; isMultiFilesOnly_ is cleared at the first folder,
    // and after that the short-circuit skips the disk checks for later paths.
    isMulti_ = true;
    isMultiFilesOnly_ = true;
    selectedFiles_.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        selectedFiles_ << (i == 0 ? firstFile_ : AbsolutePath(paths.at(i)));
        if (isMultiFilesOnly_ && (i == 0 ? firstIsFolder_ : folderAt(i))) isMultiFilesOnly_ = false;
    }
    return kOk;
}

QString TContextMenu::Shortened(const QString& text) {
    if (text.size() <= kShortenAbove) return text;
    // For example, a 60-character text keeps characters 0–18 and the last 21.
    return text.left(kShortHead) + QStringLiteral("(.....)") + text.right(kShortTail);
}

// In drag mode the folder comes from the drag target; otherwise it is the archive's own folder.
// Dragging "/home/u/a.zip" to "/tmp" gives "/tmp/a".
QString TContextMenu::ExtractFolderText() const {
    const QString name = WithoutExtension(NameOf(firstFile_));
    if (dragMode_) {
        QString folder = targetFolder_;
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        return folder + name;
    }
    const QString folder = FolderPart(firstFile_);
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A folder keeps its whole name while a file loses its last extension, and the favorite is
// appended as given.
QString TContextMenu::FavoriteArchiveName(const QString& favorite) const {
    const QString name = NameOf(firstFile_);
    return (firstIsFolder_ ? name : WithoutExtension(name)) + favorite;
}

// Reads the class values from the settings on every call.
int TContextMenu::QueryContextMenu(MenuSink& menu, unsigned position, unsigned firstId, unsigned lastId,
                                   unsigned flags) {
    SettingsStore store;
    ClassesView classes(store);
    return QueryContextMenu(menu, position, firstId, lastId, flags, ReadShellValues(classes));
}

int TContextMenu::QueryContextMenu(MenuSink& menu, unsigned position, unsigned firstId, unsigned lastId, unsigned flags,
                                   const ShellValues& values) {
    program_ = values.programCommand;
    itemCount_ = 0;
    actions_.clear();
    // Whenever any of the four low flag bits is set, explore is required; flags 1 give no items,
    // while 0, 4 and 5 give items.
    if ((flags & 0x0F) != 0 && (flags & kMenuExplore) == 0) return 0;
    const auto& t = values.texts;
    auto insert = [&](const QString& text) {
        // Once the id range is used up, further items are silently left out and the count stops.
        if (firstId + unsigned(itemCount_) > lastId) return;
        menu.InsertItem(position, firstId + unsigned(itemCount_), text);
        ++itemCount_;
    };
    const QString quote = QStringLiteral("\"");
    // Insertion order defines item indices. In drag mode an archive gets only two items, so index
    // 1 shows the extract-here text; ActionOf maps that index to ExtractTo, which InvokeCommand
    // runs as "-extractdrophere".
    if (isArchive_) insert(t[stExtractTo] + QStringLiteral(" \"") + Shortened(ExtractFolderText()) + quote);
    if (isPlainItem_ && !dragMode_)
        insert(t[stAddTo] + QStringLiteral(" \"") + Shortened(FavoriteArchiveName(values.favorite)) + quote);
    if (isMulti_ && !dragMode_) insert(t[stAddFilesWithPlr]);
    if (isChecksumList_) insert(t[stTestFiles]);
    if (isPlainItem_ && !dragMode_) insert(t[stAddTo] + QStringLiteral("....."));
    if (isMultiFilesOnly_ && !dragMode_) insert(t[stMultiExtract]);
    if (isArchive_ && !dragMode_) insert(t[stExtractTo] + QStringLiteral("...."));
    if (isArchive_) insert(t[stExtractHere]);
    if (isSfxExe_ && !dragMode_) insert(t[stOpenWithPlr]);
    // Records the action of each inserted index.
    for (int i = 0; i < itemCount_; ++i) actions_.push_back(ActionOf(i));
    return itemCount_;
}

ShellAction TContextMenu::ActionOf(int index) const {
    // Before any QueryContextMenu the count is 0, so every index gives None.
    if (index < 0 || index >= itemCount_) return ShellAction::None;
    switch (index) {
        case 0:
            if (isArchive_) return ShellAction::Extract;
            if (isPlainItem_) return ShellAction::AddOne;
            if (isMulti_) return ShellAction::AddFiles;
            if (isChecksumList_) return ShellAction::SfvTest;
            break;
        case 1:
            if (isArchive_) return ShellAction::ExtractTo;
            if (isPlainItem_) return ShellAction::AddOneTo;
            if (isMultiFilesOnly_) return ShellAction::MultiArchive;
            break;
        case 2:
            if (isArchive_) return ShellAction::ExtractHere;
            break;
        case 3:
            if (isSfxExe_) return ShellAction::OpenSfx;
            break;
    }
    return ShellAction::None;
}

// Empty parts are left out of the arguments, so OpenSfx passes only the path.
int TContextMenu::Start(const QString& switchText, const QString& argument, const QString& workingFolder) {
    QStringList arguments;
    if (!switchText.isEmpty()) arguments << switchText;
    if (!argument.isEmpty()) arguments << argument;
    // Start failures are not reported to the shell.
    StartDetached(program_, arguments, workingFolder);
    return kOk;
}

// Verbs given as text always fail.
int TContextMenu::InvokeVerb(const QString&) { return kFail; }

// Both drag-mode extractions pass the target folder through WriteShellList first and fail without
// starting when that fails; the working folder is always the first file's folder.
int TContextMenu::InvokeCommand(int index) {
    if (index < 0 || index >= itemCount_) return kInvalidArgument;
    const QString folder = FolderPart(firstFile_);
    switch (ActionOf(index)) {
        case ShellAction::Extract:
            if (dragMode_) {
                if (!WriteShellList({targetFolder_})) return kFail;
                return Start(QStringLiteral("-extractdrop"), firstFile_, folder);
            }
            return Start(QStringLiteral("-extract"), firstFile_, folder);
        case ShellAction::ExtractTo:
            if (dragMode_) {
                if (!WriteShellList({targetFolder_})) return kFail;
                return Start(QStringLiteral("-extractdrophere"), firstFile_, folder);
            }
            return Start(QStringLiteral("-extractto"), firstFile_, folder);
        case ShellAction::ExtractHere:
            return Start(QStringLiteral("-extracthere"), firstFile_, folder);
        case ShellAction::AddOne:
            return Start(QStringLiteral("-addone"), firstFile_, folder);
        case ShellAction::AddOneTo:
            return Start(QStringLiteral("-addoneto"), firstFile_, folder);
        case ShellAction::AddFiles:
            if (!WriteShellList(selectedFiles_)) return kFail;
            return Start(QStringLiteral("-addfiles"), QString(), folder);
        case ShellAction::MultiArchive:
            if (!WriteShellList(selectedFiles_)) return kFail;
            return Start(QStringLiteral("-multiarchive"), firstFile_, folder);
        case ShellAction::SfvTest:
            return Start(QStringLiteral("-sfvtest"), firstFile_, folder);
        case ShellAction::OpenSfx:
            return Start(QString(), firstFile_, folder);
        case ShellAction::None:
            break;
    }
    return kInvalidArgument;
}

// Help comes from the built-in English texts, not from the settings texts. Indices 0–3 answer kOk
// even when the help stays empty, and the index is not checked against the item count.
int TContextMenu::GetCommandString(int index, QString& help) const {
    auto english = [](ShellText t) { return QString::fromUtf8(BuiltInShellText(t)); };
    help.clear();
    switch (index) {
        case 0:
            if (isMulti_ || isPlainItem_)
                help = english(stAddSelFilesWithPlr);
            else if (isArchive_)
                help = english(stExtractSelFilesToDir);
            else if (isChecksumList_)
                help = english(stTestHelp);
            return kOk;
        case 1:
            if (isPlainItem_)
                help = english(stAddSelFilesWithPlr);
            else if (isMultiFilesOnly_)
                help = english(stMultiArchiveExtract);
            else if (isArchive_)
                help = english(stExtractTo) + QStringLiteral("....");
            return kOk;
        case 2:
            if (isArchive_) help = english(stExtractFileHere);
            return kOk;
        case 3:
            if (isSfxExe_) help = english(stOpenFileWithPlr);
            return kOk;
    }
    return kInvalidArgument;
}

// Acceptance is recomputed on each Load, and the answer is always kOk.
int TContextMenu::Load(const QString& archivePath) {
    dropArchive_ = AbsolutePath(archivePath);
    const QString ext = UpperExtension(dropArchive_);
    acceptsDrop_ = false;
    for (const char* e : kDropExtensions)
        if (ext == QLatin1String(e)) acceptsDrop_ = true;
    return kOk;
}

// Only the copy effect is ever offered, and only for an accepted archive.
unsigned TContextMenu::DragEnter(unsigned allowedEffects) const {
    return acceptsDrop_ ? (allowedEffects & kDropEffectCopy) : kDropEffectNone;
}

// Offers copy without consulting acceptance; Drop still refuses an unaccepted archive.
unsigned TContextMenu::DragOver(unsigned allowedEffects) const { return allowedEffects & kDropEffectCopy; }

int TContextMenu::Drop(const QStringList& droppedPaths) {
    // A drop the target refused at DragEnter is not carried out.
    if (!acceptsDrop_ || droppedPaths.isEmpty()) return kFail;
    QStringList paths;
    for (const QString& p : droppedPaths) paths << AbsolutePath(p);
    if (!WriteShellList(paths)) return kFail;
    SettingsStore store;
    ClassesView classes(store);
    // The drop path never runs QueryContextMenu, so the program command is read here.
    program_ = ReadShellValues(classes).programCommand;
    return Start(QStringLiteral("-adddrop"), dropArchive_, FolderPart(dropArchive_));
}

}  // namespace pellora::shell
