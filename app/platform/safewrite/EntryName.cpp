#include "platform/safewrite/EntryName.h"

namespace pellora::safewrite {

namespace {

bool IsSeparator(char c, Separators separators) {
    return c == '/' || (c == '\\' && separators == Separators::SlashOrBackslash);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string EntryPath::Joined() const {
    std::string joined;
    for (const std::string& step : steps) {
        if (!joined.empty()) joined += '/';
        joined += step;
    }
    return joined;
}

EntryPath SplitEntryName(std::string_view stored, Separators separators) {
    EntryPath path;
    std::size_t at = 0;
    while (at < stored.size() && IsSeparator(stored[at], separators)) ++at;
    path.rooted = at > 0;
    bool first = true;
    while (at <= stored.size()) {
        std::size_t end = at;
        while (end < stored.size() && !IsSeparator(stored[end], separators)) ++end;
        const std::string_view step = stored.substr(at, end - at);
        if (first && !step.empty()) {
            first = false;
            // A drive letter in front of a stored name: "C:" alone names no folder of ours; in
            // "c:x" the colon is an ordinary character on Linux, but the name was meant
            // relative to a drive, so it is not taken as contained.
            if (step.size() >= 2 && IsAsciiLetter(step[0]) && step[1] == ':') {
                path.drive = true;
                if (step.size() == 2) {
                    at = end + 1;
                    continue;
                }
            }
        }
        if (step == "..") {
            path.parentStep = true;
        } else if (!step.empty() && step != ".") {
            if (step.find('\0') != std::string_view::npos) path.zeroByte = true;
            path.steps.emplace_back(step);
        }
        at = end + 1;
    }
    return path;
}

bool IsContainedName(std::string_view stored, Separators separators) {
    return SplitEntryName(stored, separators).Contained();
}

bool IsPlainStep(std::string_view step) {
    return !step.empty() && step != "." && step != ".." && step.find('/') == std::string_view::npos &&
           step.find('\0') == std::string_view::npos;
}

bool LinkStaysInside(std::span<const std::string> linkSteps, std::string_view linkText) {
    if (linkText.empty() || linkText.front() == '/' || linkSteps.empty()) return false;
    // The link resolves from its own folder, a real folder as deep as its steps less its name.
    // Its ".." steps may only come first: after a step that is itself a link, ".." would
    // climb from wherever that link leads, which the text alone cannot tell.
    long depth = static_cast<long>(linkSteps.size()) - 1;
    bool descended = false;
    std::size_t at = 0;
    while (at <= linkText.size()) {
        std::size_t end = linkText.find('/', at);
        if (end == std::string_view::npos) end = linkText.size();
        const std::string_view step = linkText.substr(at, end - at);
        if (step == "..") {
            if (descended || --depth < 0) return false;
        } else if (!step.empty() && step != ".") {
            if (step.find('\0') != std::string_view::npos) return false;
            descended = true;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace pellora::safewrite
