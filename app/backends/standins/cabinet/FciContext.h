// The compression context behind an HFCI. Files are compressed block by block
// into one temporary file; a cabinet is written when it is full or flushed, so
// folders can be split across the cabinets of a set.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "BlockEncoder.h"
#include "cabinet_api.h"

namespace plrcab {

struct FciBlock {
    uint64_t tempOffset = 0;
    uint16_t compressedSize = 0;
    uint16_t uncompressedSize = 0;
};

struct FciFile {
    std::string name;
    uint32_t size = 0;
    uint32_t folderOffset = 0;
    uint16_t date = 0, time = 0, attribs = 0;
};

struct FciFolder {
    TCOMP compression = 0;
    std::vector<FciBlock> blocks;
    std::vector<uint64_t> blockStart;  // uncompressed offset of each block
    std::vector<FciFile> files;
    uint64_t uncompressedSize = 0;  // of the blocks written so far
    uint64_t compressedSize = 0;
    uint64_t fedSize = 0;  // bytes handed to the encoder
};

// A run of a folder's blocks placed in one cabinet. Where a folder goes on in the
// next cabinet, the block at the cut is split: its first bytes end this part
// (stored with uncompressed size 0) and the rest opens the next part.
struct FciFolderPart {
    std::shared_ptr<FciFolder> folder;
    size_t firstBlock = 0;
    size_t endBlock = 0;
    uint32_t headSkip = 0;  // bytes of firstBlock already in the previous cabinet
    uint32_t tailTake = 0;  // when set, only these first bytes of the last block are here
    bool continuedFromPrev = false;
    // Files the previous part handed on; listed first, as continued, while the folder lasts.
    std::vector<size_t> carried;
    size_t BlockCount() const { return endBlock - firstBlock; }
    bool IsLastPart() const { return endBlock == folder->blocks.size() && tailTake == 0; }
};

// One file as a part lists it.
struct FciListedFile {
    size_t fileIndex;
    uint16_t folderIndex;
};
std::vector<FciListedFile> FilesOfPart(const FciFolderPart& part, uint16_t index);

class FciContext {
public:
    FciContext(PERF perf, PFNFCIFILEPLACED placed, PFNFCIALLOC alloc, PFNFCIFREE release, PFNFCIOPEN open,
               PFNFCIREAD read, PFNFCIWRITE write, PFNFCICLOSE close, PFNFCISEEK seek, PFNFCIDELETE remove,
               PFNFCIGETTEMPFILE tempFile, const CCAB& ccab, void* pv);
    ~FciContext();

    bool Start();  // creates the temporary file
    bool AddFile(const char* source, const char* storedName, bool execute, PFNFCIGETNEXTCABINET next,
                 PFNFCISTATUS status, PFNFCIGETOPENINFO openInfo, TCOMP compression);
    bool FlushFolder(PFNFCIGETNEXTCABINET next, PFNFCISTATUS status);
    bool FlushCabinet(bool getNext, PFNFCIGETNEXTCABINET next, PFNFCISTATUS status);
    bool Destroy();

    PFNFCIFREE releaseFunction() const { return release_; }

private:
    bool Fail(FCIERROR code, int systemCode = 0);
    bool CompressPending(PFNFCISTATUS status);
    bool StoreBlocks(const std::vector<EncodedBlock>& ready, PFNFCISTATUS status);
    bool CloseFolder(PFNFCISTATUS status);
    bool WriteOverflowCabinets(PFNFCIGETNEXTCABINET next, PFNFCISTATUS status);
    bool AskNextCabinet(PFNFCIGETNEXTCABINET next, uint32_t previousSize, CCAB& out);
    uint64_t CabinetSize(const std::vector<FciFolderPart>& parts, bool hasNext, const CCAB* nextCab) const;
    void SplitParts(size_t segments, uint32_t partialBytes, std::vector<FciFolderPart>& head,
                    std::vector<FciFolderPart>& tail) const;
    uint64_t OpenFolderEstimate() const;
    bool WriteCabinet(const std::vector<FciFolderPart>& parts, const CCAB* nextCab, PFNFCISTATUS status);
    bool ReadTemp(uint64_t offset, void* buffer, unsigned length);

    ERF* perf_;
    PFNFCIFILEPLACED placed_;
    PFNFCIALLOC alloc_;
    PFNFCIFREE release_;
    PFNFCIOPEN open_;
    PFNFCIREAD read_;
    PFNFCIWRITE write_;
    PFNFCICLOSE close_;
    PFNFCISEEK seek_;
    PFNFCIDELETE remove_;
    PFNFCIGETTEMPFILE tempFile_;
    void* pv_;

    CCAB ccab_;  // the cabinet being filled
    std::string prevCabinet_, prevDisk_;
    uint16_t cabinetIndex_ = 0;  // position in the set, as stored in the header

    char tempName_[CB_MAX_FILENAME] = {};
    CAB_INT_PTR temp_ = -1;
    uint64_t tempEnd_ = 0;

    std::shared_ptr<FciFolder> open_folder_;
    std::unique_ptr<BlockEncoder> encoder_;
    std::vector<uint8_t> pending_;        // uncompressed bytes not yet in a block
    std::vector<FciFolderPart> cabinet_;  // closed folders waiting for their cabinet
};

}  // namespace plrcab
