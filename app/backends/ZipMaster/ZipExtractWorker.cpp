/*
 * Runs the decoding of one archive entry at a time on its own thread. Start places a job in
 * inHand_. Run takes it, decodes it through ReadPlainEntry without holding the lock, and then
 * moves it to finished_, where TakeFinished collects it. inHand_, finished_ and stop_ all share
 * lock_ and changed_. The thread takes a new job only once the previous finished one has been
 * taken, so at most one job waits in each slot.
 */
#include "ZipExtractWorker.h"

#include <chrono>

namespace pellora {

TZipExtractWorker::TZipExtractWorker(int archiveFd, std::uint64_t archiveSize, const std::atomic<bool>& cancel)
    : archiveFd_(archiveFd), archiveSize_(archiveSize), cancel_(cancel), thread_([this] { Run(); }) {}

TZipExtractWorker::~TZipExtractWorker() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // stop_ does not cut short a job already in hand: Run checks it only in its wait. So the
        // job in hand ends on its own, or through cancel_, before join returns.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool TZipExtractWorker::Free() {
    std::lock_guard<std::mutex> guard(lock_);
    return !inHand_ && !finished_;
}

QString TZipExtractWorker::NameInHand() {
    std::lock_guard<std::mutex> guard(lock_);
    return inHand_ ? inHand_->name : QString();
}

void TZipExtractWorker::Start(Job job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        inHand_.emplace(std::move(job));
    }
    changed_.notify_all();
}

std::optional<TZipExtractWorker::Job> TZipExtractWorker::TakeFinished() {
    std::lock_guard<std::mutex> guard(lock_);
    std::optional<Job> job = std::move(finished_);
    finished_.reset();
    return job;
}

void TZipExtractWorker::WaitFinished(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return !inHand_; });
}

void TZipExtractWorker::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // A job in hand is not picked up while finished_ still holds an untaken job, because
        // finishing would overwrite it.
        changed_.wait(guard, [this] { return stop_ || (inHand_ && !finished_); });
        if (!inHand_) return;  // stopped with nothing to do
        Job& job = *inHand_;
        // Free, NameInHand and TakeProgress stay responsive while decoding. The job reference
        // stays valid because Start is only called when Free() holds, so nothing replaces inHand_
        // meanwhile.
        guard.unlock();
        auto sink = [&](const char* bytes, std::size_t n) {
            // delivered and progress_ count each decoded byte before the write is tried, so they
            // include bytes whose write failed.
            job.delivered += n;
            progress_.fetch_add(n);
            if (job.file && !job.file->Write(bytes, n)) {
                job.writeError = true;
                return false;
            }
            return true;
        };
        job.result = ReadPlainEntry(
            archiveFd_, archiveSize_, job.entry, sink, [this] { return cancel_.load(); }, job.error);
        guard.lock();
        finished_ = std::move(inHand_);
        inHand_.reset();
        // Wakes WaitFinished, whose predicate becomes true now that inHand_ is empty.
        changed_.notify_all();
    }
}

}  // namespace pellora
