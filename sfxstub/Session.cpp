/*
 * Implements the parts of Session that do not touch the decoder: the default destination, the
 * texts shown before unpacking, the log, the user's answers and the break check. AcceptDestination
 * must succeed before unpacking, because it opens target_, changes into the folder and fixes
 * runAfter_. Recording reads runAfter_ when created folders are noted.
 */
#include "Session.h"

#include <unistd.h>

#include "Format.h"
#include "Texts.h"

namespace dorvex {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/a/b" gives "/a/", and a bare name gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Session::Session(OwnFile own, SfxScript script, std::string currentFolder, BaseFolders bases)
    : own_(std::move(own)),
      script_(std::move(script)),
      currentFolder_(std::move(currentFolder)),
      bases_(std::move(bases)),
      protection_([this]() -> std::optional<std::string> { return prompts_ ? prompts_->Password() : std::nullopt; }) {}

Session::~Session() {
    // Closes each descriptor still registered in files_.
    for (auto& [handle, file] : files_) close(file.fd);
}

std::optional<std::string> Session::DefaultDestination() const {
    if (!script_.path) return currentFolder_;
    auto expanded = ExpandScriptPath(*script_.path, bases_);
    if (!expanded) return std::nullopt;
    return MakeAbsolute(*expanded, currentFolder_);
}

bool Session::ScriptUsable() const {
    if (!DefaultDestination()) return false;
    // Deleting after waiting makes no sense without anything that was started.
    if (!script_.waits.empty() && script_.runs.empty()) return false;
    return true;
}

const std::vector<ListedEntry>& Session::Entries() {
    if (!entries_) {
        entries_.emplace();
        // A failed or missing listing leaves an empty list. That empty list is kept and never read
        // again.
        if (!own_.listZip || !own_.listZip(own_.path, own_.cabinetOffset, *entries_)) entries_->clear();
    }
    return *entries_;
}

void Session::ChooseEntries(std::vector<bool> chosen) {
    if (chosen.size() != Entries().size()) return;
    chosen_ = std::move(chosen);
}

std::string Session::RunBoxCaption() const {
    std::string pattern = script_.runText.value_or(texts::kRunText);
    std::string first = script_.runs.empty() ? std::string() : script_.runs.front().text;
    size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    // Only the first "%s" is filled, with the first command: "Run %s" and "setup.sh" give "Run
    // setup.sh".
    return pattern.substr(0, at) + first + pattern.substr(at + 2);
}

std::string Session::CommandsText() const {
    if (script_.runs.empty()) return std::string();
    std::string out = texts::kCommandsHeading;
    for (const RunEntry& r : script_.runs) {
        bool open = r.kind == RunKind::open || r.kind == RunKind::openDel;
        out += "\n" + Format(open ? texts::kCommandOpen : texts::kCommandRun, r.text.c_str());
    }
    return out;
}

std::string Session::InitialText() const {
    std::string text = script_.text.value_or(texts::kInstructions);
    std::string commands = CommandsText();
    if (!commands.empty()) text += "\n\n" + commands;
    return text;
}

void Session::AppendLog(const std::string& text) {
    if (log_.size() + text.size() >= kLogLimit) {
        // Drop whole lines from the start so that the newest text fits.
        size_t from = log_.size() + text.size() - kLogLimit;
        size_t cut = log_.find('\n', from);
        log_ = cut == std::string::npos ? std::string() : log_.substr(cut + 1);
    }
    log_ += text;
    if (prompts_) prompts_->LogChanged(log_, text);
}

Session::Accept Session::AcceptDestination(const std::string& text, bool runTicked, bool overTicked,
                                           bool commandsSeen) {
    if (text.empty()) return Accept::empty;
    // Commands run only if there is something to run, the run box (when shown) stays ticked and
    // the user could see the commands.
    runAfter_ = script_.HasCommands() || script_.DeleteAfter();
    if (RunBoxShown() && !runTicked) runAfter_ = false;
    if (!commandsSeen) runAfter_ = false;
    // With the box hidden, overwriteMode_ keeps its value, 0 (ask) unless set earlier.
    if (!script_.hideOver) overwriteMode_ = overTicked ? 1 : 0;

    std::string folder = MakeAbsolute(text, currentFolder_);
    std::vector<std::string> created;
    // On any failure, folders already made here are neither counted nor recorded.
    if (!CreateFolders(folder, created) || chdir(folder.c_str()) != 0 || !target_.Open(folder)) return Accept::wrong;
    dirsCreated_ += int(created.size());
    if (Recording())
        for (const auto& c : created) deletion_.push_back({c, true});
    std::string line = Format(texts::kLogUnpacking, folder.c_str());
    AppendLog(line);
    state_ = ExtractionState::working;
    return Accept::ok;
}

// Deletion records are kept only when something deletes afterwards and the commands will run.
bool Session::Recording() const { return script_.HasCommands() && script_.DeleteAfter() && runAfter_; }

void Session::NoteCreatedFolders(const std::vector<std::string>& created) {
    dirsCreated_ += int(created.size());
    if (Recording())
        for (const auto& c : created) deletion_.push_back({c, false});
}

std::string Session::SuccessMessage() const {
    std::string text = Format(texts::kFilesExtracted, filesExtracted_);
    if (dirsCreated_ > 0) text += Format(texts::kDirsCreated, dirsCreated_);
    if (filesSkipped_ > 0) text += Format(texts::kFilesSkipped, filesSkipped_);
    return text;
}

bool Session::CheckBreak(int kind) {
    if (prompts_) prompts_->Pump(0);
    if (breakRequest.load() == 1 && prompts_) {
        bool yes = prompts_->Question(kind == 0 ? texts::kBreakDecompression : texts::kBreakWaiting);
        breakRequest.store(yes ? 2 : 0);
    }
    // Without prompts, a pending request stays at 1 and is never confirmed. Only a confirmed 2
    // stops the work.
    return breakRequest.load() != 2;
}

}  // namespace dorvex
