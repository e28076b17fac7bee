/*
 * Verifies the CRC-32 of found entries without loading the whole source. EntryChecker checks one
 * entry, either from memory or by reading the descriptor. A stored entry is summed directly, an
 * entry within wholeLimit_ is inflated at once with libdeflate, and a larger one is inflated piece
 * by piece with zlib. EntryChecks groups the entries that need checking into batches, and the
 * calling thread and an optional helper thread each take the next batch from the atomic next_.
 * Each thread uses its own Taker and writes only the verdicts of its own batches. The order is:
 * construct, optionally StartHelper, CheckRest, then Apply.
 */
#include "ZipRepairCheck.h"

#include <libdeflate.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace pellora::ziprepair {

namespace {

// Pieces of a long check between two questions whether to go on.
constexpr std::uint64_t kStoredPiece = std::uint64_t(64) << 20;
// Read pieces from the file and output pieces of the streaming inflater, 1 MiB each.
constexpr std::uint64_t kStreamInput = std::uint64_t(1) << 20;
constexpr std::size_t kStreamOutput = std::size_t(1) << 20;
// Neighbouring entries read and checked together: small enough to stay in the processor's
// cache between the read and the inflation.
constexpr std::uint64_t kBatchBytes = std::uint64_t(256) << 10;

}  // namespace

// Throws std::bad_alloc when libdeflate cannot allocate its decompressor; the zlib stream is only
// created by the first streamed entry.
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
    memory_ = source;
    fromFile_ = false;
    return Checked(job, keepGoing);
}

EntryChecker::Verdict EntryChecker::CheckInFile(int fd, const CheckJob& job, const KeepGoing& keepGoing) {
    memory_ = nullptr;
    fromFile_ = true;
    fd_ = fd;
    return Checked(job, keepGoing);
}

// A method of 0 is summed as stored. Other methods go to a one-shot inflate when they fit
// wholeLimit_, and otherwise to the streaming inflate.
EntryChecker::Verdict EntryChecker::Checked(const CheckJob& job, const KeepGoing& keepGoing) {
    if (job.method == 0) return Stored(job, keepGoing);
    // Read from the file, the compressed data must fit the input buffer too.
    if (job.uncompressedSize <= wholeLimit_ && (!fromFile_ || job.compressedSize <= wholeLimit_)) return Whole(job);
    return Streamed(job, keepGoing);
}

// In file mode the bytes land in input_, which is reused, so the pointer is valid only until the
// next call.
const std::uint8_t* EntryChecker::Bytes(const CheckJob& job, std::uint64_t from, std::size_t size) {
    if (!fromFile_) return memory_ + job.data + from;
    if (input_.size() < size) input_.resize(size);
    ReadSource(fd_, job.data + from, input_.data(), size);
    return input_.data();
}

// The first piece is checked without asking keepGoing; it is asked before each later piece.
EntryChecker::Verdict EntryChecker::Stored(const CheckJob& job, const KeepGoing& keepGoing) {
    if (job.compressedSize != job.uncompressedSize) return Verdict::Failed;
    const std::uint64_t piece = fromFile_ ? kStreamInput : kStoredPiece;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < job.compressedSize;) {
        if (done > 0 && keepGoing && !keepGoing()) return Verdict::Stopped;
        const std::size_t n = std::size_t(std::min(job.compressedSize - done, piece));
        crc = libdeflate_crc32(crc, Bytes(job, done, n), n);
        done += n;
    }
    return crc == job.crc ? Verdict::Passed : Verdict::Failed;
}

