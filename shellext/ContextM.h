#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "ShellTexts.h"

namespace pellora::shell {

// What a menu item does when it is chosen.
enum class ShellAction {
    None,
    Extract,       // "-extract" archive ("-extractdrop" in drag mode)
    ExtractTo,     // "-extractto" archive ("-extractdrophere" in drag mode)
    ExtractHere,   // "-extracthere" archive
    AddOne,        // "-addone" item
    AddOneTo,      // "-addoneto" item
    AddFiles,      // "-addfiles", names in the shell list
    MultiArchive,  // "-multiarchive" first file, names in the shell list
    SfvTest,       // "-sfvtest" checksum list
    OpenSfx,       // the self-extracting program opened as an archive
};

// Stable name of an action ("extract", "addone", ...), used by the command-line front end.
const char* ShellActionName(ShellAction action);
ShellAction ShellActionFromName(const QString& name);

// Status codes of the handler, the values the shell's callers know.
enum ShellStatus : int {
    kOk = 0,
    kFalse = 1,
    kNotImplemented = int(0x80004001u),
    kNoInterface = int(0x80004002u),
    kFail = int(0x80004005u),
    kInvalidArgument = int(0x80070057u),
};

// Flags of QueryContextMenu: items appear for the normal menu and for the explorer view only.
constexpr unsigned kMenuDefaultOnly = 1, kMenuVerbsOnly = 2, kMenuExplore = 4, kMenuNoVerbs = 8;

// Where the items go; the shell's menu on one side, a recording list on the other.
class MenuSink {
public:
    virtual ~MenuSink() = default;
    virtual void InsertItem(unsigned position, unsigned commandId, const QString& text) = 0;
};

// Drop effects of the drop-target role.
constexpr unsigned kDropEffectNone = 0, kDropEffectCopy = 1;

// The handler: one object per menu or drop.
class TContextMenu {
public:
    // Initialize: the selection (full paths) and, for a right-button drag, the target folder.
    // `isFolder` may be empty; then each path is looked at on disk.
    int Initialize(const QStringList& paths, const std::vector<bool>& isFolder, const QString& targetFolder);

    // QueryContextMenu: reads the class values, inserts the items; the answer is their number.
    int QueryContextMenu(MenuSink& menu, unsigned position, unsigned firstId, unsigned lastId, unsigned flags);
    // The same with values already read (tests, benchmarks).
    int QueryContextMenu(MenuSink& menu, unsigned position, unsigned firstId, unsigned lastId, unsigned flags,
                         const ShellValues& values);

    // InvokeCommand by item index (the order the items were inserted); a verb given as text fails.
    int InvokeCommand(int index);
    int InvokeVerb(const QString& verb);
    // GetCommandString: the help text of an item (8-bit help request only).
    int GetCommandString(int index, QString& help) const;
    // The action of an item index, None when there is no such item.
    ShellAction ActionOf(int index) const;

    // Drop-target role: Load records the archive dropped onto.
    int Load(const QString& archivePath);
    int IsDirty() const { return kFalse; }
    unsigned DragEnter(unsigned allowedEffects) const;
    unsigned DragOver(unsigned allowedEffects) const;
    void DragLeave() {}
    int Drop(const QStringList& droppedPaths);

    // Selection state.
    const QString& FirstFile() const { return firstFile_; }
    bool DragMode() const { return dragMode_; }
    bool IsArchive() const { return isArchive_; }
    bool IsPlainItem() const { return isPlainItem_; }
    bool IsMulti() const { return isMulti_; }
    bool IsMultiFilesOnly() const { return isMultiFilesOnly_; }
    bool IsSfxExe() const { return isSfxExe_; }
    bool IsChecksumList() const { return isChecksumList_; }
    bool AcceptsDrop() const { return acceptsDrop_; }
    int ItemCount() const { return itemCount_; }

    // Texts of the items as they read; exposed for the front ends.
    static QString Shortened(const QString& text);
    QString ExtractFolderText() const;
    QString FavoriteArchiveName(const QString& favorite) const;

private:
    int Start(const QString& switchText, const QString& argument, const QString& workingFolder);

    QString firstFile_;
    QStringList selectedFiles_;
    bool firstIsFolder_ = false;
    bool dragMode_ = false;
    QString targetFolder_;
    bool isArchive_ = false;
    bool isPlainItem_ = false;
    bool isMulti_ = false;
    bool isMultiFilesOnly_ = false;
    bool isSfxExe_ = false;
    bool isChecksumList_ = false;
    int itemCount_ = 0;
    std::vector<ShellAction> actions_;  // by item index
    QString program_;
    QString dropArchive_;
    bool acceptsDrop_ = false;
};

// The archive test of one path: by extension, or an .EXE that holds an archive.
bool IsArchiveExtension(const QString& upperExtension);
bool ExeHoldsArchive(const QString& path);
QString UpperExtension(const QString& path);

}  // namespace pellora::shell
