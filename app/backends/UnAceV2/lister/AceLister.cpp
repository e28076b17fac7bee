/*
 * Lists the session's archive through the ACE library by installing a ListerAceHost adapter as the
 * current callback host, running AceList, then restoring the previous host. The adapter forwards
 * listing rows, contents lines, captions and translated texts to the ListerHost, ignores status
 * and progress, and refuses password requests. After the call, the flags and totals that the
 * callbacks collected in the process-wide session state are copied into the archive session and
 * shown.
 */
#include "AceLister.h"

#include "AceCallbacks.h"
#include "UnAceV2.h"
#include "host/EntryText.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// Routes what the ACE callbacks report while listing to the lister host.
class ListerAceHost : public AceHost {
public:
    // Holds a reference only, so it must not outlive the ListerHost; ListAce keeps it on its own
    // stack.
    explicit ListerAceHost(ListerHost& host) : host_(host) {}

    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override {
        return host_.Ui().ShowMessageBox(text, kind, 0, buttons);
    }
    bool AskPassword(QString&) override { return false; }  // listing reads no entry data
    void AddLastOutputLine(const QString& line) override { host_.AddLastOutputLine(line); }
    // Only the low byte of the attributes reaches AttributeLetters, so 0x0120 is shown as 0x20;
    // the date goes in both as a number and as text.
    void AddListEntry(const AceListRow& row) override {
        // The folder in the list's one form: ACE stores "dir\", the list shows "dir/".
        host_.AddListEntry(row.name, EntryFolderText(row.folder), double(row.dosDateTime), row.ratioText,
                           DosDateTimeText(row.dosDateTime), AttributeLetters(std::uint8_t(row.attributes)),
                           row.sizeText);
    }
    void AddContentsLine(const QString& line) override { host_.AddContentsLine(line); }
    void SetCaption(const QString& caption) override { host_.SetCaption(caption); }
    // A listing shows no status or progress, so these reports are dropped.
    void SetStatusText(const QString&) override {}
    void SetProgressMax(std::int64_t) override {}
    void SetProgressPosition(std::int64_t) override {}
    void ProcessEvents() override { host_.ProcessEvents(); }
    QString Text(const char* section, const char* key, const char* english) override {
        return Tr(section, key, english);
    }

private:
    ListerHost& host_;
};

}  // namespace

void ListAce(ListerHost& host, const QString& libraryFolder, const QString& tempFolder) {
    ListerAceHost aceHost(host);
    // The previous host is restored on both exits, so a nested caller gets its own host back.
    AceHost* previous = CurrentAceHost();
    SetAceHost(&aceHost);
    if (!EnsureAceLibrary(aceHost, libraryFolder, tempFolder)) {
        SetAceHost(previous);
        return;  // the message has been shown; nothing is listed
    }
    ArchiveSession& session = host.Session();
    host.SetBusy(false);
    host.SetCaption(QLatin1String(kCaptionPrefix) + session.ArchivePath);
    // Lets the new caption show before the library call blocks.
    host.ProcessEvents();

    AceSessionState& state = AceState();
    // The state is process-wide, so flags and totals from an earlier archive would otherwise be
    // reported for this one.
    state.CancelRequested = false;
    state.Locked = state.HasRecoveryRecords = state.MultiVolume = state.PasswordProtected = false;
    state.TotalSize = state.TotalPacked = 0;
    const int result = AceList(session.ArchivePath);
    // Restored right after the call, so the stack-local adapter is no longer registered once
    // ListAce returns.
    SetAceHost(previous);

    // Flags and totals are copied even when listing failed; only a result of 0 adds the flags line
    // and shows totals.
    ArchiveFlags& flags = session.Flags;
    flags.Locked = state.Locked;
    flags.HasRecoveryRecords = state.HasRecoveryRecords;
    flags.MultiVolume = state.MultiVolume;
    flags.PasswordProtected = state.PasswordProtected;
    session.TotalSize = state.TotalSize;
    session.TotalPacked = state.TotalPacked;
    if (result == 0) {
        if (flags.Locked || flags.HasRecoveryRecords || flags.PasswordProtected || flags.MultiVolume) {
            host.InsertContentsLine(
                1, Tr("Mainmessages", "51", "Archive flags") + QStringLiteral(" : ") + ArchiveFlagsText(flags));
        }
        host.ShowTotals(QString::number(session.TotalSize), TotalRatioText(session));
    }
    // A locked archive refuses drops whatever the listing result.
    if (flags.Locked) host.SetDropAccepted(false);
    host.StandardEnd();
}

// An empty temp folder is passed to the library's initialisation.
void ListAce(ListerHost& host) { ListAce(host, DefaultAceLibraryFolder(), QString()); }

}  // namespace pellora
