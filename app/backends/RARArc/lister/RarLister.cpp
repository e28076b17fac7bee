/*
 * Turns the events of one RAR list run into the lister host's rows, contents lines, flags and
 * totals. ListRar copies the TRAR's five list-related handlers and points the file, comment and
 * archive handlers at the functions here. It supplies error and password handlers only where none
 * are set, runs List, and afterwards restores all five. The per-event handlers add to the
 * session's flags and totals, which ListRar then turns into the flags line and the totals shown. A
 * file-scope Pump limits event processing to once per 30 ms across headers and is reset before
 * each run.
 */
#include "RarLister.h"

#include <cmath>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "RarNameText.h"
#include "host/EntryText.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

constexpr unsigned kHostUnix = 3;
constexpr unsigned kDosReadOnly = 0x01;
constexpr unsigned kDosDirectory = 0x10;
constexpr unsigned kUnixOwnerWrite = 0200;
constexpr unsigned kUnixTypeMask = 0170000;
constexpr unsigned kUnixDirectory = 0040000;
constexpr int kPumpMilliseconds = 30;

QString Caption(const QString& path) { return QStringLiteral("Pellora v1.94  ") + path; }

// Attribute byte of an entry: archives made on Unix store a file mode, which is read as
// read-only (no owner write permission) and folder; the others store DOS attributes.
std::uint8_t DosAttributes(const RARHeaderDataEx& h) {
    if (h.HostOS != kHostUnix) return static_cast<std::uint8_t>(h.FileAttr);
    unsigned attr = 0;
    // Example: Unix mode 0100444 lacks the 0200 bit, so the entry is read-only. Mode 0040755 has
    // type bits 0040000, so it gets the folder bit, and it is not read-only.
    if (!(h.FileAttr & kUnixOwnerWrite)) attr |= kDosReadOnly;
    if ((h.FileAttr & kUnixTypeMask) == kUnixDirectory) attr |= kDosDirectory;
    return static_cast<std::uint8_t>(attr);
}

bool IsFolder(const RARHeaderDataEx& h) { return (h.Flags & RHDF_DIRECTORY) || (DosAttributes(h) & kDosDirectory); }

// Keeps the window responsive without pumping it for every header.
class Pump {
public:
    void Tick(ListerHost& host) {
        if (!timer_.isValid() || timer_.elapsed() >= kPumpMilliseconds) {
            host.ProcessEvents();
            timer_.start();
        }
    }
    void Reset() { timer_.invalidate(); }

private:
    QElapsedTimer timer_;
};

Pump listPump;

}  // namespace

void RARListFile(ListerHost& host, const RARHeaderDataEx& h) {
    // Folders make no rows. Empty files do: an empty file missing from the list would look lost.
    if (IsFolder(h)) return;
    ArchiveSession& session = host.Session();

    const QString fullName = RarNameText(h.FileName, sizeof h.FileName);
    // cut is the last slash or backslash, or -1 when neither occurs; mid(cut + 1) then yields the
    // whole name and the folder stays empty.
    const qsizetype cut = std::max(fullName.lastIndexOf(QLatin1Char('/')), fullName.lastIndexOf(QLatin1Char('\\')));
    const QString name = fullName.mid(cut + 1);
    // The list's one folder form (RAR made on Windows stores "dir\"); extraction matches either.
    const QString folder = cut >= 0 ? EntryFolderText(QStringView(fullName).left(cut + 1)) : QString();

    // Each 64-bit size joins the high and low 32-bit halves; for example, high 1 and low 0 give
    // 4294967296.
    const std::int64_t unpacked =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(h.UnpSizeHigh) << 32) | h.UnpSize);
    const std::int64_t packed =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(h.PackSizeHigh) << 32) | h.PackSize);

    const QString dateText = DosDateTimeText(h.FileTime);
    // An empty date text marks an unreadable time field. The entry is then reported in the output
    // instead of listed, but it still counts toward the flags and totals below.
    if (dateText.isEmpty()) {
        host.AddLastOutputLine(QStringLiteral("Error in File : ") + name);
    } else {
        // An empty file packs to a few bytes; a ratio against nothing would be meaningless.
        const qint64 percent = unpacked > 0 ? std::llround(double(packed) / double(unpacked) * 100.0) : 0;
        host.AddListEntry(name, folder, double(h.FileTime), QString::number(percent) + QLatin1Char('%'), dateText,
                          AttributeLetters(DosAttributes(h)), QString::number(unpacked));
    }

    // A split-after entry continues in the next volume, so the session counts as multi-volume even
    // when the archive flags did not say so.
    if (h.Flags & RHDF_SPLITAFTER) session.Flags.MultiVolume = true;
    if (h.Flags & RHDF_ENCRYPTED) session.Flags.PasswordProtected = true;
    session.TotalSize += unpacked;
    session.TotalPacked += packed;
    listPump.Tick(host);
}

void RARListarchive(ListerHost& host, const RAROpenArchiveDataEx& archive) {
    ArchiveFlags& flags = host.Session().Flags;
    if (archive.Flags & ROADF_VOLUME) flags.MultiVolume = true;
    if (archive.Flags & ROADF_LOCK) flags.Locked = true;
    if (archive.Flags & ROADF_SOLID) flags.Solid = true;
    if (archive.Flags & ROADF_RECOVERY) flags.HasRecoveryRecords = true;
    if (archive.Flags & ROADF_ENCHEADERS) flags.EncryptedHeaders = true;
}

