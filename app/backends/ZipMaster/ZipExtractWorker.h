#pragma once
// A second thread for extracting: it decodes and writes one plain entry at a time while the
// extraction loop goes on with the next, so both cores inflate. It never reports anything
// itself: the loop takes its progress and its finished entries and raises the events on its own
// thread, and it alone decides whether a written file is committed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QString>

#include "platform/safewrite/OutputFile.h"

#include "ZipDirectory.h"
#include "ZipInflate.h"

namespace pellora {

class TZipExtractWorker {
public:
    struct Job {
        std::uint32_t index = 0;
        TZipDirEntry entry;
        QString name;
        // Null when only testing; a file not committed is removed when the job is dropped.
        std::unique_ptr<safewrite::OutputFile> file;
        // Filled by the thread.
        TEntryReadResult result = TEntryReadResult::Ok;
        QString error;
        bool writeError = false;
        std::uint64_t delivered = 0;
    };

    TZipExtractWorker(int archiveFd, std::uint64_t archiveSize, const std::atomic<bool>& cancel);
    ~TZipExtractWorker();  // lets the job in hand end (it stops early on cancel)
    TZipExtractWorker(const TZipExtractWorker&) = delete;
    TZipExtractWorker& operator=(const TZipExtractWorker&) = delete;

    // No job in hand and none finished but not taken.
    bool Free();
    // The name of the job in hand (empty: none).
    QString NameInHand();
    void Start(Job job);  // only when Free()
    // The finished job, once.
    std::optional<Job> TakeFinished();
    // Waits up to `ms` milliseconds for the job in hand to finish.
    void WaitFinished(int ms);
    // Bytes decoded since the last call.
    std::uint64_t TakeProgress() { return progress_.exchange(0); }

private:
    void Run();

    const int archiveFd_;
    const std::uint64_t archiveSize_;
    const std::atomic<bool>& cancel_;
    std::atomic<std::uint64_t> progress_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<Job> inHand_;
    std::optional<Job> finished_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts with everything above ready
};

}  // namespace pellora
