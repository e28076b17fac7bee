// Lets libmspack read cabinets and write files through the FDI client's callbacks.
#pragma once
#include <mspack.h>

#include "FdiContext.h"

namespace plrcab {

struct MspackBridge {
    mspack_system system{};  // must stay first: libmspack hands back this pointer
    FdiContext* context = nullptr;
    CAB_INT_PTR outputHandle = -1;  // the handle the client gave for the file being extracted
    bool writeFailed = false;

    explicit MspackBridge(FdiContext* ctx);
};

// Name libmspack is asked to write to; the bridge maps it to outputHandle.
constexpr const char* kBridgeOutputName = "\x01plr-output";

}  // namespace plrcab
