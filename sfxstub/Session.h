// One run of the self-extractor: its script, the options the user chose, the unpacking with
// its notifications and file callbacks, the run step and the log.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Destination.h"
#include "Fdi.h"
#include "Prompts.h"
#include "Protection.h"
#include "SafeTarget.h"
#include "Script.h"
#include "ZipReader.h"

namespace dorvex {

enum class ExtractionState { idle = 0, working = 1, unpacked = 2, failed = 3, runFinished = 4 };

constexpr FdiHandle kDirectoryHandle = 1234567890;
constexpr size_t kLogLimit = 960;

struct OwnFile {
    std::string path;            // the program file itself
    uint64_t cabinetOffset = 0;  // absolute position of the embedded cabinet (or ZIP archive)
    // The ZIP self-extractor's reader (a ZIP archive instead of a cabinet); only ZipSFX.bin
    // links it in.
    bool (*unpackZip)(FdiClient& client, const std::string& path, uint64_t zipStart,
                      const std::vector<bool>* chosen) = nullptr;
    bool (*listZip)(const std::string& path, uint64_t zipStart, std::vector<ListedEntry>& entries) = nullptr;
};

class Session : public FdiClient {
public:
    Session(OwnFile own, SfxScript script, std::string currentFolder, BaseFolders bases);
    ~Session() override;

    void SetPrompts(Prompts* prompts) { prompts_ = prompts; }
    const SfxScript& Script() const { return script_; }
    // The script's "Path", expanded, or the current folder. Nothing when "Path" is invalid.
    std::optional<std::string> DefaultDestination() const;
    bool ScriptUsable() const;  // false: exit at once without a word
    bool RunBoxShown() const { return !script_.hideRun && !script_.runs.empty(); }
    std::string RunBoxCaption() const;
    // The instructions (or the script's "Text"), then every command the script would run.
    std::string InitialText() const;
    std::string CommandsText() const;

    // The ZIP self-extractor's file choice: offered when the script asks for it and the folder is
    // asked for as well (auto run unpacks everything where it is told to).
    bool OffersFileChoice() const { return script_.askFiles && !script_.hidePath && own_.listZip; }
    // The archive's entries in the order they are unpacked, read once; empty when unreadable.
    const std::vector<ListedEntry>& Entries();
    // One flag per entry of Entries(): only those unpack, the other files count as skipped.
    // A choice of another length is ignored.
    void ChooseEntries(std::vector<bool> chosen);

    enum class Accept { ok, empty, wrong };
    // OK pressed. `commandsSeen` is false when nobody could see the commands: they then never run.
    Accept AcceptDestination(const std::string& text, bool runTicked, bool overTicked, bool commandsSeen);

    bool Unpack(Prompts& prompts);
    bool RunAfter() const { return runAfter_; }
    void RunStep(Prompts& prompts);
    std::string SuccessMessage() const;
    bool ShowsSuccessMessage() const { return !script_.noSuccessMessage; }

    ExtractionState State() const { return state_; }
    const std::string& Log() const { return log_; }
    const std::string& Destination() const { return target_.Folder(); }
    int OverwriteMode() const { return overwriteMode_; }
    int FilesExtracted() const { return filesExtracted_; }
    int FilesSkipped() const { return filesSkipped_; }

    // 0 none, 1 asked by the user and not yet answered, 2 confirmed.
    std::atomic<int> breakRequest{0};

    // FdiClient
    FdiHandle Open(const std::string& path, bool write) override;
    int64_t Read(FdiHandle handle, void* buffer, size_t size) override;
    int64_t Write(FdiHandle handle, const void* data, size_t size) override;
    int Close(FdiHandle handle) override;
    int64_t Seek(FdiHandle handle, int64_t offset, int origin) override;
    FdiHandle Notify(FdiNotificationType type, FdiNotification& n) override;

private:
    struct OpenFile {
        int fd = -1;
        uint64_t base = 0;
        std::string path;
    };
    struct Record {
        std::string path;
        bool absolute;
    };
    struct PendingEntry {
        std::string shownName;  // the name logged and used for the deletion record
        std::string relative;   // below the destination; empty for a renamed file
        std::string absolute;   // a renamed file's own path
        uint16_t date = 0, time = 0, attribs = 0;
        bool replacedExisting = false;
    };

    void AppendLog(const std::string& text);
    bool CheckBreak(int kind);
    bool Recording() const;
    void NoteCreatedFolders(const std::vector<std::string>& created);

    FdiHandle OnCopyFile(FdiNotification& n);
    FdiHandle OnCloseFile(FdiNotification& n);
    FdiHandle OnNextCabinet(FdiNotification& n);
    void OnCabinetInfo(const FdiNotification& n);
    FdiHandle RegisterOutput(int fd);
    OverwriteChoice AskOverwrite(const std::string& relative, const FdiNotification& n, std::string& renamed);

    // The next-cabinet rule; the chosen path or nothing when the user gave up.
    std::optional<std::string> LocateNext(bool previousFailed);
    std::string CheckContinuation(const std::string& path);
    std::optional<uint32_t> RegionOf(const std::string& cabinet, uint64_t base, uint16_t folderIndex);

    OwnFile own_;
    SfxScript script_;
    std::string currentFolder_;
    BaseFolders bases_;
    Prompts* prompts_ = nullptr;

    ExtractionState state_ = ExtractionState::idle;
    bool runAfter_ = false;
    int overwriteMode_ = 0;  // 0 ask, 1 overwrite all, 2 skip all
    int filesExtracted_ = 0, dirsCreated_ = 0, filesSkipped_ = 0;
    std::string log_;

    SafeTarget target_;
    std::vector<Record> deletion_;
    std::vector<std::string> unpackedFiles_;  // relative paths this run created
    std::optional<std::vector<ListedEntry>> entries_;
    std::vector<bool> chosen_;  // empty: every entry

    std::map<FdiHandle, OpenFile> files_;
    PendingEntry pending_;
    std::map<FdiHandle, PendingEntry> outputs_;
    Protection protection_;

    // The set: what the last cabinet information named.
    std::string nextName_, nextDisk_, cabinetFolder_;
    uint16_t setId_ = 0, expectedIndex_ = 0;
    std::string copyingCabinet_;   // path of the cabinet being copied
    std::string switchedCabinet_;  // path the decoder went on to by itself
    uint32_t entryCount_ = 0, handedOut_ = 0;
};

std::string FolderOf(const std::string& path);  // with a trailing "/"
std::string NameOf(const std::string& path);

}  // namespace dorvex
