/*
 * Answers the callbacks of the ACE unpacking library and shows their results through one
 * process-wide AceHost set by SetAceHost. Four entry points take the library's callback records.
 * AceInfoCallback accepts everything, and AceErrorCallback maps errors to a message and an answer
 * through a table. AceRequestCallback handles volume changes and the overwrite and password
 * questions, while AceStateCallback routes archive start, file start, progress and CRC results.
 * Shared counters and flags live in the single AceSessionState returned by AceState, which also
 * lets a search hit cancel the run from a later callback. Every use of the global host is skipped
 * while it is null.
 */
#include "AceCallbacks.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <cmath>

#include "UnAceV2.h"
#include "host/UserInterface.h"

namespace pellora {
namespace {

// Host for all callbacks. It is null until SetAceHost is called, and until then each helper below
// does nothing or returns a fallback.
AceHost* g_host = nullptr;

constexpr int kAnyCode = -1;

// Error callback: structure type and code -> text and answer. kAnyCode rows end a type.
struct ErrorRow {
    uint32_t structure;
    int code;
    const char* text;
    int answer;
};

// Rows are searched top to bottom, and the first row with the record's structure type and either
// its exact code or kAnyCode wins. Each type's specific codes must therefore come before its
// kAnyCode row. Example: archive code 556 matches its own row, while 557 falls through to that
// type's unknown row with answer 2.
const ErrorRow kErrorTable[] = {
    {ACE_CALLBACK_TYPE_GLOBAL, 512, "Error: Not enough memory", 0},
    {ACE_CALLBACK_TYPE_GLOBAL, 518, "Error: Could not detect available space on network drive", 0},
    {ACE_CALLBACK_TYPE_GLOBAL, kAnyCode, "Error: Unknown", 2},
    {ACE_CALLBACK_TYPE_ARCHIVE, 546, "AV of archive invalid", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 550, "Could not open archive for reading", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 552, "Could not read form archive", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 556, "This archive is broken", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 558, "No files specified", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 559, "This archive is not an ACE archive", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, 561, "This Dll version is not able to handle the archive", 0},
    {ACE_CALLBACK_TYPE_ARCHIVE, kAnyCode, "Unknown Error", 2},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 576, "Could not extract name used by directory", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 580, "Error writing", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 582, "Error opening for writing", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 586, "Compression method not known to this Dll version", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 587, "Not enough space to extract", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, 588, "Creation of failed (write-protection?)", 0},
    {ACE_CALLBACK_TYPE_ARCHIVEDFILE, kAnyCode, "Unknown Error", 2},
    {ACE_CALLBACK_TYPE_REALFILE, kAnyCode, "unknown", 2},
    {ACE_CALLBACK_TYPE_SPACE, kAnyCode, "unknown", 2},
    {ACE_CALLBACK_TYPE_SFXFILE, kAnyCode, "unknown", 2},
};

// A null library string becomes an empty text.
QString FromLibrary(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Without a host no box is shown and -1 stands in for the answer. At the CRC prompt -1 is not 0,
// so it stops the run.
int Box(const QString& text, int kind, unsigned buttons) {
    return g_host ? g_host->ShowMessageBox(text, kind, buttons) : -1;
}

// Without a host the English fallback text is used.
QString Tx(const char* section, const char* key, const char* english) {
    return g_host ? g_host->Text(section, key, english) : QString::fromUtf8(english);
}

void Log(const QString& line) {
    if (g_host) g_host->AddLastOutputLine(line);
}

void ProcessEvents() {
    if (g_host) g_host->ProcessEvents();
}

// Stored names use backslashes; on Linux a slash separates folders too.
int LastSeparator(const QString& name) {
    return std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
}

QString RatioText(uint64_t packed, uint64_t size) {
    // The size is floored at 1 so an empty file cannot divide by zero. Example: 300 packed of 1200
    // gives 25%, and 10 packed of 0 gives 1000%.
    double ratio = double(packed) / double(std::max<uint64_t>(size, 1)) * 100.0;
    return QString::number(std::llround(ratio)) + QLatin1Char('%');
}

// Name, size and date of a file on disk, for the overwrite question.
QString FileDescription(const QString& path) {
    QFileInfo info(path);
    // A file that cannot be opened for reading is described with size 0 and the start of the epoch
    // as its time.
    const bool readable = QFile(path).open(QIODevice::ReadOnly);
    const qint64 size = readable ? info.size() : 0;
    QDateTime when = readable ? info.lastModified() : QDateTime::fromMSecsSinceEpoch(0);
    QLocale locale;
    return path + QStringLiteral("   ") + QString::number(size) + QLatin1Char(' ') + Tx("Mainform", "52", "Bytes") +
           QStringLiteral("  ") + locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QLocale::ShortFormat);
}

// Handles the start of each archived file by operation. Listing adds a row, or in search mode
// cancels at the first name match. Testing and extracting set the status text and the progress
// range. Analysing skips the file and ends the pass once AceFilesLeft reaches zero.
int StartFile(const tACECallbackArchivedFileStruc& r) {
    AceSessionState& s = AceState();
    const tACEFileDataStruc& f = *r.FileData;
    const QString name = FromLibrary(f.SourceFileName);
    switch (r.Operation) {
        case ACE_CALLBACK_OPERATION_LIST: {
            if (f.Attributes & 0x10) return ACE_CALLBACK_RETURN_OK;  // folders get no row
            const int sep = LastSeparator(name);
            const QString filePart = name.mid(sep + 1);
            // A search compares the upper-cased name part with SearchName as it stands. A match
            // sets CancelRequested so the next state callback cancels too, and the guard keeps a
            // second box from appearing.
            if (s.SearchMode) {
                if (filePart.toUpper() == s.SearchName && !s.CancelRequested) {
                    Box(Tx("Mainmessages", "36", "File found in archive") + QLatin1Char(' ') + s.SearchVolume,
                        mkInformation, mbOK);
                    s.CancelRequested = true;
                    return ACE_CALLBACK_RETURN_CANCEL;
                }
                return ACE_CALLBACK_RETURN_OK;
            }
            AceListRow row;
            row.name = filePart;
            // The folder keeps its trailing separator; with no separator, sep is -1 and the folder
            // is empty.
            row.folder = name.left(sep + 1);
            row.dosDateTime = f.Time;
            row.attributes = f.Attributes;
            row.sizeText = QString::number(f.Size);
            row.ratioText = RatioText(f.CompressedSize, f.Size);
            if (g_host) g_host->AddListEntry(row);
            if (f.Flags & ACE_FILE_FLAG_PASSWORD) s.PasswordProtected = true;
            // Totals cover every listed file; folders returned earlier add nothing.
            s.TotalSize += std::int64_t(f.Size);
            s.TotalPacked += std::int64_t(f.CompressedSize);
            return ACE_CALLBACK_RETURN_OK;
        }
        case ACE_CALLBACK_OPERATION_TEST:
            if (g_host) {
                g_host->SetStatusText(name);
                g_host->SetProgressMax(std::int64_t(f.Size));
            }
            Log(QStringLiteral("Testing  ") + name);
            return ACE_CALLBACK_RETURN_OK;
        case ACE_CALLBACK_OPERATION_ANALYZE:
            if (g_host) {
                g_host->SetStatusText(Tx("Mainmessages", "45", "Skip") + QLatin1Char(' ') + name);
                g_host->SetProgressMax(std::int64_t(f.Size));
            }
            ProcessEvents();
            // All selected files are out: stop passing over the rest of the archive.
            return s.AceFilesLeft == 0 ? ACE_CALLBACK_RETURN_CANCEL : ACE_CALLBACK_RETURN_OK;
        case ACE_CALLBACK_OPERATION_EXTRACT:
            if (g_host) {
                g_host->SetStatusText(name);
                g_host->SetProgressMax(std::int64_t(f.Size));
            }
            Log(Tx("Mainmessages", "65", "Extracting") + QLatin1Char(' ') + name);
            ProcessEvents();
            --s.AceFilesLeft;  // from -1 ("all") it only goes further down
            return ACE_CALLBACK_RETURN_OK;
        default:
            return ACE_CALLBACK_RETURN_OK;
    }
}

// Only the archive-start state of a list run is used. It records the locked, recovery and
// multi-volume flags, then writes the AV line and any comment to the contents, split on all three
// line-end forms.
int StartArchive(const tACECallbackArchiveStruc& r) {
    AceSessionState& s = AceState();
    if (r.Code != ACE_CALLBACK_STATE_STARTARCHIVE || r.Operation != ACE_CALLBACK_OPERATION_LIST)
        return ACE_CALLBACK_RETURN_OK;
    const uint32_t flags = r.ArchiveData->Flags;
    if (flags & ACE_ARCHIVE_FLAG_LOCKED) s.Locked = true;
    if (flags & ACE_ARCHIVE_FLAG_RECOVERYREC) s.HasRecoveryRecords = true;
    if (flags & ACE_ARCHIVE_FLAG_MULTIVOLUME) s.MultiVolume = true;
    if (!g_host) return ACE_CALLBACK_RETURN_OK;
    g_host->AddContentsLine(Tx("Mainmessages", "52", "Archive AV signature") + QStringLiteral(" : ") +
                            FromLibrary(r.ArchiveData->AV));
    if (flags & ACE_ARCHIVE_FLAG_COMMENT) {
        // A comment flag with no comment buffer still writes one empty line.
        const char* comment = r.GlobalData && r.GlobalData->CommentBuf ? r.GlobalData->CommentBuf : "";
        QString text = QString::fromUtf8(comment);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& line : text.split(QLatin1Char('\n'))) g_host->AddContentsLine(line);
    }
    return ACE_CALLBACK_RETURN_OK;
}

}  // namespace

