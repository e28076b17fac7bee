/*
 * Searches a multi-volume ACE archive for a named file by listing one volume after another through
 * the ACE library while the session's SearchMode is set. During the loop the list callbacks go to
 * a SearchAceHost, and a scope guard puts the previous host back afterwards. SearchModeGuard
 * clears SearchMode and CancelRequested on every exit. Volume names are stepped with
 * NextVolumeName: arch.ace, then arch.c00, arch.c01 and so on. If CancelRequested comes back set
 * from a listing, the volume it stopped on is opened; otherwise a not-found box is shown and the
 * earlier archive is reopened.
 */
#include "VolumeSearch.h"

#include <QFileInfo>

#include "AceCallbacks.h"
#include "AceHost.h"
#include "CabLister.h"
#include "UnAceV2.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// This is true for an empty name or one whose last character is not a digit. Such a name counts as
// the first volume of a set, for example arch.ace.
bool FirstVolume(const QString& volume) { return volume.isEmpty() || !volume.back().isDigit(); }

// What the ACE callbacks report while a volume is searched: boxes and log lines to the main
// window; nothing is listed.
class SearchAceHost : public AceHost {
public:
    explicit SearchAceHost(MainController& c) : c_(c) {}
    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override {
        return c_.Ui().ShowMessageBox(text, kind, 0, buttons);
    }
    bool AskPassword(QString&) override { return false; }  // names are read without a password
    void AddLastOutputLine(const QString& line) override { c_.AddLastOutputLine(line); }
    // Rows, contents lines, status text and progress are dropped. The search shows only boxes, log
    // lines and the caption.
    void AddListEntry(const AceListRow&) override {}
    void AddContentsLine(const QString&) override {}
    void SetCaption(const QString& caption) override { c_.SetCaption(caption); }
    void SetStatusText(const QString&) override {}
    void SetProgressMax(std::int64_t) override {}
    void SetProgressPosition(std::int64_t) override {}
    void ProcessEvents() override { c_.ProcessEvents(); }
    QString Text(const char* section, const char* key, const char* english) override {
        return Tr(section, key, english);
    }

private:
    MainController& c_;
};

// The ACE session values of a search, cleared again however the search ends.
struct SearchModeGuard {
    // Runs when menusearchClick returns by any path after the guard has been created.
    ~SearchModeGuard() {
        AceState().SearchMode = false;
        AceState().CancelRequested = false;
    }
};

}  // namespace

int VolumeSearch::VolumeNumber(const QString& volume) {
    // Any ending but a digit (".ace" in either case) is taken for the first volume.
    if (FirstVolume(volume)) return -1;
    int n = volume.back().digitValue();
    // Only the last two characters are read. For example, arch.c12 gives 2 + 10*1 = 12, and
    // arch.c7 gives 7 because 'c' is not a digit.
    if (volume.size() >= 2 && volume[volume.size() - 2].isDigit()) n += 10 * volume[volume.size() - 2].digitValue();
    return n;
}

QString VolumeSearch::NextVolumeName(const QString& volume, int m) {
    if (FirstVolume(volume)) {
        // The check dot > slash keeps a dot inside a folder name from being taken as the
        // extension. For example, /a.b/arch keeps its whole name as the stem and becomes
        // /a.b/arch.c00.
        const int dot = int(volume.lastIndexOf(QLatin1Char('.')));
        const int slash = int(volume.lastIndexOf(QLatin1Char('/')));
        const QString stem = dot > slash ? volume.left(dot) : volume;
        const QString extension = dot > slash ? volume.mid(dot + 1) : QString();
        // The volumes of a set written in capitals are named in capitals too.
        const bool upper = !extension.isEmpty() && extension == extension.toUpper();
        return stem + (upper ? QStringLiteral(".C00") : QStringLiteral(".c00"));
    }
    const QString digits = QString::number(m);
    // width is how many trailing characters m replaces. On arch.c00, m = 1 gives arch.c01; on
    // arch.c09, m = 10 gives arch.c10; on arch.c99, m = 100 gives arch.100. Above 999 only the
    // last three digits of m are kept.
    const int width = m < 10 ? 1 : m < 100 ? 2 : 3;
    return volume.left(volume.size() - width) + digits.right(width).rightJustified(width, QLatin1Char('0'));
}

