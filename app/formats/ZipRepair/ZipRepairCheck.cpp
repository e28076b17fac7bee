#include "ZipRepairCheck.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

namespace pellora::ziprepair {

namespace {

// Pieces of a long check between two questions whether to go on.
constexpr std::uint64_t kStoredPiece = std::uint64_t(64) << 20;
constexpr std::uint64_t kStreamInput = std::uint64_t(1) << 20;
constexpr std::size_t kStreamOutput = std::size_t(1) << 20;

}  // namespace

EntryChecker::EntryChecker(std::uint64_t wholeLimit) : wholeLimit_(wholeLimit) {
    decompressor_ = libdeflate_alloc_decompressor();
    if (!decompressor_) throw std::bad_alloc();
}

EntryChecker::~EntryChecker() {
    libdeflate_free_decompressor(decompressor_);
    if (stream_) {
        inflateEnd(stream_);
        delete stream_;
    }
}

EntryChecker::Verdict EntryChecker::Check(const std::uint8_t* source, const CheckJob& job, const KeepGoing& keepGoing) {
    if (job.method == 0) return Stored(source, job, keepGoing);
    if (job.uncompressedSize <= wholeLimit_) return Whole(source, job);
    return Streamed(source, job, keepGoing);
}

EntryChecker::Verdict EntryChecker::Stored(const std::uint8_t* source, const CheckJob& job,
                                           const KeepGoing& keepGoing) {
    if (job.compressedSize != job.uncompressedSize) return Verdict::Failed;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < job.compressedSize;) {
        if (done > 0 && keepGoing && !keepGoing()) return Verdict::Stopped;
        const std::uint64_t n = std::min(job.compressedSize - done, kStoredPiece);
        crc = libdeflate_crc32(crc, source + job.data + done, std::size_t(n));
        done += n;
    }
    return crc == job.crc ? Verdict::Passed : Verdict::Failed;
}

// The whole entry at once into a buffer kept from entry to entry: the decoder's fastest path.
EntryChecker::Verdict EntryChecker::Whole(const std::uint8_t* source, const CheckJob& job) {
    const std::size_t size = std::size_t(job.uncompressedSize);
    if (output_.size() < std::max<std::size_t>(size, 1)) output_.resize(std::max<std::size_t>(size, 1));
    std::size_t produced = 0;
    const libdeflate_result r = libdeflate_deflate_decompress_ex(
        decompressor_, source + job.data, std::size_t(job.compressedSize), output_.data(), size, nullptr, &produced);
    if (r != LIBDEFLATE_SUCCESS || produced != size) return Verdict::Failed;
    return libdeflate_crc32(0, output_.data(), produced) == job.crc ? Verdict::Passed : Verdict::Failed;
}

// An entry too large to hold: inflated piece by piece, reading at most its compressed size.
EntryChecker::Verdict EntryChecker::Streamed(const std::uint8_t* source, const CheckJob& job,
                                             const KeepGoing& keepGoing) {
    if (!stream_) {
        auto* z = new z_stream{};
        if (inflateInit2(z, -MAX_WBITS) != Z_OK) {
            delete z;
            throw std::bad_alloc();
        }
        stream_ = z;
    } else if (inflateReset(stream_) != Z_OK) {
        return Verdict::Failed;
    }
    if (output_.size() < kStreamOutput) output_.resize(kStreamOutput);
    z_stream& z = *stream_;
    z.avail_in = 0;
    std::uint32_t crc = 0;
    std::uint64_t fed = 0;
    std::uint64_t produced = 0;
    int status = Z_OK;
    for (;;) {
        if (z.avail_in == 0) {
            const std::uint64_t n = std::min(job.compressedSize - fed, kStreamInput);
            if (n == 0) break;
            if (fed > 0 && keepGoing && !keepGoing()) return Verdict::Stopped;
            z.next_in = const_cast<Bytef*>(source + job.data + fed);
            z.avail_in = uInt(n);
            fed += n;
        }
        z.next_out = output_.data();
        z.avail_out = uInt(output_.size());
        status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = output_.size() - z.avail_out;
        crc = libdeflate_crc32(crc, output_.data(), made);
        produced += made;
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && z.avail_in == 0) continue;  // wants more input
        if (status != Z_OK) break;
    }
    return status == Z_STREAM_END && crc == job.crc && produced == job.uncompressedSize ? Verdict::Passed
                                                                                        : Verdict::Failed;
}

bool NeedsCheck(const FoundEntry& e) {
    return e.check == FoundEntry::Check::NotPossible && !(e.flags & 0x01) && (e.method == 0 || e.method == 8);
}

EntryChecks::EntryChecks(const std::uint8_t* source, const std::vector<FoundEntry>& entries) : source_(source) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FoundEntry& e = entries[i];
        if (!NeedsCheck(e)) continue;
        jobs_.push_back({e.DataOffset(), e.compressedSize, e.uncompressedSize, e.crc, e.method});
        entryOf_.push_back(i);
        totalBytes_ += e.compressedSize;
    }
    verdicts_.assign(jobs_.size(), FoundEntry::Check::NotPossible);
}

EntryChecks::~EntryChecks() {
    stop_.store(true);
    if (helper_.joinable()) helper_.join();
}

void EntryChecks::StartHelper() {
    if (jobs_.size() < 2 || helper_.joinable()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        helper_ = std::thread(&EntryChecks::Helper, this);
        helperRunning_ = true;
    } catch (const std::system_error&) {
        // No second thread: the calling thread checks everything.
    }
}

void EntryChecks::Helper() {
    try {
        EntryChecker checker;
        Take(checker, [this] { return !stop_.load(std::memory_order_relaxed); });
    } catch (...) {
        helperError_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    helperRunning_ = false;
    helperEnded_.notify_all();
}

bool EntryChecks::Take(EntryChecker& checker, const KeepGoing& keepGoing) {
    for (;;) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        if (keepGoing && !keepGoing()) return false;
        const std::size_t i = next_.fetch_add(1);
        if (i >= jobs_.size()) return true;
        const EntryChecker::Verdict v = checker.Check(source_, jobs_[i], keepGoing);
        if (v == EntryChecker::Verdict::Stopped) return false;
        verdicts_[i] = v == EntryChecker::Verdict::Passed ? FoundEntry::Check::Passed : FoundEntry::Check::Failed;
        doneBytes_.fetch_add(jobs_[i].compressedSize, std::memory_order_relaxed);
    }
}

bool EntryChecks::CheckRest(const KeepGoing& keepGoing) {
    if (next_.load() < jobs_.size()) {
        EntryChecker checker;
        if (!Take(checker, keepGoing)) {
            stop_.store(true);
            return false;
        }
    }
    {
        // The helper may still be on its last entry.
        std::unique_lock<std::mutex> lock(mutex_);
        while (helperRunning_) {
            if (helperEnded_.wait_for(lock, std::chrono::milliseconds(40), [this] { return !helperRunning_; })) break;
            lock.unlock();
            const bool go = !keepGoing || keepGoing();
            lock.lock();
            if (!go) {
                stop_.store(true);
                return false;
            }
        }
    }
    if (helper_.joinable()) helper_.join();
    if (helperError_) std::rethrow_exception(helperError_);
    return true;
}

void EntryChecks::Apply(std::vector<FoundEntry>& entries) const {
    for (std::size_t k = 0; k < jobs_.size(); ++k) entries[entryOf_[k]].check = verdicts_[k];
}

}  // namespace pellora::ziprepair
