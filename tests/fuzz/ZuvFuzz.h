// The common-archiver libraries (LHA, ARJ, TAR) run as the adapter runs them: check, open,
// every entry record and its fields, then the test command, which decodes every entry.
#pragma once
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "ZuvLibrary.h"

namespace pelfuzz {

inline void RunZuvLibrary(zuv::Library& lib, const std::string& path, const std::vector<std::string>& commands) {
    const std::string quoted = "\"" + path + "\"";
    zuv::LibCheckArchive(lib, path.c_str());
    zuv::LibGetFileCount(lib, quoted.c_str());
    if (HARC h = zuv::LibOpenArchive(lib, quoted.c_str())) {
        INDIVIDUALINFO info;
        char text[1024];
        for (int rc = zuv::LibFindFirst(h, "*.*", &info); rc == 0; rc = zuv::LibFindNext(h, &info)) {
            zuv::LibGetFileName(h, text, sizeof text);
            zuv::LibGetMethod(h, text, sizeof text);
            for (char field : {'s', 'p', 'r', 'd', 't', 'c', 'o', 'w'}) zuv::LibEntryField(h, field);
        }
        for (char field : {'F', 'S', 'P', 'R'}) zuv::LibEntryField(h, field);
        zuv::LibCloseArchive(h);
    }
    static std::vector<char> output(65536);
    for (const std::string& command : commands)
        zuv::LibCommand(lib, command.c_str(), output.data(), static_cast<DWORD>(output.size()));
}

}  // namespace pelfuzz