void VolumeSearch::menusearchClick() {
    ArchiveSession& s = c_.Session();
    const bool cabinet = s.ArchiveKind == akCab;
    // A cabinet is searchable only when NextCabinetName names a cabinet other than the open file.
    // An empty name or one that refers to the open file means there is a single cabinet.
    if (cabinet && (NextCabinetName().isEmpty() || NextCabinetName() == QFileInfo(s.ArchivePath).fileName())) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "38", "Can not search in Cabinet file ! No multi-Volume archive") +
                         QStringLiteral(" !"));
        return;
    }
    // OperationConfirmed stays false from here on and is set true only right before each c_.Open()
    // at the end.
    c_.OperationConfirmed = false;
    QString name;
    // If no prompt is installed or Cancel is pressed, nothing has changed yet and the search
    // simply ends.
    if (!askFileName || !askFileName(name)) return;
    c_.OperationConfirmed = false;

    AceSessionState& ace = AceState();
    // The guard is declared before any return below, so the flags are cleared even when loading
    // the library fails.
    SearchModeGuard guard;
    ace.CancelRequested = false;
    // This is the archive that was open before the search, reopened when the file is not found.
    // The loop overwrites s.ArchivePath with each volume in turn.
    const QString kept = s.ArchivePath;
    QString startText;
    QString lastText;
    if (s.ArchiveKind == akAce) {
        SearchAceHost host(c_);
        AceHost* previous = CurrentAceHost();
        SetAceHost(&host);
        // Puts the previous ACE host back on every exit from this block, including the return
        // after a failed library load.
        struct Restore {
            AceHost* previous;
            ~Restore() { SetAceHost(previous); }
        } restore{previous};
        // If the library cannot be loaded, the search ends here without reopening anything.
        if (!EnsureAceLibrary(host, LibraryFolder.isEmpty() ? DefaultAceLibraryFolder() : LibraryFolder, c_.TempFolder))
            return;
        ace.SearchName = name.toUpper();
        ace.SearchVolume = s.ArchivePath;
        ace.SearchMode = true;
        // start is the number of the volume the search began on, which is -1 for the .ace volume.
        int n = VolumeNumber(ace.SearchVolume);
        const int start = n;
        int m = n + 1;
        // The loop stops at the first volume name that does not exist on disk, or when
        // CancelRequested is set. Each pass lists one volume with AceList.
        while (QFileInfo::exists(ace.SearchVolume) && !ace.CancelRequested) {
            s.ArchivePath = ace.SearchVolume;
            AceList(s.ArchivePath);
            c_.ProcessEvents();
            // CancelRequested is checked again after pumping events, before SearchVolume moves on.
            // This way SearchVolume still names the volume just listed, and that volume is the one
            // opened below.
            if (ace.CancelRequested) break;
            m = n + 1;
            ace.SearchVolume = NextVolumeName(ace.SearchVolume, m);
            n = m;
        }
        startText = QString::number(start);
        // m is one past the last volume that existed. For example, if arch.ace, .c00 and .c01
        // exist, start is -1, m ends at 2, and the box shows -1 to 1.
        lastText = QString::number(m - 1);
    }
    // Both flags are cleared here before Open rather than left to the guard, so Open already sees
    // them reset.
    if (ace.CancelRequested) {
        c_.OperationConfirmed = true;
        s.ArchivePath = ace.SearchVolume;
        ace.CancelRequested = false;
        ace.SearchMode = false;
        c_.Open();
        return;
    }
    ace.SearchMode = false;
    // For a cabinet the ACE block is skipped, so startText and lastText are both empty in this
    // box.
    c_.Ui().ShowInfo(Tr("Mainmessages", "39", "File not found in archives") + QStringLiteral("\r\n") + startText +
                     QStringLiteral("   -") + QStringLiteral("\r\n") + lastText);
    c_.OperationConfirmed = true;
    s.ArchivePath = kept;
    c_.Open();
}

}  // namespace pellora
