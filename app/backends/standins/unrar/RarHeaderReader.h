#pragma once
// Walks the block headers of a RAR archive (formats 1.5 to 4 and 5) across its volumes.
// It decodes no file data: names, sizes, times, attributes, flags, the archive flags and
// the comment all come from the headers, so listing works for every format version.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace plr_unrar {

struct RarEntry {
    std::string name;  // '/' separated; UTF-8 when the archive says so, else the stored bytes
    std::wstring wideName;
    std::uint64_t packSize = 0;  // packed bytes in this volume
    std::uint64_t unpSize = 0;
    unsigned hostOS = 0;   // RAR_HOST_*
    unsigned fileCRC = 0;  // of the whole file once FollowSplit has reached the last part
    bool hasCRC = false;
    unsigned dosTime = 0;
    unsigned unpVer = 0;
    unsigned method = 0;
    unsigned attr = 0;
    unsigned flags = 0;  // RHDF_*
    unsigned dictSizeKiB = 0;
    bool hardLink = false;
    std::string volume;           // volume that holds this header
    std::uint64_t dataStart = 0;  // the packed data in `volume`: [dataStart, dataEnd)
    std::uint64_t dataEnd = 0;
    std::uint8_t salt[8] = {};  // formats 2.9 to 4: the salt of the entry's key
    bool hasSalt = false;
    std::time_t mtime = 0;  // modification time, when the header holds an exact one
    bool hasMtime = false;
    std::string rar5Extra;  // format 5: the extra records, for the data reader
    std::uint64_t rar5Compression = 0;
};

struct ArchiveInfo {
    int format = 0;             // 4 (versions 1.5 to 4) or 5
    unsigned flags = 0;         // ROADF_*
    std::string comment;        // bytes as stored
    unsigned commentState = 0;  // 0 none, 1 read, else an ERAR code
};

class RarHeaderReader {
public:
    // Called with RAR_VOL_ASK when the next volume cannot be opened (the handler may change
    // the name; false gives up) and with RAR_VOL_NOTIFY after one was opened (false stops).
    using VolumeHandler = std::function<bool(std::string& name, int mode)>;

    RarHeaderReader() = default;
    RarHeaderReader(const RarHeaderReader&) = delete;
    RarHeaderReader& operator=(const RarHeaderReader&) = delete;
    ~RarHeaderReader();

    int Open(const std::string& path);  // 0 or an ERAR code
    // The next entry; parts continued from an earlier volume are left out unless asked for.
    int Next(RarEntry& entry);  // 0, ERAR_END_ARCHIVE or an ERAR code
    // Moves through the following volumes to the last part of the current (split) entry;
    // `lastPartCRC` receives the CRC the last part keeps for the whole file.
    int FollowSplit(unsigned& lastPartCRC);
    // The header of the next part of the current (split) entry, in the next volume.
    int NextPart(RarEntry& part);
    // Bytes of the volume that holds the current entry.
    bool ReadData(std::uint64_t offset, void* buffer, std::size_t size) { return ReadAt(offset, buffer, size); }
    // The password for encrypted headers (UTF-8); empty to forget it.
    void SetPassword(const std::string& password);

    void SetVolumeHandler(VolumeHandler handler) { volumeHandler_ = std::move(handler); }
    void SetIncludeContinuations(bool on) { includeContinuations_ = on; }
    const ArchiveInfo& Info() const { return info_; }
    // Parts of an entry from an earlier volume left out before the first entry (opened at a
    // later volume of a set); other readers count them as entries.
    int LeadingContinuations() const { return leadingContinuations_; }
    const std::vector<std::string>& Volumes() const { return volumes_; }

private:
    int OpenVolume(const std::string& path, bool first);
    int ReadFileHeader(RarEntry& entry);  // any file header, continuation parts included
    int ReadRar4Block(RarEntry& entry, bool& isFile);
    int ReadRar5Block(RarEntry& entry, bool& isFile);
    int EndOfVolume();  // opens the next volume, or ERAR_END_ARCHIVE
    int OpenNextVolume(bool required);
    void ReadRar4Comment(std::uint64_t mainEnd);
    void ReadRar5Comment();
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
    int LoadRar4Header(std::vector<std::uint8_t>& header, std::uint64_t& end);
    int LoadRar5Header(std::vector<std::uint8_t>& crcArea, std::size_t& vintSize, std::uint64_t& end);

    std::FILE* file_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::uint64_t pos_ = 0;      // next block
    std::uint64_t dataEnd_ = 0;  // end of the current entry's data
    bool haveCurrent_ = false;
    bool currentSplitAfter_ = false;
    bool sawEnd_ = false;
    bool endSaysNextVolume_ = false;
    bool encryptedHeaders_ = false;
    bool includeContinuations_ = false;
    bool returnedAny_ = false;
    int leadingContinuations_ = 0;
    ArchiveInfo info_;
    std::vector<std::string> volumes_;
    VolumeHandler volumeHandler_;
    std::string password_;
    bool headerKeyChecked_ = false;  // one header decrypted with the password and found sound
    std::uint8_t headerSalt_[16] = {};
    std::uint8_t headerKey_[32] = {};
    std::uint8_t headerIv_[16] = {};
    bool haveHeaderKey_ = false;
    // Format 5 encrypted headers: key derivation parameters of the archive.
    unsigned rar5KdfCount_ = 0;
    std::uint8_t rar5Salt_[16] = {};
    std::uint8_t rar5Check_[12] = {};
    bool rar5HasCheck_ = false;
};

}  // namespace plr_unrar
