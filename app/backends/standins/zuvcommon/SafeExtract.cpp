/*
 * Writes archive entries strictly below one target folder. SafeParts turns a stored name into path
 * steps and refuses any ".." step or an empty result; SafeExtractor then creates folders and files
 * through the target handle in fFolder. WriteFile creates each file and sets its mode and time. It
 * then either streams decoded data into the file, or takes a stored byte range of at least 1 MiB
 * and hands it to one worker thread if that thread is idle. fLock guards fBusy, fBusyKey, fJob and
 * fOutcomes, and fChanged wakes both the worker and any waiter. Callers gather the worker's
 * results with Finished and call Wait before relying on every file being complete.
 */
#include "SafeExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ZuvArcApi.h"
#include "platform/safewrite/EntryName.h"

namespace zuv {

using pellora::safewrite::WriteError;

bool SafeParts(const std::string& storedName, std::vector<std::string>& parts, std::string& reason) {
    // A name ends at a zero byte: LHA archives of some systems store a comment after it.
    const std::string_view name(storedName.c_str());
    pellora::safewrite::EntryPath path =
        pellora::safewrite::SplitEntryName(name, pellora::safewrite::Separators::Slash);
    parts.clear();
    // A ".." step rejects the whole name rather than being dropped; `parts` was cleared above, so
    // a failing call leaves it empty.
    if (path.parentStep) {
        reason = "the name steps out of the target folder";
        return false;
    }
    if (path.steps.empty()) {
        reason = "the name is empty";
        return false;
    }
    parts = std::move(path.steps);
    return true;
}

SafeExtractor::SafeExtractor(const std::string& targetFolder) : fTarget(targetFolder) {}

// fStop is set under the lock so Work's wait predicate sees it. Work returns only once nothing is
// busy, so a file still being copied is completed and its outcome stored before join returns.
SafeExtractor::~SafeExtractor() {
    if (fWorker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fStop = true;
        }
        fChanged.notify_all();
        fWorker.join();
    }
}

namespace {

// The message of a folder on the way that could not be had.
std::string FolderMessage(const WriteError& error) {
    if (error.kind == WriteError::Kind::NotAFolder) return "The folder " + error.step + " is a link or not a folder";
    return "Cannot create the folder " + error.step + ": " + error.SystemText();
}

// Every part is followed by '/', e.g. {"a", "b.txt"} gives "a/b.txt/". The result is only a key
// compared with fBusyKey.
std::string JoinParts(const std::vector<std::string>& parts) {
    std::string key;
    for (const std::string& part : parts) key += part + '/';
    return key;
}

}  // namespace

bool SafeExtractor::Open(std::string& message) {
    WriteError error;
    if (!fFolder.Open(fTarget, true, error)) {
        message = "Cannot open the folder " + fTarget + ": " + error.SystemText();
        return false;
    }
    return true;
}

int SafeExtractor::MakeFolders(const std::vector<std::string>& parts, std::string& message) {
    WriteError error;
    // Only a negative result counts as failure; the returned value is not kept.
    if (fFolder.Folder(parts, error) >= 0) return 0;
    message = FolderMessage(error);
    return ZUV_ERROR_MAKEDIRECTORY;
}

namespace {

// Large stored members are worth the second thread; smaller ones are copied at once.
constexpr std::uint64_t kHandOverMinimum = 1 << 20;

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
        // spin forever.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies `size` bytes at `offset` of `from` to the end of `to`: inside the kernel when it can,
// through a buffer when the two files do not allow that.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t size, int to) {
    // Only the source offset is tracked. The destination offset is nullptr, so the data lands at
    // the output file's current position, and a later call continues after the earlier one.
    loff_t at = static_cast<loff_t>(offset);
    bool kernel = true;
    std::vector<char> buffer;
    while (size > 0) {
        // Each call moves at most 1 GiB; a 3 GiB range takes three rounds when every call
        // completes fully.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
        ssize_t done;
        if (kernel) {
            done = copy_file_range(from, &at, to, nullptr, chunk, 0);
            if (done < 0 && errno == EINTR) continue;
            // ENOSPC, EIO and EFBIG are real write failures and end the copy at the check below.
            // Any other error switches for good to pread/write, which resumes at the same `at`
            // because a failed call does not move it.
            if (done < 0 && errno != ENOSPC && errno != EIO && errno != EFBIG) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1 << 20);
            done = pread(from, buffer.data(), std::min(chunk, buffer.size()), at);
            if (done < 0 && errno == EINTR) continue;
            if (done > 0 && !WriteAll(to, buffer.data(), static_cast<size_t>(done))) done = -1;
            if (done > 0) at += done;
        }
        // A zero result means the source ended before `size` bytes, which is also a failure.
        if (done <= 0) return false;
        size -= static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace

// Used both inline and by the worker, so it touches no member state. Its error text uses the
// entry's leaf name.
int SafeExtractor::Complete(Job& job, int rc, std::string& message) {
    const std::string& leaf = job.file.Name();
    if (rc == 0 && job.source >= 0 && !CopyRange(job.source, job.offset, job.size, job.file.Fd())) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + leaf + ": " + std::strerror(errno);
    }
    // Only a descriptor duplicated by HandOver is closed; the archive's own descriptor stays with
    // the caller.
    if (job.ownsSource) close(job.source);
    job.source = -1;
    if (rc != 0) {
        // On any failure the partly written file is dropped, so its final name is left as it was.
        job.file.Discard();
        return rc;
    }
    WriteError error;
    if (!job.file.Commit(error)) {
        message = error.kind == WriteError::Kind::Replace ? "Cannot replace " + error.step + ": " + error.SystemText()
                                                          : "Cannot write " + error.step;
        return ZUV_ERROR_CANNOT_WRITE;
    }
    return 0;
}

