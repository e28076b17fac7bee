#include "ZipLister.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <memory>
#include <string>

#include "host/EntryText.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"
#include "ZipNames.h"

namespace pellora {
namespace {

constexpr qint64 kPumpIntervalMs = 30;
// The listing's progress bar: the first half while the directory is read, the second while
// its rows are added.
constexpr int kProgressScale = 1000;
constexpr int kReadShare = kProgressScale / 2;

QString CaptionFor(const QString& path) {
    return QStringLiteral("Pellora v") + QStringLiteral(PELLORA_VERSION_TEXT) + QStringLiteral("  ") + path;
}

// Date text of the archive file itself, for entries whose own date is not a valid date.
QString FileDateText(const QString& path) {
    const QDateTime when = QFileInfo(path).lastModified();
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QLocale::ShortFormat);
}

QString RatioText(std::uint64_t packed, std::uint64_t size) {
    const auto signedSize = static_cast<std::int64_t>(size);
    if (signedSize <= 0) return QStringLiteral("0% ");
    return QString::number(std::llround(static_cast<double>(packed) / static_cast<double>(size) * 100.0)) +
           QStringLiteral("% ");
}

// Position after the last slash or backslash of a stored name; 0 when there is none.
std::size_t FileNameStart(std::string_view raw) {
    const std::size_t cut = raw.find_last_of("/\\");
    return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

void ZipMasterDirUpdate(ListerHost& host, TZipMaster& zip, const ZipListHooks& hooks) {
    ZipMasterDirUpdate(host, zip, hooks, false);
}

void ZipMasterDirUpdate(ListerHost& host, TZipMaster& zip, const ZipListHooks& hooks, bool showProgress) {
    host.SetBusy(false);
    ArchiveSession& session = host.Session();
    session.EntrySequence = 0;
    const bool batch = zip.Tag == 1;
    if (batch && hooks.BeginBatch) hooks.BeginBatch();
    if (hooks.ClearList) hooks.ClearList();
    // The list is rebuilt from nothing, so are its totals (a rebuild after delete must not add up).
    session.TotalSize = 0;
    session.TotalPacked = 0;

    if (zip.Count() > 0) {
        host.SetColumn(4, Tr("Mainform", "50", "Prot."), 0);
        host.SetCaption(CaptionFor(zip.ZipFileName()));
        const QString yes = Tr("Mainform", "61", "Yes");
        int encrypted = 0;
        // Neighbouring entries mostly share folder and date: reuse the texts (shared QStrings).
        std::string lastFolder;
        QString lastFolderText;
        std::uint32_t lastDos = 0;
        QString lastDateText;
        bool haveDate = false;
        QString fileDate;
        QElapsedTimer pump;
        pump.start();
        host.ExpectRows(zip.Count());
        for (int i = 0; i < zip.Count(); ++i) {
            const std::string_view raw = zip.RawEntryName(i);
            const std::size_t nameStart = FileNameStart(raw);
            if (nameStart == raw.size()) continue;  // a folder entry
            const TZipDirEntry& e = zip.DirEntry(i);
            const bool utf8 = e.Utf8Name() || IsValidUtf8(raw);
            const std::string_view folderBytes = raw.substr(0, nameStart);
            if (i == 0 || folderBytes != lastFolder) {
                lastFolder.assign(folderBytes);
                // The list's one folder form; the ZIP component reads a backslash as a separator too.
                lastFolderText = EntryFolderText(DecodeZipText(folderBytes, utf8));
            }
            const QString name = DecodeZipText(raw.substr(nameStart), utf8);
            if (!haveDate || e.DosDateTime != lastDos) {
                lastDos = e.DosDateTime;
                lastDateText = DosDateTimeText(e.DosDateTime);
                if (lastDateText.isEmpty()) {
                    if (fileDate.isEmpty()) fileDate = FileDateText(zip.ZipFileName());
                    lastDateText = fileDate;
                }
                haveDate = true;
            }
            QString protection;
            if (e.Encrypted()) {
                ++encrypted;
                protection = yes;
            }
            host.AddListEntry(name, lastFolderText, static_cast<double>(static_cast<std::int32_t>(e.DosDateTime)),
                              RatioText(e.CompressedSize, e.UncompressedSize), lastDateText, protection,
                              QString::number(e.UncompressedSize));
            if (pump.elapsed() >= kPumpIntervalMs) {
                if (showProgress)
                    host.SetProgress(kReadShare + int(std::int64_t(i) * (kProgressScale - kReadShare) / zip.Count()));
                host.ProcessEvents();
                pump.restart();
            }
            session.TotalSize += static_cast<std::int64_t>(e.UncompressedSize);
            session.TotalPacked += static_cast<std::int64_t>(e.CompressedSize);
        }
        host.ClearContents();
        if (QFileInfo(zip.ZipFileName()).suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0)
            host.AddContentsLine(QStringLiteral("Zip SFX archive"));
        if (encrypted > 0) {
            host.AddContentsLine(QString::number(encrypted) + QLatin1Char(' ') +
                                 Tr("Mainmessages", "53", "files are password protected"));
            session.Flags.EncryptedEntries = true;
        } else {
            session.Flags.EncryptedEntries = false;
        }
        host.SetCommentText(zip.ZipComment());
        host.ShowTotals(QString::number(session.TotalSize), TotalRatioText(session));
    }

    if (batch) {
        zip.Tag = 0;
        if (hooks.EndBatch) hooks.EndBatch();
    }
    if (zip.Count() > 0 || zip.ErrCode() == 0) host.SetCommandsEnabled(true);
    host.SetBusy(true);
}

void ListZip(ListerHost& host, TZipMaster& zip, const ZipListHooks& hooks) {
    host.ProcessEvents();
    // Progress belongs to this listing only; later rebuilds of the list run under an operation.
    auto listing = std::make_shared<bool>(true);
    zip.OnDirUpdate = [&host, hooks, listing](TZipMaster& sender) {
        ZipMasterDirUpdate(host, sender, hooks, *listing);
    };
    zip.OnDirReadProgress = [&host](TZipMaster&, std::uint64_t done, std::uint64_t total) {
        if (total == 0) return;
        host.SetProgress(int(double(done) / double(total) * kReadShare));
        host.ProcessEvents();
    };
    host.ShowProgress(kProgressScale);
    {
        // Also when the read throws: a later reload must not drive this listing's bar.
        struct EndListing {
            TZipMaster& zip;
            std::shared_ptr<bool> listing;
            ~EndListing() {
                zip.OnDirReadProgress = nullptr;
                *listing = false;
            }
        } end{zip, listing};
        zip.Unattended = true;
        zip.SetZipFileName(host.Session().ArchivePath);
        zip.Unattended = false;
    }
    host.HideProgress();
    host.SetDropAccepted(true);
    // The standard end, except that a failed read keeps the commands as the update left them.
    if (zip.Count() > 0 || zip.ErrCode() == 0) {
        host.StandardEnd();
        return;
    }
    host.ShowSelectedCount();
    // Nothing to list: say why here, not only in the last-output log.
    host.Ui().ShowMessageBox(
        zip.ErrMessage().isEmpty() ? QStringLiteral("This archive is not a valid Zip archive") : zip.ErrMessage(),
        mkError, 0, mbOK);
}

}  // namespace pellora
