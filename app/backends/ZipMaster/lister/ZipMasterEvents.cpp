/*
 * Turns the ZIP component's callbacks into host actions. Messages go to the last-output log, set
 * flags and may raise a box; progress events drive status panel 1 and a bar running from 1 to
 * 10001; CRC failures and name clashes become questions to the user. ZipEventState carries values
 * between calls: NewFile stores the StatusText that a later open-failure box shows,
 * TotalSize2Process resets the counters that ProgressUpdate adds to, and an "All" answer skips
 * every later overwrite question. ConnectZipMasterEvents captures host, state and bar by
 * reference, so they must outlive the bound handlers.
 */
#include "ZipMasterEvents.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "host/UserInterface.h"
#include "settings/languageunit.h"
#include "ZipDirectory.h"
#include "ZipNames.h"

namespace pellora {
namespace {

constexpr qint64 kPumpIntervalMs = 30;

// Uses the default locale's short date and time forms, two spaces apart.
QString ShortDateTime(const QDateTime& when) {
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QLocale::ShortFormat);
}

// "name   size Bytes  date  time"
QString FileDescription(const QString& name, std::int64_t size, const QDateTime& when) {
    // For example "a.txt   1024 Bytes  " followed by the short date and time.
    return name + QStringLiteral("   ") + QString::number(size) + QLatin1Char(' ') + Tr("Mainform", "52", "Bytes") +
           QStringLiteral("  ") + ShortDateTime(when);
}

// The date a value of 0 stands for when a file cannot be opened.
QDateTime ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

}  // namespace

// The log line, the ZipSetInvalid flag and the open-failure warning all happen before the early
// returns below. Those returns only hold back the final info box.
void ZipMasterMessage(ListerHost& host, ZipEventState& state, const TZipMaster& zip, int errCode,
                      const QString& message) {
    if (state.StartupFinished) host.AddLastOutputLine(message);
    // Nothing here clears the flag again once a matching message has set it.
    if (message == QLatin1String("This archive is not a valid Zip archive") ||
        message.contains(QLatin1String("This is the first file in a backup set")))
        state.ZipSetInvalid = true;
    // The box names the file from the last NewFile progress event, not from the message text.
    if (message.contains(QLatin1String("could not open for reading")) ||
        message.contains(QLatin1String("file size changed while zipping")))
        host.Ui().ShowMessageBox(
            Tr("Mainmessages", "92", "Could not open file") + QStringLiteral(" : ") + state.StatusText, mkWarning, 0,
            mbOK);
    // The user asked for the cancel: the log says so, no box.
    if (errCode == ZipErrCancelled) return;
    // Unattended is set by ListZip around its directory read, so errors during that read reach
    // only the log.
    if (errCode <= 0 || zip.Unattended || (errCode == 767 && message.contains(QLatin1Char('*')))) return;
    if (errCode == ZipErrZip64)
        host.Ui().ShowInfo(QStringLiteral("This is a Zip64 archive. Pellora currently not support Zip64"));
    else
        host.Ui().ShowInfo(QStringLiteral("Error Msg: ") + message + QStringLiteral("  -  Code: ") +
                           QString::number(errCode));
}

void ZipMasterProgress(ListerHost& host, ZipEventState& state, ZipProgressBar& bar, int progrType,
                       std::int64_t fileSize, const QString& fileName) {
    // Each event type updates its own part of the state. Unknown types change nothing but can
    // still pump events below.
    switch (progrType) {
        case NewFile:
            state.StatusText = EntryFileNamePart(fileName);
            host.SetStatusPanel(1, state.StatusText);
            break;
        case TotalSize2Process:
            // The bar runs from 1 to 10001, so a finished batch sits at 10001, not at the top of a
            // 0-based range.
            bar.SetMaximum(10001);
            bar.SetPosition(1);
            bar.SetVisible(true);
            state.ProgressTotal = fileSize;
            state.ProgressDone = 0;
            break;
        case ProgressUpdate:
            state.ProgressDone += fileSize;
            // With a total of 0 the bar stays where it is and only the done count grows. For
            // example, done 250 of 1000 gives round(2500) + 1 = 2501.
            if (state.ProgressTotal != 0) {
                // Computed in floating point so that large archives cannot overflow; the bar position
                // stays within 32 bits.
                const double position = std::round(static_cast<double>(state.ProgressDone) * 10000.0 /
                                                   static_cast<double>(state.ProgressTotal)) +
                                        1.0;
                bar.SetPosition(position >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(position));
            }
            break;
        case EndOfBatch:
            bar.SetVisible(false);
            break;
        default:
            break;
    }
    // Window messages are processed every few tens of milliseconds, not per call.
    if (!state.LastPump.isValid() || state.LastPump.elapsed() >= kPumpIntervalMs || progrType != ProgressUpdate) {
        // Runs on the first call, while LastPump is still invalid, and on every non-update event.
        // Update events pump at most once per 30 ms.
        host.ProcessEvents();
        state.LastPump.start();
    }
}