void SafeExtractor::Work() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fChanged.wait(lock, [this] { return fStop || fBusy; });
        if (!fBusy) return;
        // The job is moved out while the lock is held, so a later HandOver can fill fJob as soon
        // as fBusy drops.
        Job job = std::move(fJob);
        lock.unlock();
        Outcome outcome;
        outcome.name = job.name;
        outcome.rc = Complete(job, 0, outcome.message);
        lock.lock();
        fOutcomes.push_back(std::move(outcome));
        fBusy = false;
        // fBusyKey is cleared together with fBusy, so a WriteFile waiting on the same path wakes
        // here.
        fBusyKey.clear();
        fChanged.notify_all();
    }
}

bool SafeExtractor::HandOver(Job& job, const std::string& key) {
    std::lock_guard<std::mutex> lock(fLock);
    // When the worker is busy, nothing is changed and the caller copies the range itself. The same
    // happens when the duplicate below fails.
    if (fBusy) return false;
    // The walk ends by closing the archive: the thread has its own descriptor of it.
    const int source = fcntl(job.source, F_DUPFD_CLOEXEC, 0);
    if (source < 0) return false;
    job.source = source;
    job.ownsSource = true;
    fJob = std::move(job);
    fBusy = true;
    fBusyKey = key;
    // The thread is started lazily, on the first handover only.
    if (!fWorker.joinable()) fWorker = std::thread(&SafeExtractor::Work, this);
    fChanged.notify_all();
    return true;
}

std::vector<SafeExtractor::Outcome> SafeExtractor::Finished() {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<Outcome> outcomes;
    outcomes.swap(fOutcomes);
    return outcomes;
}

void SafeExtractor::Wait() {
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [this] { return !fBusy; });
}

// A file the worker is still writing to the same path is finished first; otherwise its later
// commit would overwrite this entry.
int SafeExtractor::WriteFile(const std::vector<std::string>& parts, const Entry& entry, Source& data,
                             std::string& message) {
    const std::string key = JoinParts(parts);
    {
        // The name may be a file the second thread still writes: it is finished first, so the
        // later entry replaces it and not the other way round.
        std::unique_lock<std::mutex> lock(fLock);
        if (fBusy && fBusyKey == key) fChanged.wait(lock, [this] { return !fBusy; });
    }
    Job job;
    WriteError error;
    // The file is created as 0600 and only given the entry's bits below.
    if (!fFolder.CreateFile(parts, 0600, job.file, error)) {
        switch (error.kind) {
            case WriteError::Kind::MakeFolder:
            case WriteError::Kind::NotAFolder:
                message = FolderMessage(error);
                return ZUV_ERROR_MAKEDIRECTORY;
            default:
                message = "Cannot create " + parts.back() + ": " + error.SystemText();
                return ZUV_ERROR_FILE_OPEN;
        }
    }
    // The entry's own bits, whatever the umask, as the archive holds them.
    job.file.SetMode(entry.mode & 0777);
    job.file.SetModified(entry.mtime);
    if (data.StoredRange(job.source, job.offset, job.size)) {
        // A small range, or a worker that refuses it, is copied right here by Complete. The name
        // is set only because the worker reports outcomes by it.
        if (job.size >= kHandOverMinimum) {
            job.name = entry.name;
            if (HandOver(job, key)) return kFinishesLater;
        }
        return Complete(job, 0, message);
    }
    bool writeFailed = false;
    int rc = data.Read(
        [&](const std::uint8_t* p, std::size_t n) {
            if (job.file.Write(p, n)) return true;
            writeFailed = true;
            return false;
        },
        message);
    // A sink failure stops Read and takes precedence over whatever code and message Read returned.
    if (writeFailed) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + parts.back() + ": " + std::strerror(errno);
    }
    return Complete(job, rc, message);
}

namespace {

// Reads an already extracted file as the data of another entry.
class FdSource : public Source {
public:
    explicit FdSource(int fd) : fFd(fd) {}
    int Read(const DataSink& sink, std::string& message) override {
        std::uint8_t buf[1 << 16];
        ssize_t n;
        // Reads to end of file in 64 KiB chunks; a sink refusal stops at once.
        while ((n = read(fFd, buf, sizeof buf)) > 0)
            if (!sink(buf, static_cast<std::size_t>(n))) {
                message = "Cannot write the file";
                return ZUV_ERROR_CANNOT_WRITE;
            }
        if (n < 0) {
            message = "Cannot read the linked file";
            return ZUV_ERROR_CANNOT_READ;
        }
        return 0;
    }

private:
    int fFd;
};

}  // namespace

int SafeExtractor::CopyFile(const std::vector<std::string>& fromParts, const std::vector<std::string>& parts,
                            const Entry& entry, std::string& message) {
    // A handed-over file is committed only when Complete ends, so without this wait the source
    // name may not exist yet.
    Wait();  // the linked file may still be being written
    WriteError error;
    pellora::safewrite::UniqueFd folder =
        fromParts.empty() ? pellora::safewrite::UniqueFd()
                          : fFolder.FindFolder(std::span(fromParts).first(fromParts.size() - 1), error);
    // O_NOFOLLOW makes a symlink at the last step fail to open. With empty fromParts the folder is
    // empty, so fd stays -1 and the entry is reported as not extracted.
    pellora::safewrite::UniqueFd fd(
        folder ? openat(folder.Get(), fromParts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    struct stat st {};
    if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        message = "The linked file was not extracted";
        return ZUV_ERROR_NOT_EXIST;
    }
    FdSource source(fd.Get());
    return WriteFile(parts, entry, source, message);
}

}  // namespace zuv
