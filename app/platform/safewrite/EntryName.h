#pragma once
// Stored entry names taken apart into the steps of a path below the target folder. A pure
// check with no file system access: the writer uses it, and so do listers that warn about
// names before anything is written.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::safewrite {

// What separates the steps of a stored name. Unix formats (TAR, LHA and ARJ as the common
// archiver libraries read them) store '/' only, and a backslash there is part of a name; DOS
// and Windows formats (ZIP, CAB, ACE) mean a folder by either.
enum class Separators { Slash, SlashOrBackslash };

struct EntryPath {
    // The steps that name something, in order: empty and "." steps, a leading drive ("C:")
    // and ".." steps are left out, so the steps alone never lead out of the target.
    std::vector<std::string> steps;
    bool rooted = false;      // began with a separator: an absolute name
    bool drive = false;       // began with a drive letter ("C:\x", "c:x")
    bool parentStep = false;  // held a ".." step
    bool zeroByte = false;    // held a zero byte, which every file system call cuts the name at

    // True when the name as stored would lead out of the folder it is extracted to: absolute,
    // a drive, or a ".." step.
    bool LeadsOut() const { return rooted || drive || parentStep; }
    // True when the name as stored stays inside that folder and names something in it.
    bool Contained() const { return !LeadsOut() && !zeroByte && !steps.empty(); }
    // The steps joined with '/'.
    std::string Joined() const;
};

EntryPath SplitEntryName(std::string_view stored, Separators separators);

// "Is this entry name contained?": false for absolute names, drive letters, ".." steps and
// names with nothing left.
bool IsContainedName(std::string_view stored, Separators separators = Separators::SlashOrBackslash);

// A step the writer accepts as one folder or file name: not empty, not "." or "..", without
// '/' and without a zero byte. Everything else (':' and '\' included) is an ordinary character.
bool IsPlainStep(std::string_view step);

// True when a symbolic link at `linkSteps` (its own path below the target, its name last)
// with the text `linkText` resolves to a place inside the target: the text is relative, its
// ".." steps come first and never climb above the target folder.
bool LinkStaysInside(std::span<const std::string> linkSteps, std::string_view linkText);

}  // namespace pellora::safewrite
