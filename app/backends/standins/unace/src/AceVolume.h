// One file of an ACE archive set: finds and checks the main header, then walks the
// headers that follow. Entry data is read through EntryData.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace plr::ace {

struct MainHeader {
    uint16_t flags = 0;
    int versionExtract = 0;
    int versionCreated = 0;
    int host = 0;
    int volume = 0;
    uint32_t time = 0;
    std::string av;       // raw bytes
    std::string comment;  // decoded, raw bytes
};

struct FileHeader {
    uint16_t flags = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    uint32_t time = 0;
    uint32_t attributes = 0;
    uint32_t crc = 0;
    int method = 0;
    int quality = 0;
    uint16_t params = 0;
    std::string name;  // raw bytes
    uint64_t dataOffset = 0;
};

class AceVolume {
public:
    AceVolume() = default;
    ~AceVolume();
    AceVolume(const AceVolume&) = delete;
    AceVolume& operator=(const AceVolume&) = delete;

    // False when the file cannot be opened. Throws BrokenArchive for a file that is not
    // a usable ACE archive; searchBytes limits the search for the main header.
    bool Open(const std::string& path, uint32_t searchBytes);
    void Close();

    const MainHeader& Main() const { return main_; }
    const std::string& Path() const { return path_; }

    // The next entry header; false at the end of the volume. Other headers are skipped.
    bool NextFile(FileHeader& out);
    // Reads entry data at an absolute offset; returns bytes read.
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n);

private:
    bool TryMainHeader(uint64_t at);

    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t size_ = 0;
    uint64_t next_ = 0;  // offset of the next header
    MainHeader main_;
};

// The name of the volume after `path`: .ace -> .c00, .c00 -> .c01 ...
std::string NextVolumeName(const std::string& path);

}  // namespace plr::ace