void RARComment(ListerHost& host, const TComment& comment) {
    // Caps the read at 65535 bytes, one less than the buffer; RarNameText still stops at the first
    // zero byte.
    const std::size_t size = std::min<std::size_t>(comment.CmtSize, 65535);
    const QString text = RarNameText(comment.CmtBuf, size);
    host.ClearContents();
    if (host.Session().ArchivePath.endsWith(QStringLiteral(".EXE"), Qt::CaseInsensitive))
        host.AddContentsLine(QStringLiteral("Rar SFX archive"));
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The split accepts all three line-end forms. A comment that ends with a line break would
    // leave one empty last item, and that item is dropped.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (const QString& line : lines) host.AddContentsLine(line);
}

QString EncryptedHeadersMessage(int code, bool passwordGiven, bool ownLibrary) {
    const QString lead = QStringLiteral("The names in this archive are encrypted");
    // When no password was given, every code except end-of-archive is treated as the
    // missing-password case.
    if (code == ERAR_MISSING_PASSWORD || (!passwordGiven && code != ERAR_END_ARCHIVE))
        return lead + QStringLiteral(": it cannot be listed without its password.");
    if (code == ERAR_UNKNOWN_FORMAT) {
        if (ownLibrary)
            return lead + QStringLiteral(
                              ", and Pellora's own RAR library cannot decrypt them. The RAR makers' "
                              "library (libunrar.so) can; installing it adds them.");
        return lead + QStringLiteral(", and the RAR library in use cannot decrypt them.");
    }
    // A wrong key yields headers that fail their check, or the library says so itself.
    if (code == ERAR_BAD_PASSWORD || code == ERAR_BAD_DATA)
        return lead + QStringLiteral(" and the password is wrong: nothing can be listed.");
    return {};
}

void ListRar(ListerHost& host, TRAR& rar, const RarListPassword& password) {
    ArchiveSession& session = host.Session();
    host.SetBusy(false);

    // The owner's handlers are copied so they can be put back after List. The handlers set below
    // capture host, password and passwordGiven by reference, and these stay valid only for this
    // call.
    const TRAR::TListFileProc savedListFile = rar.OnListFile;
    const TRAR::TCommentProc savedComment = rar.OnComment;
    const TRAR::TListArchiveProc savedListarchive = rar.OnListarchive;
    const TRAR::TErrorProc savedError = rar.OnError;
    const TRAR::TReqPassword savedPassword = rar.OnReqPassword;
    rar.OnListFile = [&host](TRAR&, const RARHeaderDataEx& h) { RARListFile(host, h); };
    rar.OnComment = [&host](TRAR&, const TComment& c) { RARComment(host, c); };
    rar.OnListarchive = [&host](TRAR&, const RAROpenArchiveDataEx& a) { RARListarchive(host, a); };
    // Encrypted names: the password comes before the first header is read (the adapter asks
    // only then); what the user answers goes to the library as it is.
    bool passwordGiven = false;
    if (!rar.OnReqPassword) {
        rar.OnReqPassword = [&password, &passwordGiven](TRAR&, const RARHeaderDataEx&, QString& answer) {
            // A password counts as given only when an ask function exists, returns true and leaves
            // a non-empty answer; otherwise the library gets an empty password.
            passwordGiven = password.ask && password.ask(answer) && !answer.isEmpty();
            if (!passwordGiven) answer.clear();
        };
    }
    if (!rar.OnError) {
        rar.OnError = [&host, &session, &password, &passwordGiven](TRAR& sender, int code) {
            QString message;
            // The encrypted-names message applies when the archive header said the names are
            // encrypted, or when the code itself is a missing password.
            if (session.Flags.EncryptedHeaders || code == ERAR_MISSING_PASSWORD)
                message = EncryptedHeadersMessage(code, passwordGiven, sender.UsingOwnLibrary());
            // A password that was given and then turned down is forgotten. The one exception is
            // the library being unable to decrypt at all.
            const bool refused = !message.isEmpty() && passwordGiven && code != ERAR_UNKNOWN_FORMAT;
            if (refused && password.forget) password.forget();
            if (message.isEmpty()) message = sender.ErrorMessage(code);
            host.AddLastOutputLine(message);
            host.AddLastOutputLine(sender.ArchiveName);
            host.Ui().ShowMessageBox(message, mkError, 0, mbOK);
        };
    }
    listPump.Reset();
    rar.ArchiveName = session.ArchivePath;
    rar.List();
    rar.OnListFile = savedListFile;
    rar.OnComment = savedComment;
    rar.OnListarchive = savedListarchive;
    rar.OnError = savedError;
    rar.OnReqPassword = savedPassword;

    const ArchiveFlags& f = session.Flags;
    // The flags line is inserted at index 0, above the comment lines added during the run.
    if (f.Locked || f.HasRecoveryRecords || f.PasswordProtected || f.MultiVolume || f.Solid || f.EncryptedHeaders)
        host.InsertContentsLine(
            0, Tr("Mainmessages", "51", "Archive flags") + QStringLiteral(" : ") + ArchiveFlagsText(f));

    host.SetCaption(Caption(session.ArchivePath));
    host.ShowTotals(QString::number(session.TotalSize), TotalRatioText(session));
    host.SetDropAccepted(false);
    host.StandardEnd();
}

}  // namespace pellora
