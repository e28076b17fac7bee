// Loader of the cabinet library: loads libplr_cabinet.so on first use from the
// program's library folder and resolves its nine entry points.
#pragma once
#include <QString>
#include <stdexcept>

#include "cabinet_api.h"

namespace pellora {

// An operating-system error raised by the cabinet components (library loading, folder search).
class ECabSystemError : public std::runtime_error {
public:
    ECabSystemError(int code, const QString& message);
    int Code() const { return code_; }
    QString Message() const { return message_; }

private:
    int code_;
    QString message_;
};

struct CabEntryPoints {
    PFN_FCICreate FCICreate = nullptr;
    PFN_FCIAddFile FCIAddFile = nullptr;
    PFN_FCIFlushCabinet FCIFlushCabinet = nullptr;
    PFN_FCIFlushFolder FCIFlushFolder = nullptr;
    PFN_FCIDestroy FCIDestroy = nullptr;
    PFN_FDICreate FDICreate = nullptr;
    PFN_FDIIsCabinet FDIIsCabinet = nullptr;
    PFN_FDICopy FDICopy = nullptr;
    PFN_FDIDestroy FDIDestroy = nullptr;
};

inline constexpr const char* kCabinetLibraryName = "libplr_cabinet.so";

// The folder the library is loaded from; empty (the default) means
// "<folder of the running program>/../lib/pellora". Takes effect at the next load.
void SetCabinetLibraryFolder(const QString& folder);
QString CabinetLibraryPath();

// The entry points, loading the library on first use. Throws ECabSystemError when the
// library or one of its entry points is missing (the library is then unloaded again).
const CabEntryPoints& CabLibrary();

// Unloads the library (program end).
void UnloadCabinetLibrary();

}  // namespace pellora
