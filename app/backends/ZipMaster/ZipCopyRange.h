#pragma once
// Copying a stretch of one file to the end of another through the kernel (no buffer here when
// both lie on one file system), with progress and cancel between steps.
#include <cstdint>
#include <functional>

namespace pellora {

// Copies `length` bytes at `from` of `in` to the current position of `out`. `done` grows by
// what was copied; `progress` gets it with `total` and returns false to cancel. False on a
// read or write error, on a file that ended early, or on cancel (then `cancelled` is set).
bool CopyFileRange(int in, std::uint64_t from, int out, std::uint64_t length, std::uint64_t& done, std::uint64_t total,
                   const std::function<bool(std::uint64_t, std::uint64_t)>& progress, bool& cancelled);

}  // namespace pellora
