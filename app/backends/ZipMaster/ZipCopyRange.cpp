/*
 * Copies a byte range from one descriptor to the output's current position in steps of at most 8
 * MiB. It asks the kernel first and falls back to a positioned read and a write when the kernel
 * declines. After each step it reports the running count, so the caller can cancel between steps.
 */
#include "ZipCopyRange.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pellora {
namespace {

constexpr std::uint64_t kCopyStep = 8u << 20;  // progress and cancel between steps

}  // namespace

bool CopyFileRange(int in, std::uint64_t from, int out, std::uint64_t length, std::uint64_t& done, std::uint64_t total,
                   const std::function<bool(std::uint64_t, std::uint64_t)>& progress, bool& cancelled) {
    loff_t at = loff_t(from);
    while (length > 0) {
        const std::size_t step = std::size_t(std::min(length, kCopyStep));
        // Passing &at reads from an explicit offset and advances it without touching the input's
        // own position; nullptr for the output writes at its current position and advances that.
        ssize_t n = copy_file_range(in, &at, out, nullptr, step, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // Another file system or an old kernel: through a buffer.
            static thread_local std::vector<char> buffer(1 << 20);
            n = pread(in, buffer.data(), std::min(step, buffer.size()), at);
            if (n > 0) {
                for (ssize_t put = 0; put < n;) {
                    const ssize_t w = write(out, buffer.data() + put, std::size_t(n - put));
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) return false;
                    put += w;
                }
                // Only the fallback moves `at` by hand; on success copy_file_range has already
                // advanced it.
                at += n;
            }
        }
        // A zero from either path means the input ended before `length` bytes were copied.
        if (n <= 0) return false;  // a read error, or the file ended early
        length -= std::uint64_t(n);
        done += std::uint64_t(n);
        if (progress && !progress(done, total)) {
            cancelled = true;
            return false;
        }
    }
    return true;
}

}  // namespace pellora
