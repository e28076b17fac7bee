#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <vector>

#include <QFile>

#include "ZipAesCheck.h"
#include "ZipExtractWorker.h"
#include "ZipInflate.h"
#include "ZipMaster.h"
#include "ZipNames.h"
#include "platform/safewrite/Target.h"

namespace pellora {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// Entries from this size on are worth handing to the second thread.
constexpr std::uint64_t kWorkerMinimum = 1 << 20;

// A file or folder descriptor that closes itself.
struct OwnedFd {
    int fd = -1;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The permission bits an entry made on Unix carries; 0 for other systems (keep the default).
unsigned UnixMode(const TZipDirEntry& e) {
    if ((e.VersionMadeBy >> 8) != 3) return 0;
    return (e.ExternalAttributes >> 16) & 0777;
}

bool IsFolderName(const QString& name) { return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')); }

QString StepsText(const std::vector<std::string>& steps) {
    QString text;
    for (const std::string& step : steps) {
        if (!text.isEmpty()) text += QLatin1Char('/');
        text += QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size()));
    }
    return text;
}

// The message of a folder below the base that could not be had.
QString FolderMessage(const QString& base, const safewrite::WriteError& error) {
    const QString walked =
        base + QLatin1Char('/') + QString::fromUtf8(error.path.data(), static_cast<qsizetype>(error.path.size()));
    if (error.kind == safewrite::WriteError::Kind::NotAFolder)
        return QStringLiteral("Not a folder (or a link): ") + walked;
    return QStringLiteral("Could not create the folder ") + walked + QStringLiteral(": ") +
           QString::fromLocal8Bit(error.SystemText().c_str());
}

}  // namespace

