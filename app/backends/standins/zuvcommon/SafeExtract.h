#pragma once
// Extraction for the common-archiver libraries on the safe writer: entries go strictly inside
// one target folder, and a large stored member is copied by a second thread while the walk
// goes on.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZuvFormat.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/Target.h"

namespace zuv {

// Splits a stored name ('/' between folders; any other byte is part of a name) into safe path
// parts. Leading separators and a drive letter are dropped; false (with `reason`) when a ".."
// step appears or nothing is left.
bool SafeParts(const std::string& storedName, std::vector<std::string>& parts, std::string& reason);

class SafeExtractor {
public:
    explicit SafeExtractor(const std::string& targetFolder);
    ~SafeExtractor();
    SafeExtractor(const SafeExtractor&) = delete;
    SafeExtractor& operator=(const SafeExtractor&) = delete;

    // Creates the target folder (and its parents) when missing; false with `message`.
    bool Open(std::string& message);
    // Creates the folders of `parts` below the target.
    int MakeFolders(const std::vector<std::string>& parts, std::string& message);
    // Writes the entry's data to the file named by `parts` (through a temporary name that
    // replaces the name only when everything was written). Returns 0 or an error code, or
    // kFinishesLater: a large stored member is then copied by a second thread while the walk
    // goes on, and its outcome comes from Finished().
    static constexpr int kFinishesLater = -1;
    int WriteFile(const std::vector<std::string>& parts, const Entry& entry, Source& data, std::string& message);

    // Outcomes of the files finished by the second thread since the last call, in their order.
    struct Outcome {
        std::string name;  // the entry's stored name
        int rc = 0;
        std::string message;
    };
    std::vector<Outcome> Finished();
    // Waits until the second thread has no file left; then Finished() holds every outcome.
    void Wait();

    // Copies the file already extracted at `fromParts` to `parts` (hard links of archives).
    int CopyFile(const std::vector<std::string>& fromParts, const std::vector<std::string>& parts, const Entry& entry,
                 std::string& message);

private:
    // A file created and open for writing, completed by Complete.
    struct Job {
        std::string name;
        pellora::safewrite::OutputFile file;
        int source = -1;  // the data's file and range, for a stored member
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        bool ownsSource = false;  // `source` is a duplicate that Complete closes
    };
    // Copies the stored range (if any), then commits the file, or discards it on failure;
    // `rc` comes in as the outcome of writing the data so far.
    static int Complete(Job& job, int rc, std::string& message);
    bool HandOver(Job& job, const std::string& key);
    void Work();

    std::string fTarget;
    pellora::safewrite::Target fFolder;

    // The second thread: one file at a time. The walk hands over a large stored member when the
    // thread is free and copies it itself otherwise, so both copy at once.
    std::thread fWorker;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fBusy = false;
    bool fStop = false;
    std::string fBusyKey;  // the path of the file the thread writes
    Job fJob;
    std::vector<Outcome> fOutcomes;
};

}  // namespace zuv