// One state for the whole process, created on first use.
AceSessionState& AceState() {
    static AceSessionState state;
    return state;
}

void SetAceHost(AceHost* host) { g_host = host; }

AceHost* CurrentAceHost() { return g_host; }

int AceInfoCallback(pACECallbackStruc) { return ACE_CALLBACK_RETURN_OK; }

// Finds the error's row in kErrorTable, appends the type's detail text (archive name, file name,
// real file, folder or SFX name), shows it in an error box and returns the row's answer. Only the
// archive type puts a line break before its detail. A type with no row at all cancels.
int AceErrorCallback(pACECallbackStruc record) {
    const uint32_t type = record->Global.StructureType;
    const int code = int(record->Global.Code);
    for (const ErrorRow& row : kErrorTable) {
        if (row.structure != type || (row.code != code && row.code != kAnyCode)) continue;
        QString text = QString::fromUtf8(row.text);
        switch (type) {
            case ACE_CALLBACK_TYPE_ARCHIVE:
                text += QLatin1Char('\n') + FromLibrary(record->Archive.ArchiveData->ArchiveName);
                break;
            case ACE_CALLBACK_TYPE_ARCHIVEDFILE:
                text += FromLibrary(record->ArchivedFile.FileData->SourceFileName);
                break;
            case ACE_CALLBACK_TYPE_REALFILE:
                text += FromLibrary(record->RealFile.FileName);
                break;
            case ACE_CALLBACK_TYPE_SPACE:
                text += FromLibrary(record->Space.Directory);
                break;
            case ACE_CALLBACK_TYPE_SFXFILE:
                text += FromLibrary(record->SFXFile.SFXFileName);
                break;
            default:
                break;
        }
        Box(text, mkError, mbOK);
        return row.answer;
    }
    return ACE_CALLBACK_RETURN_CANCEL;
}

