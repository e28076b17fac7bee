/*
 * Adapts the cabinet library's file calls (open, read, write, close, seek, delete) to POSIX calls
 * on plain file descriptors, which travel as CAB_INT_PTR handles. Each call returns -1, or
 * unsigned(-1) for Read and Write, on failure and stores errno through `err` when that pointer is
 * not null. Read and Write loop until the whole count is moved, retrying after EINTR, so callers
 * see either a full transfer, a short read at end of file, or an error.
 */
#include "CabFileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pellora::cabfile {

CAB_INT_PTR Open(const char* path, int oflag, int pmode, int* err) {
    // O_CLOEXEC keeps these descriptors from being inherited by any program the process starts.
    int flags = O_CLOEXEC;
    // Only the two low bits select the access mode; 0 and the unused value 3 both fall back to
    // read-only.
    switch (oflag & 3) {
        case CAB_O_WRONLY:
            flags |= O_WRONLY;
            break;
        case CAB_O_RDWR:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
    }
    // Exclusive create wins over truncate, and truncate creates only when create is also set; for
    // example CREAT|TRUNC gives O_TRUNC|O_CREAT, while TRUNC alone fails on a missing file.
    const bool create = oflag & CAB_O_CREAT;
    if (create && (oflag & CAB_O_EXCL))
        flags |= O_CREAT | O_EXCL;
    else if (oflag & CAB_O_TRUNC)
        flags |= O_TRUNC | (create ? O_CREAT : 0);
    else if (create)
        flags |= O_CREAT;
    // Only the write bit of pmode is looked at: without it a newly created file gets 0444, before
    // the process umask is applied.
    mode_t mode = (pmode & CAB_S_IWRITE) ? 0644 : 0444;
    int fd = ::open(path, flags, mode);
    if (fd < 0) {
        if (err) *err = errno;
        return -1;
    }
    // Delete-on-close: the descriptor keeps the data alive after the name is gone.
    if ((oflag & CAB_O_TEMPORARY) && create) ::unlink(path);
    if (oflag & CAB_O_SEQUENTIAL) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (oflag & CAB_O_RANDOM) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // Append is a single seek to the end at open time; O_APPEND is not set, so a later Seek
    // changes where writes land.
    if (oflag & CAB_O_APPEND) ::lseek(fd, 0, SEEK_END);
    return fd;
}

unsigned Read(CAB_INT_PTR hf, void* buffer, unsigned cb, int* err) {
    unsigned done = 0;
    while (done < cb) {
        // Reads continue from the last offset, so a call for 100 bytes with 60 left returns 60
        // once read reports end of file.
        ssize_t n = ::read(int(hf), static_cast<char*>(buffer) + done, cb - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = errno;
            return unsigned(-1);
        }
        if (n == 0) break;
        done += unsigned(n);
    }
    return done;
}

unsigned Write(CAB_INT_PTR hf, const void* buffer, unsigned cb, int* err) {
    unsigned done = 0;
    while (done < cb) {
        ssize_t n = ::write(int(hf), static_cast<const char*>(buffer) + done, cb - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = errno;
            return unsigned(-1);
        }
        done += unsigned(n);
    }
    return done;
}

int Close(CAB_INT_PTR hf, int* err) {
    if (::close(int(hf)) != 0) {
        if (err) *err = errno;
        return -1;
    }
    return 0;
}

long Seek(CAB_INT_PTR hf, long distance, int seekType, int* err) {
    // 1 and 2 map to SEEK_CUR and SEEK_END; any other value, 0 included, seeks from the start.
    int whence = seekType == 1 ? SEEK_CUR : seekType == 2 ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(int(hf), off_t(distance), whence);
    if (at < 0) {
        if (err) *err = errno;
        return -1;
    }
    return long(at);
}

int Delete(const char* path, int* err) {
    if (::unlink(path) != 0) {
        if (err) *err = errno;
        return -1;
    }
    return 0;
}

}  // namespace pellora::cabfile
