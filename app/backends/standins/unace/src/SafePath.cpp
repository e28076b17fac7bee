/*
 * SafeSteps splits a stored name with the shared entry-name splitter, accepting either slash, and
 * with dropFolders keeps only the last step; JoinPath rebuilds a '/'-separated path for reporting.
 */
#include "SafePath.h"

#include "platform/safewrite/EntryName.h"

namespace plr::ace {

std::vector<std::string> SafeSteps(const std::string& stored, bool dropFolders) {
    using namespace pellora::safewrite;
    std::vector<std::string> steps = SplitEntryName(stored, Separators::SlashOrBackslash).steps;
    if (dropFolders && steps.size() > 1) steps.erase(steps.begin(), steps.end() - 1);
    return steps;
}

std::string JoinPath(const std::string& root, const std::vector<std::string>& steps) {
    std::string path = root;
    for (const std::string& step : steps) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += step;
    }
    return path;
}

}  // namespace plr::ace