// The whole entry at once into a buffer kept from entry to entry: the decoder's fastest path.
EntryChecker::Verdict EntryChecker::Whole(const CheckJob& job) {
    const std::size_t size = std::size_t(job.uncompressedSize);
    // The buffer holds at least one byte so data() is usable for an empty entry.
    if (output_.size() < std::max<std::size_t>(size, 1)) output_.resize(std::max<std::size_t>(size, 1));
    const std::uint8_t* in = Bytes(job, 0, std::size_t(job.compressedSize));
    std::size_t produced = 0;
    const libdeflate_result r = libdeflate_deflate_decompress_ex(decompressor_, in, std::size_t(job.compressedSize),
                                                                 output_.data(), size, nullptr, &produced);
    // libdeflate reports success even when it fills less than the buffer, so produced must equal
    // the stated size; more output than that fails as insufficient space.
    if (r != LIBDEFLATE_SUCCESS || produced != size) return Verdict::Failed;
    return libdeflate_crc32(0, output_.data(), produced) == job.crc ? Verdict::Passed : Verdict::Failed;
}

// An entry too large to hold: inflated piece by piece, reading at most its compressed size.
EntryChecker::Verdict EntryChecker::Streamed(const CheckJob& job, const KeepGoing& keepGoing) {
    if (!stream_) {
        auto* z = new z_stream{};
        // The negative window size selects raw deflate, with no zlib header or trailer, as in ZIP
        // entries; a stream that is already there is reset and reused.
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
            // At most compressedSize bytes are fed in total. When all are used without reaching
            // the stream end, the loop breaks and the status fails the check.
            const std::uint64_t n = std::min(job.compressedSize - fed, kStreamInput);
            if (n == 0) break;
            if (fed > 0 && keepGoing && !keepGoing()) return Verdict::Stopped;
            z.next_in = const_cast<Bytef*>(Bytes(job, fed, std::size_t(n)));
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
        // Z_BUF_ERROR with no input left means zlib needs more input, so the loop goes back to
        // refill.
        if (status == Z_BUF_ERROR && z.avail_in == 0) continue;  // wants more input
        if (status != Z_OK) break;
    }
    return status == Z_STREAM_END && crc == job.crc && produced == job.uncompressedSize ? Verdict::Passed
                                                                                        : Verdict::Failed;
}

// pread is repeated until size bytes arrive, and retried on EINTR; a return of 0 means end of file
// and is reported as EIO.
void ReadSource(int fd, std::uint64_t offset, std::uint8_t* to, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Nothing more where the scan found data: the file was cut meanwhile.
            throw ZipRepairError(std::string("Cannot read the damaged archive: ") + std::strerror(n < 0 ? errno : EIO));
        }
        to += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
}

// An entry is checked only if no verdict is set, flag bit 0 (encryption) is clear, and the method
// is stored (0) or deflate (8).
bool NeedsCheck(const FoundEntry& e) {
    return e.check == FoundEntry::Check::NotPossible && !(e.flags & 0x01) && (e.method == 0 || e.method == 8);
}

EntryChecks::EntryChecks(int fd, const std::vector<FoundEntry>& entries) : fd_(fd) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FoundEntry& e = entries[i];
        if (!NeedsCheck(e)) continue;
        const CheckJob job{e.DataOffset(), e.compressedSize, e.uncompressedSize, e.crc, e.method};
        const std::uint64_t end = job.data + job.compressedSize;
        Batch* last = batches_.empty() ? nullptr : &batches_.back();
        // An entry over 256 KiB gets its own batch and is read through CheckInFile. Smaller
        // entries join the previous batch while they start at or after its end and the span from
        // the batch's start stays within 256 KiB; gaps between entries are read along with them.
        // Example: entries at 0 and 120 KiB, each 100 KiB, share the span 0–220 KiB, while an
        // entry of 50 KiB at 230 KiB would reach 280 KiB and starts a new batch.
        if (job.compressedSize > kBatchBytes) {
            batches_.push_back({jobs_.size(), jobs_.size() + 1, job.data, end, false});
        } else if (last && last->whole && job.data >= last->to && end - last->from <= kBatchBytes) {
            last->end = jobs_.size() + 1;
            last->to = end;
        } else {
            batches_.push_back({jobs_.size(), jobs_.size() + 1, job.data, end, true});
        }
        jobs_.push_back(job);
        entryOf_.push_back(i);
        totalBytes_ += e.compressedSize;
    }
    // An entry that is never reached because of a stop keeps NotPossible.
    verdicts_.assign(jobs_.size(), FoundEntry::Check::NotPossible);
}

