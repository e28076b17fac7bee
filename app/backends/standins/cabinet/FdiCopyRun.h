// One FDICopy call: walks the files of one cabinet, notifying the client, and
// extracts through libmspack, opening earlier or later cabinets of the set
// when a folder continues across them.
#pragma once
#include <mspack.h>

#include <memory>
#include <string>
#include <vector>

#include "CabHeader.h"
#include "FdiContext.h"
#include "MspackBridge.h"

namespace plrcab {

class FdiCopyRun {
public:
    FdiCopyRun(FdiContext& context, PFNFDINOTIFY notify, void* user);
    ~FdiCopyRun();
    FdiCopyRun(const FdiCopyRun&) = delete;
    FdiCopyRun& operator=(const FdiCopyRun&) = delete;

    bool Run(const std::string& folder, const std::string& name);

private:
    struct FileLink {
        std::string name;  // libmspack's name, to find the entry again after merges
        unsigned offset = 0;
        unsigned length = 0;
    };
    struct OpenCabinet {
        std::string path;
        std::string folder;
        CabHeader header;
        mscabd_cabinet* cab = nullptr;
        std::vector<FileLink> links;
    };

    FDIERROR Open(const std::string& path, OpenCabinet& out);
    bool PrependPrevious();
    bool AppendNext(const CabFileRecord& file, bool atLeastOne);
    bool Extract(const OpenCabinet& cabinet, size_t index, CAB_INT_PTR handle);
    mscabd_file* FindInSet(const FileLink& link);
    bool InChain(const std::string& path) const;
    bool Fail(FDIERROR code);
    void Remember(const std::string& path);

    FdiContext& context_;
    PFNFDINOTIFY notify_;
    void* user_;
    MspackBridge bridge_;
    mscab_decompressor* decompressor_ = nullptr;
    std::vector<std::unique_ptr<OpenCabinet>> chain_;  // the set as far as it is open, in order
    OpenCabinet* current_ = nullptr;
    mscabd_file* lastFound_ = nullptr;  // in the set as it stands; cleared when cabinets join it
};

}  // namespace plrcab
