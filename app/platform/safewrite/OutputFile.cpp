/*
 * Writes a file under a temporary name inside a folder held open by its own descriptor, and
 * renames it over the final name on Commit. Create checks the name, duplicates the folder
 * descriptor and opens a fresh temporary file. Write appends data to it. SetMode and SetModified
 * only record values, which Commit applies before closing. A non-empty temp_ marks a file that is
 * not yet committed: Discard and the destructor unlink it, and every step that hands the file on
 * clears temp_.
 */
#include "platform/safewrite/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/safewrite/EntryName.h"

namespace pellora::safewrite {

std::string NextTempName() {
    // Atomic, so that threads creating files at the same time get different numbers; the process
    // id keeps names apart between running instances.
    static std::atomic<unsigned> counter{0};
    return ".plr" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part";
}

OutputFile::~OutputFile() { Discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::move(other.fd_)),
      name_(std::move(other.name_)),
      temp_(std::move(other.temp_)),
      setMode_(other.setMode_),
      mode_(other.mode_),
      setTime_(other.setTime_),
      seconds_(other.seconds_),
      nanoseconds_(other.nanoseconds_) {
    // Cleared so that the moved-from object's destructor does not unlink the file this object now
    // owns.
    other.temp_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The file this object held is dropped first, just as it would be on destruction.
        Discard();
        folder_ = std::move(other.folder_);
        fd_ = std::move(other.fd_);
        name_ = std::move(other.name_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
        setMode_ = other.setMode_;
        mode_ = other.mode_;
        setTime_ = other.setTime_;
        seconds_ = other.seconds_;
        nanoseconds_ = other.nanoseconds_;
    }
    return *this;
}

bool OutputFile::Create(int folderFd, std::string_view name, unsigned mode, WriteError& error) {
    // Calling Create on an object already in use discards its previous uncommitted file.
    Discard();
    name_.assign(name);
    setMode_ = setTime_ = false;
    if (!IsPlainStep(name)) {
        error.Set(WriteError::Kind::BadStep, 0, name_, name_);
        return false;
    }
    // Checked before any data is written: the final name must be usable by the rename.
    if (name.size() > NAME_MAX) {
        error.Set(WriteError::Kind::Create, ENAMETOOLONG, name_, name_);
        return false;
    }
    struct stat st {};
    // A folder at the final name would make the closing rename fail after all the data had been
    // written. A file or link there is fine, because the rename replaces it.
    if (::fstatat(folderFd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        error.Set(WriteError::Kind::Create, EISDIR, name_, name_);
        return false;
    }
    // The duplicate keeps the folder usable for Commit and Discard after the caller closes its own
    // descriptor.
    folder_.Reset(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!folder_) {
        error.Set(WriteError::Kind::Create, errno, name_, name_);
        return false;
    }
    // O_EXCL|O_NOFOLLOW: the temporary name is always a new file, never something planted.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = NextTempName();
        // Bits above 07777 are dropped, and the umask reduces the rest.
        fd_.Reset(::openat(folder_.Get(), temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           static_cast<mode_t>(mode & 07777)));
        // Only a name clash (EEXIST) leads to another name, at most 100 tries. Any other error
        // stops at once and is reported with its errno.
        if (fd_ || errno != EEXIST) break;
    }
    if (!fd_) {
        error.Set(WriteError::Kind::Create, errno, name_, name_);
        temp_.clear();
        folder_.Reset();
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd_.Get(), p, size);
        // A write interrupted by a signal before it wrote anything is simply retried.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A write that returns zero would loop forever, so it is reported as an I/O error.
            if (done == 0) errno = EIO;
            return false;
        }
        // Short writes advance through the data: with 10 bytes asked and 4 written, the next round
        // writes the remaining 6.
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void OutputFile::SetMode(unsigned mode) {
    setMode_ = true;
    mode_ = mode & 07777;
}

void OutputFile::SetModified(std::int64_t seconds, long nanoseconds) {
    setTime_ = true;
    seconds_ = seconds;
    nanoseconds_ = nanoseconds;
}

bool OutputFile::Commit(WriteError& error) {
    if (!fd_) {
        error.Set(WriteError::Kind::Write, EBADF, name_, name_);
        Discard();
        return false;
    }
    // fchmod sets the exact bits, because the umask does not apply to it.
    if (setMode_) ::fchmod(fd_.Get(), static_cast<mode_t>(mode_));
    if (setTime_) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds_);
        times[0].tv_nsec = times[1].tv_nsec = nanoseconds_;
        ::futimens(fd_.Get(), times);
    }
    // Release hands the descriptor to close, so fd_ is empty whatever close returns. A failing
    // close means the data may be incomplete, so the rename is not attempted.
    if (::close(fd_.Release()) != 0) {
        error.Set(WriteError::Kind::Write, errno, name_, name_);
        Discard();
        return false;
    }
    // The final name is replaced in one step: a file or link there is swapped for the new file and
    // never written through.
    if (::renameat(folder_.Get(), temp_.c_str(), folder_.Get(), name_.c_str()) != 0) {
        error.Set(WriteError::Kind::Replace, errno, name_, name_);
        Discard();
        return false;
    }
    // Cleared before returning, so the destructor's Discard leaves the committed file alone.
    temp_.clear();
    folder_.Reset();
    return true;
}

void OutputFile::Discard() {
    fd_.Reset();
    // Without folder_ there is nothing to unlink against, so a moved-from or never-created object
    // skips the unlink.
    if (!temp_.empty() && folder_) ::unlinkat(folder_.Get(), temp_.c_str(), 0);
    temp_.clear();
    folder_.Reset();
}

}  // namespace pellora::safewrite
