// A cabinet decoder driven through callbacks in the style of the File Decompression
// Interface: the caller supplies the file callbacks and a notification callback, the
// decoder reports every cabinet, entry and continuation. Decoding is libmspack's.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace dorvex {

using FdiHandle = intptr_t;  // -1 failure; other values are the caller's own

enum FdiError {
    fdiNone = 0,
    fdiCabinetNotFound = 1,
    fdiNotACabinet = 2,
    fdiUnknownVersion = 3,
    fdiCorruptCabinet = 4,
    fdiAllocFail = 5,
    fdiBadCompressionType = 6,
    fdiDecompressionFail = 7,
    fdiTargetFile = 8,
    fdiReserveMismatch = 9,
    fdiWrongCabinet = 10,
    fdiUserAbort = 11,
};

enum FdiNotificationType {
    fdintCabinetInfo = 0,
    fdintPartialFile = 1,
    fdintCopyFile = 2,
    fdintCloseFileInfo = 3,
    fdintNextCabinet = 4,
    fdintEnumerate = 5,
};

struct FdiNotification {
    int64_t size = 0;      // copy file: entry size; enumerate: entries still to visit (writable)
    std::string name;      // entry name, or the next cabinet's name
    std::string disk;      // the next disk's name
    std::string folder;    // this cabinet's folder; for next cabinet: the folder to use (writable)
    FdiHandle handle = 0;  // close file: the handle copy file gave
    uint16_t date = 0, time = 0, attribs = 0, folderIndex = 0;
    uint16_t setId = 0, index = 0;
    FdiError error = fdiNone;  // next cabinet: why the previous attempt was refused
    bool switched = false;     // cabinet info of a cabinet the decoder went on to by itself
};

// Answers as the interface defines them: 0 go on / skip, -1 abort, a handle for copy file.
class FdiClient {
public:
    virtual ~FdiClient() = default;
    virtual FdiHandle Open(const std::string& path, bool write) = 0;
    virtual int64_t Read(FdiHandle handle, void* buffer, size_t size) = 0;  // -1 failure
    virtual int64_t Write(FdiHandle handle, const void* data, size_t size) = 0;
    virtual int Close(FdiHandle handle) = 0;
    virtual int64_t Seek(FdiHandle handle, int64_t offset, int origin) = 0;  // SEEK_SET/CUR/END
    virtual FdiHandle Notify(FdiNotificationType type, FdiNotification& n) = 0;
};

class FdiDecoder {
public:
    explicit FdiDecoder(FdiClient& client);
    ~FdiDecoder();
    FdiDecoder(const FdiDecoder&) = delete;
    FdiDecoder& operator=(const FdiDecoder&) = delete;

    bool Valid() const;
    // Decodes one cabinet file: `folder` + `name` is the path handed to the open callback.
    bool Copy(const std::string& name, const std::string& folder);
    FdiError LastError() const { return error_; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    FdiError error_ = fdiNone;
};

}  // namespace dorvex
