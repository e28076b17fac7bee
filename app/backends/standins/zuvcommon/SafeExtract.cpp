#include "SafeExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdlib>

#include "ZuvArcApi.h"

namespace zuv {

bool SafeParts(const std::string& storedName, std::vector<std::string>& parts, std::string& reason)
{
    parts.clear();
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") {
            reason = "the name steps out of the target folder";
            return false;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : storedName) {
        // Formats hand names over with '/' between folders; any other byte is part of a name.
        if (c == '/') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    if (!flush())
        return false;
    // "C:" in front of a stored name is a drive letter, not a folder.
    if (!parts.empty() && parts[0].size() == 2 && parts[0][1] == ':')
        parts.erase(parts.begin());
    if (parts.empty()) {
        reason = "the name is empty";
        return false;
    }
    return true;
}

SafeExtractor::SafeExtractor(const std::string& targetFolder) : fTarget(targetFolder) {}

SafeExtractor::~SafeExtractor()
{
    if (fWorker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fStop = true;
        }
        fChanged.notify_all();
        fWorker.join();
    }
    CloseFolders();
    if (fRoot >= 0)
        close(fRoot);
}

namespace {

// The umask as the kernel reports it; reading it this way leaves it untouched for other threads.
bool CurrentUmask(unsigned& mask)
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = 0;
    const char* at = std::strstr(text, "\nUmask:");
    if (!at)
        return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(at + 7, &end, 8);
    if (end == at + 7)
        return false;
    mask = static_cast<unsigned>(value) & 0777;
    return true;
}

}  // namespace

bool SafeExtractor::Open(std::string& message)
{
    std::string path;
    for (size_t i = 0; i <= fTarget.size(); ++i) {
        if (i == fTarget.size() || fTarget[i] == '/') {
            if (!path.empty())
                mkdir(path.c_str(), 0777);
        }
        if (i < fTarget.size())
            path += fTarget[i];
    }
    fRoot = open(fTarget.empty() ? "." : fTarget.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fRoot < 0) {
        message = "Cannot open the folder " + fTarget + ": " + std::strerror(errno);
        return false;
    }
    if (!CurrentUmask(fUmask))
        fUmask = 0777;
    return true;
}

void SafeExtractor::CloseFolders()
{
    for (auto& folder : fFolders)
        close(folder.second);
    fFolders.clear();
}

int SafeExtractor::Folder(const std::vector<std::string>& parts, size_t count, std::string& message)
{
    if (count == 0)
        return fRoot;
    fKey.clear();
    for (size_t i = 0; i < count; ++i) {
        fKey += parts[i];
        fKey += '/';
    }
    auto found = fFolders.find(fKey);
    if (found != fFolders.end())
        return found->second;
    const int parent = Folder(parts, count - 1, message);
    if (parent < 0)
        return -1;
    const std::string& name = parts[count - 1];
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        message = "Cannot create the folder " + name + ": " + std::strerror(errno);
        return -1;
    }
    // O_NOFOLLOW: a link planted in the target (or by an earlier entry) is never followed.
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        message = "The folder " + name + " is a link or not a folder";
        return -1;
    }
    // A tree of very many folders must not use up the descriptors: start over when full.
    if (fFolders.size() >= 64)
        CloseFolders();
    fKey.clear();
    for (size_t i = 0; i < count; ++i) {
        fKey += parts[i];
        fKey += '/';
    }
    fFolders.emplace(fKey, fd);
    return fd;
}

int SafeExtractor::MakeFolders(const std::vector<std::string>& parts, std::string& message)
{
    return Folder(parts, parts.size(), message) < 0 ? ZUV_ERROR_MAKEDIRECTORY : 0;
}

namespace {

// Large stored members are worth the second thread; smaller ones are copied at once.
constexpr std::uint64_t kHandOverMinimum = 1 << 20;

bool WriteAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies `size` bytes at `offset` of `from` to the end of `to`: inside the kernel when it can,
// through a buffer when the two files do not allow that.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t size, int to)
{
    loff_t at = static_cast<loff_t>(offset);
    bool kernel = true;
    std::vector<char> buffer;
    while (size > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
        ssize_t done;
        if (kernel) {
            done = copy_file_range(from, &at, to, nullptr, chunk, 0);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno != ENOSPC && errno != EIO && errno != EFBIG) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(1 << 20);
            done = pread(from, buffer.data(), std::min(chunk, buffer.size()), at);
            if (done < 0 && errno == EINTR)
                continue;
            if (done > 0 && !WriteAll(to, buffer.data(), static_cast<size_t>(done)))
                done = -1;
            if (done > 0)
                at += done;
        }
        if (done <= 0)
            return false;
        size -= static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace

int SafeExtractor::Complete(Job& job, int rc, std::string& message)
{
    if (rc == 0 && job.source >= 0 && !CopyRange(job.source, job.offset, job.size, job.fd)) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + job.leaf + ": " + std::strerror(errno);
    }
    if (rc == 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(job.mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        futimens(job.fd, times);
        if (job.setMode)
            fchmod(job.fd, job.mode);
    }
    if (close(job.fd) != 0 && rc == 0) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + job.leaf;
    }
    if (rc == 0 && !job.temp.empty() && renameat(job.dir, job.temp.c_str(), job.dir, job.leaf.c_str()) != 0) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot replace " + job.leaf + ": " + std::strerror(errno);
    }
    if (rc != 0)
        unlinkat(job.dir, job.temp.empty() ? job.leaf.c_str() : job.temp.c_str(), 0);
    if (job.ownsFds) {
        close(job.dir);
        close(job.source);
    }
    return rc;
}