// Request types above REALFILE are cancelled without a box. Global and real-file requests, and any
// archive request other than a volume change, show an "Unknown request" box and cancel.
int AceRequestCallback(pACECallbackStruc record) {
    AceSessionState& s = AceState();
    const uint32_t type = record->Global.StructureType;
    const uint32_t code = record->Global.Code;
    if (type > ACE_CALLBACK_TYPE_REALFILE) return ACE_CALLBACK_RETURN_CANCEL;
    if (type == ACE_CALLBACK_TYPE_GLOBAL || type == ACE_CALLBACK_TYPE_REALFILE) {
        Box(QStringLiteral("Unknown request"), mkError, mbOK);
        return ACE_CALLBACK_RETURN_CANCEL;
    }
    if (type == ACE_CALLBACK_TYPE_ARCHIVE) {
        if (code != ACE_CALLBACK_REQUEST_CHANGEVOLUME) {
            Box(QStringLiteral("Unknown request"), mkError, mbOK);
            return ACE_CALLBACK_RETURN_CANCEL;
        }
        // A volume search lists one volume per call: it names the volume that holds the file.
        if (s.SearchMode) return ACE_CALLBACK_RETURN_CANCEL;
        const QString volume = FromLibrary(record->Archive.ArchiveData->ArchiveName);
        // A next volume that already exists is accepted at once, and the caption and output name
        // it.
        if (QFileInfo::exists(volume)) {
            if (g_host) g_host->SetCaption(QLatin1String(kCaptionPrefix) + volume);
            Log(volume);
            return ACE_CALLBACK_RETURN_OK;
        }
        const QString notFound = Tx("Mainmessages", "19", "Next Volume file not found") + QLatin1Char('\n') + volume;
        NextVolumeQuery query;
        query.question = notFound + QLatin1Char('\n') + Tx("Mainmessages", "20", "Please change Disk");
        query.volume = volume;
        if (g_host) g_host->Answer(query);
        if (!query.retry) return ACE_CALLBACK_RETURN_CANCEL;
        // OK: look once more. A volume still missing ends the run here; answering OK again would
        // only bring the same question back, for ever when nobody is there to put the volume in.
        if (QFileInfo::exists(volume)) return ACE_CALLBACK_RETURN_OK;
        Log(notFound);
        Box(notFound, mkError, mbOK);
        return ACE_CALLBACK_RETURN_CANCEL;
    }

    // Archived file.
    const tACEFileDataStruc& f = *record->ArchivedFile.FileData;
    const QString name = FromLibrary(f.SourceFileName);
    switch (code) {
        case ACE_CALLBACK_REQUEST_OVERWRITE: {
            // While OverwriteAll is set, every overwrite is accepted without asking.
            if (s.OverwriteAll) return ACE_CALLBACK_RETURN_OK;
            const QString question = QStringLiteral(" \"") + name + QStringLiteral("\" ") +
                                     Tx("Mainmessages", "49", "already exists") + QStringLiteral(" !\n\n") +
                                     Tx("Mainmessages", "50", "Overwrite with") + QStringLiteral(":\n ") +
                                     FileDescription(FromLibrary(f.DestinationFileName)) + QStringLiteral(" ?");
            OverwriteQuery query;
            query.question = question;
            query.existing = FromLibrary(f.DestinationFileName);
            if (g_host) g_host->Answer(query);
            switch (query.answer) {
                case OverwriteQuery::Yes:
                    return ACE_CALLBACK_RETURN_OK;
                case OverwriteQuery::All:
                    s.OverwriteAll = true;
                    return ACE_CALLBACK_RETURN_OK;
                case OverwriteQuery::No:  // or closed: the existing file stays
                    break;
            }
            // Returning NO keeps the existing file; the skip is logged first.
            Log(Tx("Mainmessages", "45", "Skip") + QLatin1Char(' ') + name);
            return ACE_CALLBACK_RETURN_NO;
        }
        case ACE_CALLBACK_REQUEST_PASSWORD: {
            // A cancelled window hands its empty text: the entry then fails its CRC check and
            // says so, and the run goes on with the others.
            QString password;
            if (g_host) g_host->AskPassword(password);
            // The password is kept in session state because the library is handed a pointer into
            // its bytes; a local buffer would be freed when the callback returns. Surrounding
            // spaces are trimmed.
            s.Password = password.trimmed().toUtf8();
            record->ArchivedFile.GlobalData->DecryptPassword = s.Password.data();
            return ACE_CALLBACK_RETURN_OK;
        }
        // System-file overwrites are accepted without a question.
        case ACE_CALLBACK_REQUEST_OVERWRITESYSFILE:
            return ACE_CALLBACK_RETURN_OK;
        default:
            Box(QStringLiteral("Unknown request ! Try to continue ?"), mkError, mbOK);
            return ACE_CALLBACK_RETURN_CANCEL;
    }
}

