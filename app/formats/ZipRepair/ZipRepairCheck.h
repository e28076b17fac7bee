#pragma once
// Checking found entries against their CRC-32 (inside the repair only). The archive written
// does not depend on the verdicts, so the checks can run on a second thread while the entries
// are copied; either way every entry gets the same verdict.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ZipRepairScan.h"

struct libdeflate_decompressor;
struct z_stream_s;

namespace pellora::ziprepair {

// What one check needs of an entry.
struct CheckJob {
    std::uint64_t data = 0;  // first byte of the data in the source
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
};

// Asked now and then during a long check; false stops it.
using KeepGoing = std::function<bool()>;

// Checks one entry after another with buffers it keeps: a deflated entry up to `wholeLimit`
// bytes is inflated in one piece, a larger one as a stream.
class EntryChecker {
public:
    enum class Verdict : std::uint8_t { Passed, Failed, Stopped };
    static constexpr std::uint64_t kWholeLimit = std::uint64_t(32) << 20;

    explicit EntryChecker(std::uint64_t wholeLimit = kWholeLimit);  // throws std::bad_alloc
    ~EntryChecker();
    EntryChecker(const EntryChecker&) = delete;
    EntryChecker& operator=(const EntryChecker&) = delete;

    // Whether the data at job.data give the recorded CRC-32 and size.
    Verdict Check(const std::uint8_t* source, const CheckJob& job, const KeepGoing& keepGoing);

private:
    Verdict Stored(const std::uint8_t* source, const CheckJob& job, const KeepGoing& keepGoing);
    Verdict Whole(const std::uint8_t* source, const CheckJob& job);
    Verdict Streamed(const std::uint8_t* source, const CheckJob& job, const KeepGoing& keepGoing);

    std::uint64_t wholeLimit_;
    libdeflate_decompressor* decompressor_ = nullptr;
    z_stream_s* stream_ = nullptr;
    std::vector<std::uint8_t> output_;
};

// Whether the scan left the entry's check to be done here: not yet checked, not encrypted,
// stored or deflated.
bool NeedsCheck(const FoundEntry& e);

// The checks of all entries that need one, shared between the calling thread and, once
// started, a helper thread: each takes the next unchecked entry until none is left.
class EntryChecks {
public:
    EntryChecks(const std::uint8_t* source, const std::vector<FoundEntry>& entries);
    ~EntryChecks();  // stops the helper and waits for it
    EntryChecks(const EntryChecks&) = delete;
    EntryChecks& operator=(const EntryChecks&) = delete;

    // A second thread starts taking entries now (nothing when no thread can be had: the
    // calling thread then does all of them in CheckRest).
    void StartHelper();
    // Takes entries on the calling thread until none is left, then waits for the helper.
    // `keepGoing` is asked between entries, within long ones and while waiting; false when it
    // said stop.
    bool CheckRest(const KeepGoing& keepGoing);
    // Compressed bytes checked so far, of all that need checking (any thread may ask).
    std::uint64_t Done() const { return doneBytes_.load(std::memory_order_relaxed); }
    std::uint64_t Total() const { return totalBytes_; }
    // The verdicts into the entries (after CheckRest returned true).
    void Apply(std::vector<FoundEntry>& entries) const;

private:
    bool Take(EntryChecker& checker, const KeepGoing& keepGoing);
    void Helper();

    const std::uint8_t* source_;
    std::vector<CheckJob> jobs_;
    std::vector<std::size_t> entryOf_;
    std::vector<FoundEntry::Check> verdicts_;
    std::uint64_t totalBytes_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::uint64_t> doneBytes_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable helperEnded_;
    bool helperRunning_ = false;  // under mutex_
    std::exception_ptr helperError_;
    std::thread helper_;
};

}  // namespace pellora::ziprepair
