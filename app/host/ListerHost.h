#pragma once
#include <QString>
#include <functional>
#include "host/ArchiveSession.h"

namespace pellora {

class UserInterface;

// What a lister (one per archive kind) may do with the main window while it lists.
// The main controller implements it; tests implement it with a recording fake.
class ListerHost {
public:
    virtual ~ListerHost() = default;

    virtual ArchiveSession& Session() = 0;
    virtual UserInterface& Ui() = 0;

    // The only way rows are added (also runs the setup-program count and the path check).
    virtual void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                              const QString& dateText, const QString& attr, const QString& size) = 0;

    // How many rows are about to come, when the lister knows: the list makes room once.
    virtual void ExpectRows(int count) { (void)count; }

    // Information list below the entries (`contents`) and the comment list (`contentslistbox`).
    virtual void AddContentsLine(const QString& line) = 0;
    virtual void InsertContentsLine(int position, const QString& line) = 0;
    virtual void ClearContents() = 0;
    virtual int ContentsLineCount() const = 0;
    // Sets `contentslistbox` to the text's lines and appends them to `contents`.
    virtual void SetCommentText(const QString& text) = 0;

    virtual void SetColumn(int column, const QString& caption, int width) = 0;  // column 1..6
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetStatusPanel(int panel, const QString& text) = 0;  // panel 1..4
    virtual void ShowTotals(const QString& sizeText, const QString& ratioText) = 0;
    virtual void ShowSelectedCount() = 0;
    virtual void SetBusy(bool on) = 0;
    virtual void SetCommandsEnabled(bool on) = 0;
    virtual void SetDropAccepted(bool accepted) = 0;
    virtual void ProcessEvents() = 0;
    virtual void AddLastOutputLine(const QString& line) = 0;
    virtual int RowCount() const = 0;

    // The progress bar: shown with a maximum, moved, hidden. A host without one ignores them.
    virtual void ShowProgress(int maximum) { (void)maximum; }
    virtual void SetProgress(int position) { (void)position; }
    virtual void HideProgress() {}

    // SetCommandsEnabled(true), SetBusy(true), ShowSelectedCount, OperationConfirmed := false.
    virtual void StandardEnd() = 0;
};

// One lister per kind; it lists Session().ArchivePath into the host.
using ListerFunction = std::function<void(ListerHost& host)>;

}  // namespace pellora
