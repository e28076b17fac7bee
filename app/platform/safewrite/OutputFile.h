#pragma once
// One extracted file being written: the data goes to a temporary name in the file's own
// folder and replaces the final name only when everything was written. A failure, a cancel
// or simply dropping the object removes the temporary file and leaves whatever had the
// final name untouched; a link at the final name is replaced, never written through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/safewrite/UniqueFd.h"
#include "platform/safewrite/WriteError.h"

namespace pellora::safewrite {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // discards the file unless it was committed
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for `name` in the folder `folderFd` (which the file keeps a
    // duplicate of; the caller's descriptor stays the caller's). `mode` is the creation mode,
    // reduced by the umask. Refused when `name` is no plain step, too long, or an existing
    // folder.
    bool Create(int folderFd, std::string_view name, unsigned mode, WriteError& error);

    bool IsOpen() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    const std::string& TempName() const { return temp_; }

    // Writes all of `size` bytes; false (errno set) when the file system refuses.
    bool Write(const void* data, std::size_t size);

    // Applied by Commit: the exact permission bits (the umask does not reduce them) and the
    // modification (and access) time.
    void SetMode(unsigned mode);
    void SetModified(std::int64_t seconds, long nanoseconds = 0);

    // Sets what was asked for, closes the file and renames it over the final name. On failure
    // the temporary file is removed and `error` says why.
    bool Commit(WriteError& error);
    // Closes and removes the temporary file (nothing when there is none).
    void Discard();

private:
    UniqueFd folder_;
    UniqueFd fd_;
    std::string name_;
    std::string temp_;
    bool setMode_ = false;
    unsigned mode_ = 0;
    bool setTime_ = false;
    std::int64_t seconds_ = 0;
    long nanoseconds_ = 0;
};

// A name for a temporary file that nothing else of this process uses: ".plr<pid>-<n>.part".
std::string NextTempName();

}  // namespace pellora::safewrite
