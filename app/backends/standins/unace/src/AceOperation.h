// One run of ACEList, ACETest or ACEExtract: walks the volumes of an archive, reports
// every step through the caller's callbacks and obeys their answers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AceDecoder.h"
#include "AceVolume.h"
#include "platform/safewrite/Target.h"
#include "unacev2.h"

namespace plr::ace {

struct OperationRequest {
    int operation = ACE_CALLBACK_OPERATION_LIST;
    std::string archive;
    std::vector<std::string> names;  // empty = every entry
    std::string destination;         // extract only
    bool excludePath = false;
    std::string password;  // "" = ask when needed
};

class AceOperation {
public:
    AceOperation(tACEGlobalDataStruc& global, OperationRequest request);
    int Run();

    // Moves to the next volume for data that continues there; false when the user cancels
    // or the next volume does not continue the entry.
    bool ContinueInNextVolume(FileHeader& continued);

private:
    int Walk();
    int HandleEntry(const FileHeader& h);
    bool OpenNextVolume(bool required, bool& opened);
    void SkipData(const FileHeader& h);
    bool Selected(const std::string& name) const;
    void FillFileData(const FileHeader& h, const std::string& dest);

    // Decodes the entry; writes to fd when >= 0. Returns false on damaged data.
    bool DecodeEntry(const FileHeader& h, int fd, uint32_t& crcOut, uint32_t& expected, bool& writeFailed);
    bool EnsurePassword();

    int Error(uint32_t type, uint32_t code);
    int Request(uint32_t type, uint32_t code);
    int State(uint32_t type, uint32_t code, int operation);
    int Call(tACECallbackProc proc, tACECallbackStruc& record);

    tACEGlobalDataStruc& global_;
    OperationRequest request_;
    AceVolume volume_;
    AceDecoder decoder_;
    bool solid_ = false;
    bool multiVolume_ = false;
    bool lastContinues_ = false;

    std::string archiveName_;
    std::string av_;
    tACEArchiveDataStruc archiveData_{};
    std::string sourceName_;
    std::string destName_;
    tACEFileDataStruc fileData_{};
    tACEProgressDataStruc progress_{};
    std::string password_;
    int32_t crcOk_ = 1;
    int matched_ = 0;
    int result_ = ACE_ERROR_NOERROR;
    pellora::safewrite::Target target_;  // the destination, extract only
};

}  // namespace plr::ace
