#pragma once
// The target folder of one extraction, opened once. Everything below it is reached one step
// at a time from its descriptor with O_NOFOLLOW: absolute names, ".." steps and symbolic
// links (planted in the target beforehand or made by an earlier entry) never lead a write
// out of it. Files are written through OutputFile (temporary name, then rename).
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/UniqueFd.h"
#include "platform/safewrite/WriteError.h"

namespace pellora::safewrite {

class Target {
public:
    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Opens `folder` (the current folder when empty); with `create` the folder and its
    // parents are made first when missing. The folder itself is the caller's choice and may
    // be reached through links; nothing below it is.
    bool Open(const std::string& folder, bool create, WriteError& error);
    bool IsOpen() const { return root_.Valid(); }
    // Closes the target and every folder kept open.
    void Close();
    int Fd() const { return root_.Get(); }
    const std::string& Path() const { return folder_; }

    // The folder `steps` below the target (the target itself for no steps), making the
    // missing ones. The descriptor belongs to the target and stays valid until the next call
    // on it; -1 with `error` on failure. Folders of one archive follow each other, so the
    // folders opened last are kept and not walked to again.
    int Folder(std::span<const std::string> steps, WriteError& error);
    // The same as a descriptor of the caller's own.
    UniqueFd OpenFolder(std::span<const std::string> steps, WriteError& error);
    // Looks for the folder `steps` without making anything (Missing when absent).
    UniqueFd FindFolder(std::span<const std::string> steps, WriteError& error);

    enum class Existing { None, File, Folder, Link, Other };
    // What sits at `name` in the folder `folderFd`, links not followed.
    static Existing Probe(int folderFd, const std::string& name);
    // What sits at `steps` below the target; None when a folder on the way is missing, Other
    // when a step on the way is no real folder. Nothing is made.
    Existing Probe(std::span<const std::string> steps);

    // Starts the file `steps` (its folders made as needed): `file` holds it open under a
    // temporary name until it is committed.
    bool CreateFile(std::span<const std::string> steps, unsigned mode, OutputFile& file, WriteError& error);

    // Makes the symbolic link `steps` with the text `linkText`, only when the link stays
    // inside the target (LinkStaysInside). A file or link of that name is replaced, a folder
    // is not.
    bool MakeSymlink(std::span<const std::string> steps, std::string_view linkText, WriteError& error);
    // Removes the folders this target made that are still empty, deepest first: after a run
    // that failed, nothing is left behind for the files that never came.
    void RemoveEmptyFoldersMade();

    // Makes `steps` a second name of the regular file `fromSteps` (both below the target).
    bool MakeHardLink(std::span<const std::string> fromSteps, std::span<const std::string> steps, WriteError& error);

private:
    int Walk(std::span<const std::string> steps, bool create, WriteError& error);
    void PutAway(const std::string& key, int fd);
    // Renames `temp` over `name` in `folderFd`, removing `temp` whatever happens.
    static bool Replace(int folderFd, const std::string& temp, const std::string& name, WriteError& error);
    // Makes a link under a fresh temporary name with `link(temp)` (0 or -1 with errno), then
    // puts it in place of the last of `steps`.
    static bool LinkInPlace(int folderFd, std::span<const std::string> steps, WriteError& error,
                            const std::function<int(const std::string& temp)>& link);

    UniqueFd root_;
    std::string folder_;
    std::unordered_map<std::string, UniqueFd> folders_;
    std::vector<std::vector<std::string>> made_;  // folders made, in the order they were made
};

}  // namespace pellora::safewrite
