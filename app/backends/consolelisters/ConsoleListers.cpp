// The run common to the console listers and the hand-over of what their readers found.
#include "ConsoleListers.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>

#include "ConsoleCapture.h"
#include "ConsoleListings.h"
#include "ConsolePrograms.h"
#include "ListingText.h"
#include "SevenZipListingReader.h"
#include "SharedConsole.h"
#include "ConsoleHostReports.h"
#include "kinds/KindTable.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"
#include "wexeclib.h"

namespace pellora {
namespace {

std::function<ConsoleListerContext(ListerHost&)>& ContextProvider() {
    static std::function<ConsoleListerContext(ListerHost&)> provider;
    return provider;
}

void ClearOperationConfirmed(const ConsoleListerContext& ctx) {
    if (ctx.OperationConfirmed) *ctx.OperationConfirmed = false;
}

// Without the main window's runner a listing brings its own, reporting through the host; the
// host's log (emptied by Open) receives the run's output.
void ReportTo(SharedConsole& console, ListerHost& host, const ConsoleListerContext& ctx) {
    ReportToHost(console, host);
    console.sinks.lastOutput = [&host](const ConsoleLines& log) {
        for (qsizetype i = 0; i < log.size(); ++i) host.AddLastOutputLine(log.at(i));
    };
    console.sinks.showLastOutput = ctx.ShowLastOutputWindow;
}

// One listing run: the program, its capture and the captured lines.
class ListingRun {
public:
    ListingRun(ListerHost& host, const ConsoleListerContext& ctx) : m_host(host), m_ctx(ctx) {
        if (ctx.Console) {
            m_console = ctx.Console;
        } else {
            m_ownConsole = std::make_unique<SharedConsole>();
            ReportTo(*m_ownConsole, host, ctx);
            m_console = m_ownConsole.get();
        }
        m_capture = &m_console->Capture();
    }

    // Steps before and during the run; false when the program is missing or cannot be started
    // (reported). `observer`, when set, receives each captured line while the program runs.
    bool Run(TArchiveKind kind, std::function<void(QByteArrayView)> observer = {}) {
        const ArchiveSession& session = m_host.Session();
        bool found = false;
        const QString program = LocateKindProgram(kind, m_ctx.Program.ArchiverDir, m_ctx.SevenZipDir, &found);
        if (!found) {
            m_host.Ui().ShowInfo(program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") +
                                 QStringLiteral(" !"));
            return false;
        }
        ListCommandInput input;
        input.kind = kind;
        input.program = program;
        input.archivePath = session.ArchivePath;
        if (KindInfo(kind).listWithPassword) input.password = m_ctx.SessionPassword;
        input.skipEnvelopeTest = m_ctx.Program.SkipEnvelopeTest;
        const ListCommand command = BuildListCommand(input);

        m_host.SetDropAccepted(false);
        m_host.SetStatusPanel(1, Tr("Mainmessages", "02", "Read archive") + QStringLiteral(" ....."));
        m_host.SetCaption(QStringLiteral("Pellora v" PELLORA_VERSION_TEXT "  ") + session.ArchivePath);
        m_host.SetBusy(false);
        m_host.ProcessEvents();
        m_capture->ClearConsoleLine();
        m_capture->ClearRedirectLines();
        m_capture->OutputErrorSeen = false;

        const QStringList secrets = input.password.isEmpty() ? QStringList() : QStringList{input.password};
        {
            // The observer is this run's only: the window's console serves every other run too.
            struct ObserverForTheRun {
                ConsoleCapture& capture;
                ~ObserverForTheRun() { capture.LineObserver = nullptr; }
            } guard{*m_capture};
            m_capture->LineObserver = std::move(observer);
            m_started = m_console->Run(command.shownCommand, command.arguments, secrets, false, true);
        }
        if (!m_started) {
            // Found but not startable (not a program for this system): as if it were missing.
            m_host.Ui().ShowInfo(program + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") +
                                 QStringLiteral(" !"));
            m_host.SetBusy(true);
            m_host.SetDropAccepted(true);
            ClearOperationConfirmed(m_ctx);
            return false;
        }
        // The captured lines as the log holds them: after an error line the output handler has
        // already emptied `redirectlistbox`, and the rows are needed to tell names from messages.
        // The log's last line is the unterminated rest of the output. (A copy shares the text.)
        m_log = m_capture->LastOutput();
        return true;
    }

    // The captured lines, without the unterminated rest.
    qsizetype LineCount() const { return std::max<qsizetype>(0, m_log.size() - 1); }
    QByteArrayView LineUtf8(qsizetype i) const { return m_log.utf8At(i); }
    // The same as text, for the readers that take text.
    const QStringList& Lines() {
        if (m_lines.isEmpty() && LineCount() > 0) {
            m_lines.reserve(LineCount());
            for (qsizetype i = 0; i < LineCount(); ++i) m_lines << m_log.at(i);
        }
        return m_lines;
    }

