#pragma once
// Writes extracted entries strictly inside one target folder: no absolute paths, no ".."
// steps, and no folder on the way may be a symbolic link.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ZuvFormat.h"

namespace zuv {

// Splits a stored name into safe path parts. Leading separators and drive letters are
// dropped; false (with `reason`) when a ".." step appears or nothing is left.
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
    // Writes the entry's data to the file named by `parts` (a name already in use is replaced
    // through a temporary file, only when everything was written). Returns 0 or an error code,
    // or kFinishesLater: a large stored member is then copied by a second thread while the
    // walk goes on, and its outcome comes from Finished().
    static constexpr int kFinishesLater = -1;
    int WriteFile(const std::vector<std::string>& parts, const Entry& entry, Source& data,
                  std::string& message);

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
    int CopyFile(const std::vector<std::string>& fromParts, const std::vector<std::string>& parts,
                 const Entry& entry, std::string& message);

private:
    // A file created and open for writing, completed by Complete.
    struct Job {
        std::string name;
        std::string leaf;
        std::string temp;  // empty: the file was made under its own name
        int dir = -1;
        int fd = -1;
        unsigned mode = 0;
        bool setMode = false;
        std::int64_t mtime = 0;
        int source = -1;  // the data's file and range, for a stored member
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        bool ownsFds = false;  // dir and source are duplicates that Complete closes
    };
    // Copies the stored range (if any), sets time and mode, closes and renames into place, or
    // removes the file on failure; `rc` comes in as the outcome of writing the data so far.
    static int Complete(Job& job, int rc, std::string& message);
    bool HandOver(Job& job);
    void Work();

    // The folder parts[0..count) below the target, creating missing ones; the descriptor
    // belongs to the extractor (-1 with `message` on failure).
    int Folder(const std::vector<std::string>& parts, size_t count, std::string& message);
    void CloseFolders();

    std::string fTarget;
    int fRoot = -1;
    // Folders opened so far, by their path below the target. Entries of one folder follow each
    // other in an archive, so each folder is walked to (one step at a time, never through a
    // link) once rather than for every entry. Entries never make links, so a folder opened
    // here stays the folder inside the target.
    std::unordered_map<std::string, int> fFolders;
    std::string fKey;
    unsigned fUmask = 0777;  // what the process's umask strips from new files (all bits when unknown)
    unsigned fTempCounter = 0;

    // The second thread: one file at a time. The walk hands over a large stored member when the
    // thread is free and copies it itself otherwise, so both copy at once.
    std::thread fWorker;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fBusy = false;
    bool fStop = false;
    Job fJob;
    std::vector<Outcome> fOutcomes;
};

}  // namespace zuv