void SafeExtractor::Work()
{
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fChanged.wait(lock, [this] { return fStop || fBusy; });
        if (!fBusy)
            return;
        Job job = std::move(fJob);
        lock.unlock();
        Outcome outcome;
        outcome.name = job.name;
        outcome.rc = Complete(job, 0, outcome.message);
        lock.lock();
        fOutcomes.push_back(std::move(outcome));
        fBusy = false;
        fChanged.notify_all();
    }
}

bool SafeExtractor::HandOver(Job& job)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fBusy)
        return false;
    // The walk goes on closing folders and ends by closing the archive: the thread has its own.
    const int dir = dup(job.dir);
    const int source = dir < 0 ? -1 : dup(job.source);
    if (source < 0) {
        if (dir >= 0)
            close(dir);
        return false;
    }
    job.dir = dir;
    job.source = source;
    job.ownsFds = true;
    fJob = std::move(job);
    fBusy = true;
    if (!fWorker.joinable())
        fWorker = std::thread(&SafeExtractor::Work, this);
    fChanged.notify_all();
    return true;
}

std::vector<SafeExtractor::Outcome> SafeExtractor::Finished()
{
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<Outcome> outcomes;
    outcomes.swap(fOutcomes);
    return outcomes;
}

void SafeExtractor::Wait()
{
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [this] { return !fBusy; });
}

int SafeExtractor::WriteFile(const std::vector<std::string>& parts, const Entry& entry, Source& data,
                             std::string& message)
{
    const int dir = Folder(parts, parts.size() - 1, message);
    if (dir < 0)
        return ZUV_ERROR_MAKEDIRECTORY;
    Job job;
    job.leaf = parts.back();
    job.dir = dir;
    job.mode = entry.mode & 0777;
    job.mtime = entry.mtime;
    // A new name is written in place. O_EXCL|O_NOFOLLOW: whatever already sits at the name (a
    // link above all) is never opened; the data goes to a temporary file instead that replaces
    // the name only when everything was written.
    job.fd = openat(dir, job.leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, job.mode);
    if (job.fd < 0 && errno == EEXIST) {
        // The name may be a file the second thread still writes: it is finished first, so the
        // later entry replaces it and not the other way round.
        Wait();
        for (int attempt = 0; attempt < 20 && job.fd < 0; ++attempt) {
            job.temp = ".plr" + std::to_string(getpid()) + "-" + std::to_string(++fTempCounter) + ".part";
            job.fd = openat(dir, job.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (job.fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (job.fd < 0) {
        message = "Cannot create " + job.leaf + ": " + std::strerror(errno);
        return ZUV_ERROR_FILE_OPEN;
    }
    // The file was made with the entry's bits; only what the umask took away is set again.
    job.setMode = !job.temp.empty() || (job.mode & fUmask) != 0;
    if (data.StoredRange(job.source, job.offset, job.size)) {
        if (job.size >= kHandOverMinimum && job.temp.empty()) {
            job.name = entry.name;
            if (HandOver(job))
                return kFinishesLater;
        }
        return Complete(job, 0, message);
    }
    bool writeFailed = false;
    int rc = data.Read(
        [&](const std::uint8_t* p, std::size_t n) {
            if (WriteAll(job.fd, reinterpret_cast<const char*>(p), n))
                return true;
            writeFailed = true;
            return false;
        },
        message);
    if (writeFailed) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + job.leaf + ": " + std::strerror(errno);
    }
    return Complete(job, rc, message);
}

namespace {

// Reads an already extracted file as the data of another entry.
class FdSource : public Source {
public:
    explicit FdSource(int fd) : fFd(fd) {}
    int Read(const DataSink& sink, std::string& message) override
    {
        std::uint8_t buf[1 << 16];
        ssize_t n;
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
                            const Entry& entry, std::string& message)
{
    Wait();  // the linked file may still be being written
    const int dir = Folder(fromParts, fromParts.size() - 1, message);
    if (dir < 0)
        return ZUV_ERROR_MAKEDIRECTORY;
    int fd = openat(dir, fromParts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        message = "The linked file was not extracted";
        return ZUV_ERROR_NOT_EXIST;
    }
    FdSource source(fd);
    const int rc = WriteFile(parts, entry, source, message);
    close(fd);
    return rc;
}

}  // namespace zuv
