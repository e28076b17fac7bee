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
// bytes is inflated in one piece, a larger one as a stream. The bytes come from memory that
// holds them, or from the file, read a piece at a time into a buffer kept here.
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
    // The same with job.data an offset in the open file `fd`. Throws ZipRepairError when the
    // file cannot be read.
    Verdict CheckInFile(int fd, const CheckJob& job, const KeepGoing& keepGoing);

private:
    Verdict Checked(const CheckJob& job, const KeepGoing& keepGoing);
    Verdict Stored(const CheckJob& job, const KeepGoing& keepGoing);
    Verdict Whole(const CheckJob& job);
    Verdict Streamed(const CheckJob& job, const KeepGoing& keepGoing);
    // `size` bytes of the entry's data from `from` on.
    const std::uint8_t* Bytes(const CheckJob& job, std::uint64_t from, std::size_t size);

    std::uint64_t wholeLimit_;
    libdeflate_decompressor* decompressor_ = nullptr;
    z_stream_s* stream_ = nullptr;
    std::vector<std::uint8_t> output_;
    const std::uint8_t* memory_ = nullptr;
    bool fromFile_ = false;  // read from fd_ into input_ instead of memory_
    int fd_ = -1;
    std::vector<std::uint8_t> input_;
};

// Reads exactly `size` bytes at `offset`; throws ZipRepairError when it cannot.
void ReadSource(int fd, std::uint64_t offset, std::uint8_t* to, std::size_t size);

// Whether the scan left the entry's check to be done here: not yet checked, not encrypted,
// stored or deflated.
bool NeedsCheck(const FoundEntry& e);

// The checks of all entries that need one, shared between the calling thread and, once
// started, a helper thread: each takes the next batch of neighbouring entries until none is
// left. A batch is read from the file in one piece into the taker's buffer and checked from
// there: a file read costs less than touching the pages of a mapping, and the bytes are
// still in the processor's cache when they are inflated.
class EntryChecks {
public:
    // `fd` is the open source the entries were found in.
    EntryChecks(int fd, const std::vector<FoundEntry>& entries);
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
    // Neighbouring jobs [first, end) whose data lie in [from, to) of the file; a large job is
    // a batch of its own, read piece by piece while it is checked (`whole` false).
    struct Batch {
        std::size_t first = 0;
        std::size_t end = 0;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        bool whole = true;
    };
    struct Taker {
        EntryChecker checker;
        std::vector<std::uint8_t> span;
    };
    bool Take(Taker& taker, const KeepGoing& keepGoing);
    bool CheckBatch(Taker& taker, const Batch& batch, const KeepGoing& keepGoing);
    void Helper();

    int fd_;
    std::vector<CheckJob> jobs_;
    std::vector<Batch> batches_;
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