int TZipMaster::Extract() {
    BeginOperation();
    const BusyScope busy(busy_);
    const bool testing = ExtrOptions & ExtrTest;
    const bool dirNames = ExtrOptions & ExtrDirNames;

    const TSpecMatcher matcher(FSpecArgs);
    std::vector<std::uint32_t> selected;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < dir_.Count(); ++i) {
        if (!matcher.All() && !matcher.Matches(NormalizeEntryName(dir_.Name(i)))) continue;
        selected.push_back(static_cast<std::uint32_t>(i));
        total += static_cast<std::int64_t>(dir_.Entry(i).UncompressedSize);
    }
    if (selected.empty()) {
        Message(ZipErrNothingToDo, QStringLiteral("Nothing to do: no entry matches"));
        return 0;
    }
    // Plain entries are read straight from the file; libzip is opened only when an entry needs it.
    OwnedFd raw{::open(QFile::encodeName(zipFileName_).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat rawStat {};
    if (raw.fd < 0 || ::fstat(raw.fd, &rawStat) != 0) {
        Message(ZipErrOpen, QStringLiteral("Could not open the archive ") + zipFileName_);
        return 0;
    }
    const auto rawSize = static_cast<std::uint64_t>(rawStat.st_size);
    zip_t* archive = nullptr;
    bool libzipTried = false;
    auto libzip = [&]() -> zip_t* {
        if (!libzipTried) {
            libzipTried = true;
            archive = OpenForReading();
        }
        return archive;
    };
    // Every file goes through the safe writer: folders walked without following links,
    // files written under a temporary name and renamed over the final one when complete.
    std::unique_ptr<safewrite::Target> out;
    if (!testing) {
        out = std::make_unique<safewrite::Target>();
        safewrite::WriteError error;
        if (ExtrBaseDir.isEmpty() || !out->Open(QFile::encodeName(ExtrBaseDir).toStdString(), true, error)) {
            Message(ZipErrWrite, ExtrBaseDir.isEmpty() || error.kind == safewrite::WriteError::Kind::MakeFolder
                                     ? QStringLiteral("Could not create the folder ") + ExtrBaseDir
                                     : QStringLiteral("Could not open the folder ") + ExtrBaseDir +
                                           QStringLiteral(": ") + QString::fromLocal8Bit(error.SystemText().c_str()));
            return 0;
        }
    }

    QByteArray password = Password.toUtf8();
    passwordFailed_ = false;
    // A wrong password is asked again; undecryptable data is never written.
    auto askPasswordAgain = [&](const QString& name) {
        QString again;
        if (!OnPasswordError || !OnPasswordError(*this, name, again) || again.isEmpty()) {
            passwordFailed_ = true;
            return false;
        }
        Password = again;
        password = again.toUtf8();
        return true;
    };
    std::vector<char> buffer(kBufferSize);
    int failed = 0;
    Progress(TotalSize2Process, total, QString());
    // Bytes of the current entry not reported yet: a skipped or failed entry still moves the bar.
    std::uint64_t owed = 0;
    auto settle = [&] {
        if (owed > 0) Progress(ProgressUpdate, static_cast<std::int64_t>(owed), QString());
        owed = 0;
    };

    // What follows reading an entry, on this thread whoever read it: the CRC question, the
    // messages and putting the file in place.
    auto finishEntry = [&](const TZipDirEntry& entry, const QString& name, safewrite::OutputFile* file, int readError,
                           const QString& readErrorText, bool writeError) {
        if (writeError) {
            Message(ZipErrNone, QStringLiteral("Could not write ") + name);
            ++failed;
            return;
        }
        if (readError == ZIP_ER_CRC) {
            bool doExtract = false;
            if (OnCRC32Error) OnCRC32Error(*this, name, doExtract);
            if (testing || !doExtract) {
                ++failed;
                return;
            }
        } else if (readError != ZIP_ER_OK) {
            Message(ZipErrNone, name + QStringLiteral(": ") + readErrorText);
            ++failed;
            return;
        }
        if (file) {
            if (const unsigned mode = UnixMode(entry)) file->SetMode(mode);
            if (const long long when = DosDateTimeToUnix(entry.DosDateTime); when > 0) file->SetModified(when);
        }
        safewrite::WriteError commitError;
        if (file && !file->Commit(commitError)) {
            Message(ZipErrNone, QStringLiteral("Could not write ") + name);
            ++failed;
            return;
        }
        ++successCnt_;
    };
    auto plainReadError = [](TEntryReadResult result) {
        switch (result) {
            case TEntryReadResult::CrcError:
                return int(ZIP_ER_CRC);
            case TEntryReadResult::DataError:
                return int(ZIP_ER_COMPRESSED_DATA);
            default:
                return int(ZIP_ER_OK);  // Ok; a failed write and a cancel are seen apart
        }
    };

    // Large plain entries go to a second thread while this one goes on with the next entry.
    std::unique_ptr<TZipExtractWorker> worker;
    auto reportWorker = [&] {
        if (!worker) return;
        if (const std::uint64_t n = worker->TakeProgress())
            Progress(ProgressUpdate, static_cast<std::int64_t>(n), QString());
        if (std::optional<TZipExtractWorker::Job> job = worker->TakeFinished()) {
            if (cancel_) return;  // dropped: its file is discarded
            const std::uint64_t rest =
                job->entry.UncompressedSize > job->delivered ? job->entry.UncompressedSize - job->delivered : 0;
            if (rest > 0) Progress(ProgressUpdate, static_cast<std::int64_t>(rest), QString());
            finishEntry(job->entry, job->name, job->file.get(), plainReadError(job->result), job->error,
                        job->writeError);
        }
    };
    auto drainWorker = [&] {
        while (worker && !worker->Free()) {
            worker->WaitFinished(50);
            reportWorker();
        }
    };

    for (const std::uint32_t index : selected) {
        settle();
        reportWorker();
        if (cancel_) break;
        const TZipDirEntry& entry = dir_.Entry(index);
        const QString name = dir_.Name(index);
        // Two entries of one name are written in their order, as the overwrite question expects.
        if (worker && worker->NameInHand() == name) drainWorker();
        owed = entry.UncompressedSize;
        Progress(NewFile, static_cast<std::int64_t>(entry.UncompressedSize), name);

        std::vector<std::string> steps;
        if (!testing && !SafeRelativeSteps(name, steps)) {
            Message(ZipErrNone, QStringLiteral("Skipped, the path leaves the target folder: ") + name);
            ++failed;
            continue;
        }
        if (IsFolderName(name)) {
            if (!testing && dirNames) {
                safewrite::WriteError error;
                if (out->Folder(steps, error) < 0) {
                    Message(ZipErrNone, FolderMessage(ExtrBaseDir, error));
                    ++failed;
                    continue;
                }
            }
            ++successCnt_;
            continue;
        }

        std::unique_ptr<safewrite::OutputFile> file;
        if (!testing) {
            const std::string fileName = steps.back();
            steps.pop_back();
            if (!dirNames) steps.clear();
            safewrite::WriteError error;
            const int folder = out->Folder(steps, error);
            if (folder < 0) {
                Message(ZipErrNone, FolderMessage(ExtrBaseDir, error));
                ++failed;
                continue;
            }
            steps.push_back(fileName);
            const QString target = ExtrBaseDir + QLatin1Char('/') + StepsText(steps);
            const safewrite::Target::Existing existing = safewrite::Target::Probe(folder, fileName);
            if (existing == safewrite::Target::Existing::Folder || existing == safewrite::Target::Existing::Other) {
                Message(ZipErrNone, QStringLiteral("Skipped, a folder or special file is in the way: ") + target);
                ++failed;
                continue;
            }
            // A link counts as a file: it is replaced by the new file, never written through.
            if (existing != safewrite::Target::Existing::None && !(ExtrOptions & ExtrOverWrite)) {
                bool doOverwrite = false;
                if (OnExtractOverwrite) OnExtractOverwrite(*this, target, static_cast<int>(index), doOverwrite);
                if (!doOverwrite) continue;  // the user's choice, not a failure
            }
            file = std::make_unique<safewrite::OutputFile>();
            if (!file->Create(folder, fileName, 0666, error)) {
                Message(ZipErrNone, QStringLiteral("Could not create ") + target);
                ++failed;
                continue;
            }
        }

        if (IsPlainEntry(entry) && entry.UncompressedSize >= kWorkerMinimum) {
            if (!worker) worker = std::make_unique<TZipExtractWorker>(raw.fd, rawSize, cancel_);
            if (worker->Free()) {
                TZipExtractWorker::Job job;
                job.index = index;
                job.entry = entry;
                job.name = name;
                job.file = std::move(file);
                worker->Start(std::move(job));
                owed = 0;  // the worker's bytes are reported as they come
                continue;
            }
        }

        int readError = ZIP_ER_OK;
        QString readErrorText;
        bool writeError = false;
        auto sink = [&](const char* bytes, std::size_t n) {
            owed = owed > n ? owed - n : 0;
            if (file && !file->Write(bytes, n)) {
                writeError = true;
                return false;
            }
            Progress(ProgressUpdate, static_cast<std::int64_t>(n), name);
            reportWorker();
            return true;
        };
        std::uint64_t delivered = 0;
        if (IsPlainEntry(entry)) {
            readError = plainReadError(ReadPlainEntry(
                raw.fd, rawSize, entry, sink, [this] { return cancel_.load(); }, readErrorText));
        } else {
            zip_t* const za = libzip();
            if (!za) {
                ++failed;
                continue;
            }
            auto open = [&] {
                zip_error_clear(za);
                return password.isEmpty() ? zip_fopen_index(za, index, 0)
                                          : zip_fopen_index_encrypted(za, index, 0, password.constData());
            };
            zip_file_t* data = open();
            while (!data && entry.Encrypted() && !passwordFailed_) {
                const int code = zip_error_code_zip(zip_get_error(za));
                if (code != ZIP_ER_WRONGPASSWD && code != ZIP_ER_NOPASSWD) break;
                if (!askPasswordAgain(name)) break;
                data = open();
            }
            if (!data) {
                Message(ZipErrNone, name + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za)));
                ++failed;
                continue;
            }
            while (!cancel_) {
                const zip_int64_t got = zip_fread(data, buffer.data(), buffer.size());
                if (got < 0) {
                    readError = zip_error_code_zip(zip_file_get_error(data));
                    readErrorText = QString::fromUtf8(zip_file_strerror(data));
                    break;
                }
                if (got == 0) break;
                delivered += static_cast<std::uint64_t>(got);
                if (!sink(buffer.data(), static_cast<std::size_t>(got))) break;
            }
            const int closeError = zip_fclose(data);
            if (readError == ZIP_ER_OK && closeError == ZIP_ER_CRC && !cancel_ && !writeError) readError = ZIP_ER_CRC;
            // An AE-2 entry has no CRC; its authentication code decides.
            if (readError == ZIP_ER_CRC && entry.Method == 99 && entry.CRC32 == 0 &&
                delivered == entry.UncompressedSize && AesAuthenticationMatches(za, index, password))
                readError = ZIP_ER_OK;
            // The header check of the old encryption lets one wrong password in 256 through: what
            // it decrypts fails the CRC and is garbage, never a damaged file worth keeping. (AES
            // checks the password itself; its failed authentication is damage.)
            if (readError == ZIP_ER_CRC && entry.Encrypted() && entry.Method != 99 && !cancel_) {
                readError = ZIP_ER_WRONGPASSWD;
                readErrorText = QStringLiteral("Wrong password");
                passwordFailed_ = true;
            }
        }
        if (cancel_) break;
        finishEntry(entry, name, file.get(), readError, readErrorText, writeError);
    }
    drainWorker();
    worker.reset();
    if (!cancel_) settle();
    if (archive) zip_discard(archive);
    // Folders made for files that never came (wrong password, damage, cancel) do not stay.
    if (out && (cancel_ || failed > 0 || passwordFailed_)) out->RemoveEmptyFoldersMade();
    Progress(EndOfBatch, 0, QString());
    if (cancel_)
        Message(ZipErrCancelled, QStringLiteral("Operation cancelled"));
    else if (failed > 0 && !testing)
        Message(ZipErrSomeFailed, QString::number(failed) + QStringLiteral(" file(s) could not be extracted"));
    return successCnt_;
}

}  // namespace pellora
