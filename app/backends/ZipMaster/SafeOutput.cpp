/*
 * Writes output files under one base folder through directory descriptors, so that names are
 * always resolved relative to folders already opened. TSafeOutput opens the base once; OpenFolder
 * creates and opens each path part relative to the previous one, refusing links, and returns a
 * descriptor the caller must close. Probe looks at a name without following links. TOutputFile
 * creates a uniquely named temp file in such a folder, Write fills it, and Commit sets mode and
 * time and renames it over the final name, while Discard or the destructor removes an uncommitted
 * temp file.
 */
#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <QDir>
#include <QFile>

namespace pellora {
namespace {

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

// An empty base name is refused; on either failure error_ holds the reason and the base folder is
// not opened.
TSafeOutput::TSafeOutput(const QString& baseFolder) : baseFolder_(baseFolder) {
    if (baseFolder.isEmpty() || !QDir().mkpath(baseFolder)) {
        error_ = QStringLiteral("Could not create the folder ") + baseFolder;
        return;
    }
    base_ = ::open(QFile::encodeName(baseFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_ < 0) error_ = QStringLiteral("Could not open the folder ") + baseFolder + QStringLiteral(": ") + ErrnoText();
}

TSafeOutput::~TSafeOutput() {
    if (base_ >= 0) ::close(base_);
}

int TSafeOutput::OpenFolder(const QStringList& folders) {
    // Working on a duplicate lets the walk close each descriptor as it goes while base_ stays
    // open.
    int fd = ::dup(base_);
    if (fd < 0) {
        error_ = ErrnoText();
        return -1;
    }
    QString walked = baseFolder_;
    for (const QString& part : folders) {
        const QByteArray name = QFile::encodeName(part);
        walked += QLatin1Char('/') + part;
        // EEXIST is accepted so existing folders are reused; the openat below with O_DIRECTORY
        // rejects a name that is not a folder.
        if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
            error_ = QStringLiteral("Could not create the folder ") + walked + QStringLiteral(": ") + ErrnoText();
            ::close(fd);
            return -1;
        }
        // O_NOFOLLOW: a symbolic link in the chain is refused, wherever it points.
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) {
            error_ = QStringLiteral("Not a folder (or a link): ") + walked;
            return -1;
        }
        fd = next;
    }
    // With an empty list this is just a duplicate of the base descriptor.
    return fd;
}

TSafeOutput::Existing TSafeOutput::Probe(int dirFd, const QString& name) {
    struct stat st {};
    // Any failure of fstatat counts as None, not only a missing name.
    if (::fstatat(dirFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Existing::None;
    // A link counts as a file: it is replaced by the new file, never written through.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return Existing::File;
    if (S_ISDIR(st.st_mode)) return Existing::Folder;
    // Devices, pipes and sockets land here.
    return Existing::Other;
}

TOutputFile::TOutputFile(int dirFd, const QString& finalName)
    : dirFd_(dirFd), finalName_(QFile::encodeName(finalName).toStdString()) {
    // One generator, seeded once, is shared by every TOutputFile.
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // random() % 100000000 gives names such as ".plr12345678.tmp"; O_EXCL never reuses an
        // existing name, EEXIST tries another up to 100 times, and any other error stops with fd_
        // left negative.
        tempName_ = ".plr" + std::to_string(random() % 100000000u) + ".tmp";
        fd_ = ::openat(dirFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
}

TOutputFile::~TOutputFile() { Discard(); }

bool TOutputFile::Write(const char* data, std::size_t length) {
    while (length > 0) {
        // Short writes continue from where they stopped and EINTR retries; a zero or failed write
        // returns false.
        const ssize_t done = ::write(fd_, data, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

bool TOutputFile::Commit(unsigned mode, long long modificationTime) {
    if (fd_ < 0) return false;
    // Only the permission bits are applied, so 0100644 becomes 0644; mode 0 keeps the creation
    // mode.
    if (mode != 0) ::fchmod(fd_, static_cast<mode_t>(mode & 0777));
    // Access and modification times are both set to the same whole second; zero or less keeps the
    // current time.
    if (modificationTime > 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modificationTime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::futimens(fd_, times);
    }
    // fd_ is cleared before the rename so Discard never closes it a second time.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    // The rename replaces any file with the final name; when closing or renaming fails, the temp
    // file is removed.
    if (!closed || ::renameat(dirFd_, tempName_.c_str(), dirFd_, finalName_.c_str()) != 0) {
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
        tempName_.clear();
        return false;
    }
    tempName_.clear();
    return true;
}

// After Commit both fd_ and tempName_ are cleared, so this does nothing.
void TOutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty()) {
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
        tempName_.clear();
    }
}

}  // namespace pellora