int AceStateCallback(pACECallbackStruc record) {
    AceSessionState& s = AceState();
    // A cancel requested inside a callback, such as a search hit, is answered on the next state
    // callback. The flag is then cleared, so it cancels only once.
    if (s.CancelRequested) {
        s.CancelRequested = false;
        return ACE_CALLBACK_RETURN_CANCEL;
    }
    const uint32_t code = record->Global.Code;
    switch (record->Global.StructureType) {
        case ACE_CALLBACK_TYPE_ARCHIVE:
            // The CRC error count restarts with every archive-type state record.
            s.AceCrcErrors = 0;
            return StartArchive(record->Archive);
        case ACE_CALLBACK_TYPE_ARCHIVEDFILE:
            if (code == ACE_CALLBACK_STATE_STARTFILE) return StartFile(record->ArchivedFile);
            return ACE_CALLBACK_RETURN_OK;
        case ACE_CALLBACK_TYPE_PROGRESS:
            if (code == ACE_CALLBACK_STATE_PROGRESS) {
                // The position is the bytes done of the current file, matching the range set when
                // that file started.
                if (g_host) g_host->SetProgressPosition(std::int64_t(record->Progress.ProgressData->FileProcessedSize));
                ProcessEvents();
            }
            return ACE_CALLBACK_RETURN_OK;
        case ACE_CALLBACK_TYPE_CRCCHECK: {
            const uint32_t op = record->CRCCheck.Operation;
            // Only a failed end-of-check in a test or extract run counts; a passed check, or any
            // other operation, goes on.
            if (code != ACE_CALLBACK_STATE_ENDCRCCHECK || record->CRCCheck.CRCOk) return ACE_CALLBACK_RETURN_OK;
            if (op != ACE_CALLBACK_OPERATION_TEST && op != ACE_CALLBACK_OPERATION_EXTRACT)
                return ACE_CALLBACK_RETURN_OK;
            ++s.AceCrcErrors;
            int answer = ACE_CALLBACK_RETURN_OK;
            if (op == ACE_CALLBACK_OPERATION_EXTRACT) {
                const QString text = Tx("Mainmessages", "07", "CRC-Error") + QStringLiteral(" ! ") +
                                     FromLibrary(record->CRCCheck.FileData->SourceFileName) + QLatin1Char('\n') +
                                     Tx("Mainmessages", "64", "Continue with next file") + QStringLiteral(" ?");
                // Only Yes goes on; No (or closing the box) stops the run.
                answer = Box(text, mkError, mbYesNo) == 0 ? ACE_CALLBACK_RETURN_OK : ACE_CALLBACK_RETURN_CANCEL;
            }
            // In test runs the error is only counted and logged, and the answer stays OK.
            Log(Tx("Mainmessages", "07", "CRC-Error"));
            return answer;
        }
        default:
            return ACE_CALLBACK_RETURN_OK;
    }
}

bool EnsureAceLibrary(AceHost& host, const QString& libraryFolder, const QString& tempFolder) {
    AceSessionState& s = AceState();
    // Loading and initialising happen once; after success, later calls return true at once.
    if (s.AceLibraryReady) return true;
    if (!LoadUnAceDll(libraryFolder)) {
        host.ShowMessageBox(host.Text("Mainmessages", "04", "Unace.dll not found"), mkError, mbOK);
        return false;
    }
    // A nonzero initialisation result is shown with its code, and the library is not marked ready,
    // so the next call tries loading and initialising again.
    int result = AceInitDll(tempFolder);
    if (result != 0) {
        host.ShowMessageBox(QStringLiteral("Unable to initialize unace2.dll. Error code: ") + QString::number(result),
                            mkError, mbOK);
        return false;
    }
    s.AceLibraryReady = true;
    return true;
}

}  // namespace pellora
