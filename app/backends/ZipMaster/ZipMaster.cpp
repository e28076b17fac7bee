/*
 * Reads a ZIP's directory into dir_ and changes the archive through libzip, wrapping every
 * operation in the same pattern: BeginOperation clears the last result, the archive is opened and
 * its entry count is checked against dir_, the change is made, Commit closes it with progress and
 * cancel callbacks, and Reload reads the directory again and raises OnDirUpdate. Errors flow
 * through Message, which keeps only the latest positive code, so each operation returns errCode_
 * or successCnt_ as left by these steps. Delete first tries RemoveZipEntries' file-to-file copy
 * and falls back to libzip for the cases it hands back.
 */
#include "ZipMaster.h"
#include "ZipRemoveEntries.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "ZipNames.h"

namespace pellora {
namespace {

QString LibzipText(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

QString ArchiveErrorText(zip_t* archive) { return LibzipText(zip_get_error(archive)); }

void ProgressCallback(zip_t*, double fraction, void* self) {
    static_cast<TZipMaster*>(self)->ReportWriteProgress(fraction);
}

int CancelCallback(zip_t*, void* self) { return static_cast<TZipMaster*>(self)->CancelRequested() ? 1 : 0; }

// An archive with no entries: libzip removes such a file on close, but a ZIP that was emptied
// (or only carries a comment) should stay a valid, empty archive.
bool WriteEmptyArchive(const QString& path, const QByteArray& comment) {
    // 22 bytes is the fixed size of a ZIP end record; all counts and offsets stay zero and only
    // the comment length is filled in, at bytes 20 and 21, low byte first.
    QByteArray record(22, '\0');
    record[0] = 'P';
    record[1] = 'K';
    record[2] = 5;
    record[3] = 6;
    // The length field has 16 bits, so a 70,000-byte comment is cut to its first 65,535 bytes.
    const int length = static_cast<int>(std::min<qsizetype>(comment.size(), 0xFFFF));
    record[20] = static_cast<char>(length & 0xFF);
    record[21] = static_cast<char>(length >> 8);
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // the old file in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(record);
    out.write(comment.left(length));
    return out.commit();
}

int LibraryVersionNumber() {
    const QStringList parts = QString::fromLatin1(zip_libzip_version()).split(QLatin1Char('.'));
    int number = 0;
    // Takes the first three dot-separated parts as decimal digits; missing parts count as 0, so
    // "1.9" gives 190.
    for (int i = 0; i < 3; ++i) number = number * 10 + (i < parts.size() ? parts[i].toInt() : 0);
    return number;
}

}  // namespace

TZipMaster::TZipMaster() = default;
TZipMaster::~TZipMaster() = default;

int TZipMaster::UnzVer() { return LibraryVersionNumber(); }
int TZipMaster::ZipVer() { return LibraryVersionNumber(); }

void TZipMaster::BeginOperation() {
    errCode_ = 0;
    errMessage_.clear();
    successCnt_ = 0;
    cancel_ = false;
}

void TZipMaster::Message(int code, const QString& text) {
    // Code 0 is a per-file note: it reaches OnMessage but does not replace the last error.
    if (code > 0) {
        errCode_ = code;
        errMessage_ = text;
    }
    if (OnMessage) OnMessage(*this, code, text);
}

void TZipMaster::Progress(int type, std::int64_t size, const QString& name) {
    if (OnProgress) OnProgress(*this, type, size, name);
}

void TZipMaster::SetZipFileName(const QString& path) {
    zipFileName_ = path;
    BeginOperation();
    Reload();
}

void TZipMaster::Reload() {
    TZipDirectory::ReadProgress progress;
    // The lambda is only set when a handler exists, so Read otherwise gets an empty function.
    if (OnDirReadProgress)
        progress = [this](std::uint64_t done, std::uint64_t total) { OnDirReadProgress(*this, done, total); };
    const TZipReadError result = dir_.Read(zipFileName_, progress);
    switch (result) {
        case TZipReadError::None:
            break;
        case TZipReadError::NotFound:
            // A name that does not exist yet is a new archive; anything else is an error.
            if (!zipFileName_.isEmpty() && QFileInfo::exists(zipFileName_))
                Message(ZipErrNotFound, QStringLiteral("Could not open the archive ") + zipFileName_);
            break;
        case TZipReadError::NotZip:
            Message(ZipErrNotZip, QStringLiteral("This archive is not a valid Zip archive"));
            break;
        case TZipReadError::Damaged:
            Message(ZipErrDamaged, QStringLiteral("The central directory of this archive is damaged"));
            break;
        case TZipReadError::Zip64Damaged:
            Message(ZipErrZip64, QStringLiteral("The Zip64 records of this archive cannot be read"));
            break;
        case TZipReadError::MultiDisk:
            Message(ZipErrMultiDisk,
                    QStringLiteral("This archive is one part of a multi-disk set and cannot be read alone"));
            break;
    }
    if (OnDirUpdate) OnDirUpdate(*this);
}

zip_t* TZipMaster::OpenForReading() {
    zip_error_t error;
    zip_error_init(&error);
    // A stub whose size the stored offsets do not count is skipped through a window source.
    zip_source_t* source =
        zip_source_file_create(QFile::encodeName(zipFileName_).constData(), dir_.UnaccountedLeadingBytes(), -1, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // zip_open_from_source does not take the source when it fails, so it is freed here.
        if (source) zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        if (code == ZIP_ER_NOZIP)
            Message(ZipErrNotZip, QStringLiteral("This archive is not a valid Zip archive"));
        else if (dir_.IsZip64() && code == ZIP_ER_INCONS)
            Message(ZipErrZip64, QStringLiteral("The Zip64 records of this archive cannot be read"));
        else
            Message(ZipErrOpen, QStringLiteral("Could not open the archive: ") + LibzipText(&error));
    }
    zip_error_fini(&error);
    // Equal counts keep dir_'s indices valid as libzip indices; a file changed since Reload is
    // refused instead.
    if (archive && zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(dir_.Count())) {
        zip_discard(archive);
        Message(ZipErrOpen, QStringLiteral("The archive has changed since it was read; open it again"));
        return nullptr;
    }
    return archive;
}

zip_t* TZipMaster::OpenForWriting(bool create) {
    if (zipFileName_.isEmpty()) {
        Message(ZipErrOpen, QStringLiteral("No archive name given"));
        return nullptr;
    }
    // A stub in front of an archive without entries does not stop the write.
    if (dir_.LeadingBytes() > 0 && dir_.Count() > 0) {
        // Libzip rewrites only the entries; the stub would be lost.
        Message(ZipErrSelfExtractor,
                QStringLiteral("A self-extracting archive cannot be changed; convert it to a Zip file first"));
        return nullptr;
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipFileName_).constData(), create ? ZIP_CREATE : 0, &code);
    if (!archive) {
        zip_error_t error;
        // zip_open reports a bare int code; it is wrapped in a zip_error_t only to get its text.
        zip_error_init_with_code(&error, code);
        if (code == ZIP_ER_NOZIP)
            Message(ZipErrNotZip, QStringLiteral("This archive is not a valid Zip archive"));
        else if (dir_.IsZip64() && code == ZIP_ER_INCONS)
            Message(ZipErrZip64, QStringLiteral("The Zip64 records of this archive cannot be read"));
        else
            Message(ZipErrOpen, QStringLiteral("Could not open the archive: ") + LibzipText(&error));
        zip_error_fini(&error);
        return nullptr;
    }
    if (zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(dir_.Count())) {
        zip_discard(archive);
        Message(ZipErrOpen, QStringLiteral("The archive has changed since it was read; open it again"));
        return nullptr;
    }
    return archive;
}

void TZipMaster::ReportWriteProgress(double fraction) {
    // Example: writeTotal_ 1000 and fraction 0.25 give done 250; with 100 already reported, 150 is
    // sent. Reports never go backwards.
    const auto done = static_cast<std::int64_t>(fraction * static_cast<double>(writeTotal_));
    if (done > writeDone_) {
        Progress(ProgressUpdate, done - writeDone_, QString());
        writeDone_ = done;
    }
}

bool TZipMaster::Commit(zip_t* archive, std::int64_t totalBytes) {
    // The comment is read before zip_close, which frees the archive when it succeeds.
    const QByteArray comment = [&] {
        int length = 0;
        const char* text = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
        return text ? QByteArray(text, length) : QByteArray();
    }();
    // At least 1, so a 0-byte total still gives a positive total to report and divide by.
    writeTotal_ = std::max<std::int64_t>(totalBytes, 1);
    writeDone_ = 0;
    Progress(TotalSize2Process, writeTotal_, QString());
    // The callback fires each time progress moves by at least 0.001 of the whole.
    zip_register_progress_callback_with_state(archive, 0.001, ProgressCallback, nullptr, this);
    zip_register_cancel_callback_with_state(archive, CancelCallback, nullptr, this);

    // Count what is left: libzip deletes the file when no entry remains.
    zip_int64_t remaining = 0;
    // Counted before closing, since after a successful close the archive can no longer be asked.
    for (zip_int64_t i = 0, n = zip_get_num_entries(archive, 0); i < n; ++i) {
        // Deleted entries have no name any more.
        if (zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) ++remaining;
    }
    // On failure zip_close leaves the archive open, which is why its error can be read and it is
    // then discarded.
    const bool ok = zip_close(archive) == 0;
    if (!ok) {
        const bool cancelled = cancel_ || zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_CANCELLED;
        const QString reason = ArchiveErrorText(archive);
        zip_discard(archive);
        Progress(EndOfBatch, 0, QString());
        if (cancelled)
            Message(ZipErrCancelled, QStringLiteral("Operation cancelled; the archive was left unchanged"));
        else
            Message(ZipErrWrite, QStringLiteral("Could not write the archive (it was left unchanged): ") + reason);
        return false;
    }
    Progress(EndOfBatch, 0, QString());
    // dir_.Count() is still the count from before this change: an archive that had entries, or a
    // comment, is written back as an empty archive; a new archive with nothing in it leaves no
    // file.
    if (remaining == 0 && (dir_.Count() > 0 || !comment.isEmpty()) && !WriteEmptyArchive(zipFileName_, comment)) {
        Message(ZipErrWrite, QStringLiteral("Could not write the empty archive ") + zipFileName_);
        return false;
    }
    return true;
}

int TZipMaster::SetZipComment(const QString& comment) {
    BeginOperation();
    const BusyScope busy(busy_);
    const QByteArray bytes = comment.toUtf8();
    // Without entries libzip would leave no file, so the end record carrying the comment is
    // written directly.
    if (dir_.Count() == 0) {
        if (!WriteEmptyArchive(zipFileName_, bytes))
            Message(ZipErrWrite, QStringLiteral("Could not write the archive ") + zipFileName_);
        Reload();
        return errCode_;
    }
    zip_t* archive = OpenForWriting(false);
    if (!archive) return errCode_;
    if (zip_set_archive_comment(archive, bytes.constData(),
                                static_cast<zip_uint16_t>(std::min<qsizetype>(bytes.size(), 0xFFFF))) != 0) {
        Message(ZipErrWrite, QStringLiteral("Could not set the comment: ") + ArchiveErrorText(archive));
        zip_discard(archive);
        return errCode_;
    }
    // Only the comment changes, so the total is a single unit.
    Commit(archive, 1);
    Reload();
    return errCode_;
}

int TZipMaster::Delete() {
    BeginOperation();
    const BusyScope busy(busy_);
    const TSpecMatcher matcher(FSpecArgs, FSpecExact);
    // drop is indexed like dir_, one flag per entry.
    std::vector<bool> drop(dir_.Count(), false);
    int matched = 0;
    for (std::size_t i = 0; i < dir_.Count(); ++i)
        if (matcher.Matches(NormalizeEntryName(dir_.Name(i)))) drop[i] = true, ++matched;
    // The file-to-file copy is only tried without a stub and with a named file; a write error or a
    // cancel from it is final, any other result falls through to libzip below.
    if (matched > 0 && dir_.LeadingBytes() == 0 && !zipFileName_.isEmpty()) {
        // The kept entries are copied as they are, file to file; what this cannot do (several
        // disks, a record that cannot take a wider offset) goes the library's way below.
        writeTotal_ = std::max<std::int64_t>(QFileInfo(zipFileName_).size(), 1);
        writeDone_ = 0;
        Progress(TotalSize2Process, writeTotal_, QString());
        // Returning false from the callback asks the copy to stop.
        const int own = RemoveZipEntries(zipFileName_, drop, [this](std::uint64_t done, std::uint64_t total) {
            ReportWriteProgress(double(done) / double(std::max<std::uint64_t>(total, 1)));
            return !cancel_;
        });
        if (own == 0 || own == ZipErrWrite || own == ZipErrCancelled) {
            Progress(EndOfBatch, 0, QString());
            if (own == 0)
                successCnt_ = matched;
            else if (own == ZipErrCancelled)
                Message(ZipErrCancelled, QStringLiteral("Operation cancelled; the archive was left unchanged"));
            else
                Message(ZipErrWrite, QStringLiteral("Could not write the archive (it was left unchanged)"));
            Reload();
            return successCnt_;
        }
    }
    zip_t* archive = OpenForWriting(false);
    // OpenForWriting has already reported why through Message.
    if (!archive) return 0;
    int deleted = 0;
    for (std::size_t i = 0; i < dir_.Count(); ++i) {
        if (!drop[i]) continue;
        // Indices from dir_ are valid here because OpenForWriting checked that both counts agree.
        if (zip_delete(archive, i) == 0) ++deleted;
    }
    // Also reached when no name matched, since nothing was marked for deletion.
    if (deleted == 0) {
        zip_discard(archive);
        Message(ZipErrNothingToDo, QStringLiteral("Nothing to delete: no entry matches"));
        return 0;
    }
    // successCnt_ stays 0 when Commit fails; Commit has already set the error.
    if (Commit(archive, static_cast<std::int64_t>(QFileInfo(zipFileName_).size()))) successCnt_ = deleted;
    Reload();
    return successCnt_;
}

}  // namespace pellora