EntryChecks::~EntryChecks() {
    // The helper is stopped and joined so it never outlives the jobs and verdicts it uses.
    stop_.store(true);
    if (helper_.joinable()) helper_.join();
}

void EntryChecks::StartHelper() {
    // A helper starts only with two or more batches and only once. The lock makes sure
    // helperRunning_ is set before the helper can clear it at its end. If the thread cannot be
    // created, helperRunning_ stays false.
    if (batches_.size() < 2 || helper_.joinable()) return;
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
        Taker taker;
        // The helper asks only stop_, so the progress callback is only ever called on the calling
        // thread; an exception is kept for CheckRest to rethrow.
        Take(taker, [this] { return !stop_.load(std::memory_order_relaxed); });
    } catch (...) {
        helperError_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    helperRunning_ = false;
    helperEnded_.notify_all();
}

bool EntryChecks::Take(Taker& taker, const KeepGoing& keepGoing) {
    for (;;) {
        // fetch_add hands each batch index to exactly one thread; reaching the end returns true
        // unless a stop was asked.
        const std::size_t b = next_.fetch_add(1);
        if (b >= batches_.size()) return !stop_.load(std::memory_order_relaxed);
        if (!CheckBatch(taker, batches_[b], keepGoing)) return false;
    }
}

bool EntryChecks::CheckBatch(Taker& taker, const Batch& batch, const KeepGoing& keepGoing) {
    // keepGoing is asked before a whole batch is read, which also counts as the question for its
    // first entry.
    if (batch.whole) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        if (keepGoing && !keepGoing()) return false;
        taker.span.resize(std::size_t(batch.to - batch.from));
        ReadSource(fd_, batch.from, taker.span.data(), taker.span.size());
    }
    for (std::size_t i = batch.first; i < batch.end; ++i) {
        // Asked before every entry, as when the entries were taken one at a time.
        if (i > batch.first || !batch.whole) {
            if (stop_.load(std::memory_order_relaxed)) return false;
            if (keepGoing && !keepGoing()) return false;
        }
        EntryChecker::Verdict v;
        if (batch.whole) {
            // Offsets are moved to be relative to the span that was read.
            CheckJob inSpan = jobs_[i];
            inSpan.data -= batch.from;
            v = taker.checker.Check(taker.span.data(), inSpan, keepGoing);
        } else {
            v = taker.checker.CheckInFile(fd_, jobs_[i], keepGoing);
        }
        // A stopped entry gets no verdict and ends this thread's taking.
        if (v == EntryChecker::Verdict::Stopped) return false;
        verdicts_[i] = v == EntryChecker::Verdict::Passed ? FoundEntry::Check::Passed : FoundEntry::Check::Failed;
        // Feeds Done() for the shared progress count.
        doneBytes_.fetch_add(jobs_[i].compressedSize, std::memory_order_relaxed);
    }
    return true;
}

bool EntryChecks::CheckRest(const KeepGoing& keepGoing) {
    // Batches the helper has not taken are checked on the calling thread; a stop sets stop_ so the
    // helper ends too.
    if (next_.load() < batches_.size()) {
        Taker taker;
        if (!Take(taker, keepGoing)) {
            stop_.store(true);
            return false;
        }
    }
    {
        // The helper may still be on its last entry.
        std::unique_lock<std::mutex> lock(mutex_);
        while (helperRunning_) {
            // Waits 40 ms at a time and releases the lock while calling keepGoing, so the helper
            // can take the lock to finish and progress keeps being reported.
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
    // entryOf_ maps each job back to the index of its entry.
    for (std::size_t k = 0; k < jobs_.size(); ++k) entries[entryOf_[k]].check = verdicts_[k];
}

}  // namespace pellora::ziprepair