    // An error word outside the entry rows: a file named "error.log" is no failure.
    bool ErrorSeen(const ConsoleListing& listing) const {
        if (!m_capture->OutputErrorSeen) return false;
        for (qsizetype i = 0; i < LineCount(); ++i) {
            if (i >= listing.entryFirst && i < listing.entryEnd) continue;
            const QByteArrayView line = LineUtf8(i);
            if (IsErrorLine(line) || line.contains("Damaged JAR-SECURED")) return true;
        }
        return false;
    }

    void ClearRedirectLines() { m_capture->ClearRedirectLines(); }

private:
    ListerHost& m_host;
    const ConsoleListerContext& m_ctx;
    std::unique_ptr<SharedConsole> m_ownConsole;
    SharedConsole* m_console = nullptr;
    ConsoleCapture* m_capture = nullptr;
    ConsoleLines m_log;
    QStringList m_lines;
    bool m_started = false;
};

// A failed run closes the archive.
void CloseAfterError(ListerHost& host, const ConsoleListerContext& ctx) {
    ClearOperationConfirmed(ctx);
    host.HideProgress();
    if (ctx.CloseArchive) ctx.CloseArchive();
    host.SetBusy(true);
}

// The state of an archive without entries: only Add, Close and the last output are offered.
void EndAsEmptyArchive(ListerHost& host, const ConsoleListerContext& ctx, ListingRun& run, bool dropAccepted) {
    host.HideProgress();
    host.SetCommandsEnabled(false);
    if (ctx.EnableEmptyArchiveCommands) ctx.EnableEmptyArchiveCommands();
    host.ShowSelectedCount();
    host.ShowTotals(QString(), QString());
    ClearOperationConfirmed(ctx);
    run.ClearRedirectLines();
    host.SetBusy(true);
    host.SetDropAccepted(dropAccepted);
}

void EndListing(ListerHost& host, const ConsoleListerContext& ctx, ListingRun& run, TArchiveKind kind) {
    run.ClearRedirectLines();
    host.HideProgress();
    host.ShowSelectedCount();
    host.SetCommandsEnabled(true);
    host.SetBusy(true);
    ClearOperationConfirmed(ctx);
    host.SetDropAccepted(KindAcceptsDrop(kind, host.Session().Flags.Locked));
}

// `rowAt(i)` gives row i of `count`: a reader that keeps its rows compact makes each row's
// texts only for the moment the list takes them.
template <typename RowAt>
void AddRows(ListerHost& host, std::size_t count, RowAt rowAt) {
    // The window stays responsive on long listings without being pumped per row; the progress
    // bar moves at each pump.
    host.ExpectRows(int(count));
    host.ShowProgress(int(count));
    QElapsedTimer sinceLastPump;
    sinceLastPump.start();
    for (std::size_t i = 0; i < count; ++i) {
        const ListedRow& r = rowAt(i);
        host.AddListEntry(r.name, r.dir, r.dateValue, r.ratio, r.dateText, r.attr, r.size);
        if ((i & 1023) == 1023 && sinceLastPump.elapsed() >= 30) {
            host.SetProgress(int(i + 1));
            host.ProcessEvents();
            sinceLastPump.restart();
        }
    }
    host.SetProgress(int(count));
}

void AddRows(ListerHost& host, const std::vector<ListedRow>& rows) {
    AddRows(host, rows.size(), [&rows](std::size_t i) -> const ListedRow& { return rows[i]; });
}

// Common ending of the Rkive, HKI and 7-Zip listers; `addRows` hands the rows to the list.
template <typename AddListingRows>
void FinishSimpleListing(ListerHost& host, const ConsoleListerContext& ctx, ListingRun& run,
                         const ConsoleListing& listing, TArchiveKind kind, AddListingRows addRows) {
    if (run.ErrorSeen(listing)) {
        CloseAfterError(host, ctx);
        return;
    }
    ArchiveSession& session = host.Session();
    session.ChapterCount = 1;
    session.ChapterText.clear();
    if (listing.encryptedHeaders) {
        // Not an empty archive: say why nothing is listed.
        session.Flags.PasswordProtected = true;
        session.Flags.EncryptedHeaders = true;
        host.AddContentsLine(Tr("Mainmessages", "51", "Archive flags") + QStringLiteral(" : ") +
                             ArchiveFlagsText(session.Flags));
    }
    if (!listing.markerFound) {
        EndAsEmptyArchive(host, ctx, run, KindAcceptsDrop(kind, session.Flags.Locked));
        return;
    }
    addRows();
    host.ShowTotals(listing.totalSize, listing.totalRatio);
    EndListing(host, ctx, run, kind);
}

template <typename Reader>
void ListSimple(ListerHost& host, const ConsoleListerContext& ctx, TArchiveKind kind, Reader read) {
    ListingRun run(host, ctx);
    if (!run.Run(kind)) return;
    const ConsoleListing listing = read(run.Lines());
    FinishSimpleListing(host, ctx, run, listing, kind, [&] { AddRows(host, listing.rows); });
}

void ApplyJarHeader(ListerHost& host, const JarListing& listing) {
    ArchiveSession& session = host.Session();
    host.SetColumn(6, Tr("Mainform", "49", "Chapter(s)"), 60);
    host.AddContentsLine(listing.chapterLine);
    session.ChapterText = listing.chapterLine;
    session.ChapterCount = listing.chapterCount;
    ArchiveFlags& f = session.Flags;
    const ArchiveFlags& g = listing.flags;
    f.PasswordProtected |= g.PasswordProtected;
    f.Locked |= g.Locked;
    f.AutoLocked |= g.AutoLocked;
    f.HasRecoveryRecords |= g.HasRecoveryRecords;
    f.Secured |= g.Secured;
    f.HiddenEntries |= g.HiddenEntries;
    f.EncryptedEntries |= g.EncryptedEntries;
}

}  // namespace

void ListJar(ListerHost& host, const ConsoleListerContext& ctx) {
    ListingRun run(host, ctx);
    if (!run.Run(akJar)) return;
    JarListOptions options;
    options.internationalEdition = ctx.Program.JarInternationalEdition;
    options.skipEnvelopeTest = ctx.Program.SkipEnvelopeTest;
    const JarListing listing = ReadJarListing(run.Lines(), options);
    if (run.ErrorSeen(listing)) {
        CloseAfterError(host, ctx);
        return;
    }
    if (!listing.markerFound) {
        EndAsEmptyArchive(host, ctx, run, true);
        return;
    }
    ApplyJarHeader(host, listing);
    if (listing.encryptedRefused) {
        CloseAfterError(host, ctx);
        host.Ui().ShowInfo(Tr("Mainmessages", "22", "You can not use this archive with the internationl version") +
                           QStringLiteral(" !"));
        return;
    }
    if (!listing.flagsLine.isEmpty()) host.AddContentsLine(listing.flagsLine);
    if (!listing.comment.isEmpty()) host.SetCommentText(listing.comment.join(u'\n'));
    if (listing.empty) {
        EndAsEmptyArchive(host, ctx, run, true);
        return;
    }
    AddRows(host, listing.rows);
    host.ShowTotals(listing.totalSize, listing.totalRatio);
    if (listing.hasEnvelope)
        host.AddContentsLine(QStringLiteral("Security Envelope signature : ") + listing.envelopeSignature);
    EndListing(host, ctx, run, akJar);
}

void ListRkive(ListerHost& host, const ConsoleListerContext& ctx) { ListSimple(host, ctx, akRkive, ReadRkiveListing); }

void ListHki(ListerHost& host, const ConsoleListerContext& ctx) { ListSimple(host, ctx, akHki, ReadHkiListing); }

// 7-Zip's rows are read as the output arrives, so that reading them overlaps 7za's own run.
void ListSevenZip(ListerHost& host, const ConsoleListerContext& ctx) {
    ListingRun run(host, ctx);
    SevenZipListingReader reader;
    if (!run.Run(akSevenZip, [&reader](QByteArrayView line) { reader.Line(line); })) return;
    if (reader.LinesRead() != run.LineCount()) {
        // The log is not the lines seen during the run (not expected): it is what counts.
        reader = SevenZipListingReader();
        for (qsizetype i = 0; i < run.LineCount(); ++i) reader.Line(run.LineUtf8(i));
    }
    FinishSimpleListing(host, ctx, run, reader.Summary(), akSevenZip, [&] {
        AddRows(host, reader.RowCount(), [&reader](std::size_t i) { return reader.RowAt(i); });
    });
}

ConsoleListerFunction ConsoleListerFor(TArchiveKind kind) {
    static const struct {
        TArchiveKind kind;
        ConsoleListerFunction list;
    } kListers[] = {{akJar, &ListJar}, {akRkive, &ListRkive}, {akHki, &ListHki}, {akSevenZip, &ListSevenZip}};
    for (const auto& lister : kListers)
        if (lister.kind == kind) return lister.list;
    return nullptr;
}

void SetConsoleListerContextProvider(std::function<ConsoleListerContext(ListerHost&)> provider) {
    ContextProvider() = std::move(provider);
}

void ListConsoleArchive(ListerHost& host) {
    const ConsoleListerFunction lister = ConsoleListerFor(host.Session().ArchiveKind);
    if (!lister) return;
    const ConsoleListerContext ctx = ContextProvider() ? ContextProvider()(host) : ConsoleListerContext{};
    lister(host, ctx);
}

}  // namespace pellora