// Both log lines are written whether or not the user is asked.
void ZipMasterCRC32Error(ListerHost& host, const TZipMaster& zip, const QString& forFile, bool& doExtract) {
    host.AddLastOutputLine(forFile + QStringLiteral("  ") + Tr("Mainmessages", "07", "CRC-Error"));
    host.AddLastOutputLine(zip.ZipFileName() + QStringLiteral(" !"));
    // When only testing, no question is asked: the error is shown and the entry is not extracted.
    if (zip.ExtrOptions & ExtrTest) {
        host.Ui().ShowInfo(forFile + QStringLiteral("  ") + QStringLiteral("CRC-Error") + QStringLiteral(" !"));
        doExtract = false;
        return;
    }
    CrcErrorQuery query;
    query.question = forFile + QStringLiteral("  ") + Tr("Mainmessages", "31", "has CRC error ! Extract this file") +
                     QStringLiteral(" ?");
    query.file = forFile;
    host.Ui().Answer(query);
    // The answer from the UI decides whether extraction goes on.
    doExtract = query.extract;
}

// An earlier "All" answer settles every later clash without building a question.
void ZipMasterExtractOverwrite(ListerHost& host, ZipEventState& state, const TZipMaster& zip, const QString& forFile,
                               int dirIndex, bool& doOverwrite) {
    if (state.OverwriteAll) {
        doOverwrite = true;
        return;
    }
    QString question;
    try {
        // A bad index is thrown into the catch below. It shows the info box and leaves doOverwrite
        // as the component passed it.
        if (dirIndex < 0 || dirIndex >= zip.Count()) throw std::out_of_range("entry index");
        const QFileInfo existing(forFile);
        // A missing or unreadable file is described with size 0 and ZeroDate.
        const bool readable = existing.exists() && existing.isReadable();
        const QString existingText = FileDescription(QDir::cleanPath(forFile), readable ? existing.size() : 0,
                                                     readable ? existing.lastModified() : ZeroDate());
        const TZipDirEntry& entry = zip.DirEntry(dirIndex);
        const std::int64_t when = DosDateTimeToUnix(entry.DosDateTime);
        const QString newText =
            FileDescription(zip.EntryName(dirIndex), static_cast<std::int64_t>(entry.UncompressedSize),
                            when > 0 ? QDateTime::fromSecsSinceEpoch(when) : ZeroDate());
        question = QLatin1Char('"') + existingText + QLatin1Char('"') + QStringLiteral("  ") +
                   Tr("Mainmessages", "49", "already exists") + QStringLiteral(" !") + QStringLiteral("\r\n\r\n") +
                   Tr("Mainmessages", "50", "Overwrite with") + QLatin1Char(':') + QStringLiteral("\r\n") +
                   QLatin1Char('"') + newText + QLatin1Char('"') + QStringLiteral(" ?");
    } catch (...) {
        host.Ui().ShowInfo(QStringLiteral("Exception #000001 - Contact the Author"));
        return;  // the component's own choice stands
    }
    OverwriteQuery query;
    query.question = question;
    query.existing = forFile;
    host.Ui().Answer(query);
    // Any answer except No overwrites. All also sets OverwriteAll for the rest of the extraction.
    doOverwrite = query.answer != OverwriteQuery::No;
    if (query.answer == OverwriteQuery::All) state.OverwriteAll = true;
}

void ConnectZipMasterEvents(TZipMaster& zip, ListerHost& host, ZipEventState& state, ZipProgressBar& bar) {
    zip.OnMessage = [&host, &state](TZipMaster& sender, int code, const QString& text) {
        ZipMasterMessage(host, state, sender, code, text);
    };
    zip.OnProgress = [&host, &state, &bar](TZipMaster&, int type, std::int64_t size, const QString& name) {
        ZipMasterProgress(host, state, bar, type, size, name);
    };
    zip.OnCRC32Error = [&host](TZipMaster& sender, const QString& forFile, bool& doExtract) {
        ZipMasterCRC32Error(host, sender, forFile, doExtract);
    };
    zip.OnExtractOverwrite = [&host, &state](TZipMaster& sender, const QString& forFile, int index, bool& doOverwrite) {
        ZipMasterExtractOverwrite(host, state, sender, forFile, index, doOverwrite);
    };
}

// Two lines, the UnZip library's version and then the Zip library's.
QString ZipDllVersionText() {
    return QStringLiteral("UnZip Dll version: ") + QString::number(TZipMaster::UnzVer()) + QLatin1Char('\n') +
           QStringLiteral("     Zip Dll version: ") + QString::number(TZipMaster::ZipVer());
}

void menuzipdllversionClick(ListerHost& host) { host.Ui().ShowInfo(ZipDllVersionText()); }

}  // namespace pellora
