// The decompression context behind an HFDI: the client's memory and file
// callbacks, its error record, and the cabinets it has seen.
#pragma once
#include <map>
#include <string>

#include "cabinet_api.h"

namespace plrcab {

struct FdiContext {
    PFNALLOC alloc = nullptr;
    PFNFREE free = nullptr;
    PFNOPEN open = nullptr;
    PFNREAD read = nullptr;
    PFNWRITE write = nullptr;
    PFNCLOSE close = nullptr;
    PFNSEEK seek = nullptr;
    PERF perf = nullptr;
    // Lower-cased cabinet file name -> full path, so that a set read one cabinet per
    // copy call finds the cabinets a continued folder began in.
    std::map<std::string, std::string> seenCabinets;

    void Fail(FDIERROR code, int systemCode = 0) const;
    void ClearError() const;
};

}  // namespace plrcab
