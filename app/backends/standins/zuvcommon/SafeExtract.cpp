#include "SafeExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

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
    if (fRoot >= 0)
        close(fRoot);
}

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
    return true;
}

int SafeExtractor::OpenFolder(const std::vector<std::string>& parts, size_t count, int& fd,
                              std::string& message)
{
    fd = dup(fRoot);
    for (size_t i = 0; i < count; ++i) {
        if (mkdirat(fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            message = "Cannot create the folder " + parts[i] + ": " + std::strerror(errno);
            close(fd);
            return ZUV_ERROR_MAKEDIRECTORY;
        }
        // O_NOFOLLOW: a link planted in the target (or by an earlier entry) is never followed.
        int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        if (next < 0) {
            message = "The folder " + parts[i] + " is a link or not a folder";
            return ZUV_ERROR_MAKEDIRECTORY;
        }
        fd = next;
    }
    return 0;
}

int SafeExtractor::MakeFolders(const std::vector<std::string>& parts, std::string& message)
{
    int fd = -1;
    int rc = OpenFolder(parts, parts.size(), fd, message);
    if (rc == 0)
        close(fd);
    return rc;
}

int SafeExtractor::WriteFile(const std::vector<std::string>& parts, const Entry& entry, Source& data,
                             std::string& message)
{
    int dir = -1;
    int rc = OpenFolder(parts, parts.size() - 1, dir, message);
    if (rc != 0)
        return rc;
    const std::string& leaf = parts.back();
    std::string temp;
    int fd = -1;
    std::random_device rd;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temp = ".plr" + std::to_string(rd()) + ".part";
        fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        message = "Cannot create " + leaf + ": " + std::strerror(errno);
        close(dir);
        return ZUV_ERROR_FILE_OPEN;
    }
    bool writeFailed = false;
    rc = data.Read(
        [&](const std::uint8_t* p, std::size_t n) {
            while (n > 0) {
                ssize_t w = write(fd, p, n);
                if (w <= 0) {
                    writeFailed = true;
                    return false;
                }
                p += w;
                n -= static_cast<size_t>(w);
            }
            return true;
        },
        message);
    if (writeFailed) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + leaf + ": " + std::strerror(errno);
    }
    if (rc == 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(entry.mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        futimens(fd, times);
        fchmod(fd, entry.mode & 0777);
    }
    if (close(fd) != 0 && rc == 0) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot write " + leaf;
    }
    if (rc == 0 && renameat(dir, temp.c_str(), dir, leaf.c_str()) != 0) {
        rc = ZUV_ERROR_CANNOT_WRITE;
        message = "Cannot replace " + leaf + ": " + std::strerror(errno);
    }
    if (rc != 0)
        unlinkat(dir, temp.c_str(), 0);
    close(dir);
    return rc;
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
    int dir = -1;
    int rc = OpenFolder(fromParts, fromParts.size() - 1, dir, message);
    if (rc != 0)
        return rc;
    int fd = openat(dir, fromParts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        message = "The linked file was not extracted";
        return ZUV_ERROR_NOT_EXIST;
    }
    FdSource source(fd);
    rc = WriteFile(parts, entry, source, message);
    close(fd);
    return rc;
}

}  // namespace zuv
