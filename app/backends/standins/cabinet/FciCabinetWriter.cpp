// Layout and writing of one cabinet from the folder parts placed in it.
#include <cstring>

#include "CabFormat.h"
#include "FciContext.h"

namespace plrcab {

namespace {

using ListedFile = FciListedFile;

}  // namespace

// Carried files first (continued from the previous cabinet), then the files that
// start in this part; a file needing a block that is not complete here goes on.
std::vector<FciListedFile> FilesOfPart(const FciFolderPart& part, uint16_t index) {
    // A part covers blocks firstBlock up to endBlock. A nonzero headSkip means the first block's
    // head went to the previous cabinet, and a nonzero tailTake means the last block is cut after
    // that many bytes.
    const FciFolder& folder = *part.folder;
    const bool last = part.IsLastPart();
    std::vector<FciListedFile> listed;
    // Carried files stay open after this part unless it is the folder's last one, hence
    // PrevAndNext versus FromPrev.
    for (size_t i : part.carried) listed.push_back({i, last ? kFolderContinuedFromPrev : kFolderContinuedPrevAndNext});
    // A file starting in a head-skipped block was already listed where that block began, so that
    // block is no start here. A block cut at its tail is not complete here.
    size_t firstStart = part.firstBlock + (part.headSkip ? 1 : 0);
    size_t completeEnd = part.endBlock - (part.tailTake ? 1 : 0);
    for (size_t i = 0; i < folder.files.size(); ++i) {
        const FciFile& f = folder.files[i];
        size_t startBlock = f.folderOffset / kBlockMax;
        bool startsHere = startBlock >= firstStart && startBlock < part.endBlock;
        // On the last part, a file at or past the folder's end can start beyond the written
        // blocks. Example: an empty file at offset 65536 of a 65536-byte folder gives start block
        // 2 while endBlock is 2, so it would otherwise be dropped.
        if (last && f.folderOffset >= folder.uncompressedSize && startBlock >= firstStart) startsHere = true;
        if (!startsHere) continue;
        // Example: folderOffset 40000 and size 30000 give start block 1 and last block 69999 /
        // 32768 = 2. If this part ends at block 3 with a tail cut, completeEnd is 2, so the file
        // is marked as going on to the next cabinet. An empty file's last block is its start
        // block.
        size_t lastBlock = f.size ? (uint64_t(f.folderOffset) + f.size - 1) / kBlockMax : startBlock;
        bool goesOn = !last && lastBlock >= completeEnd;
        listed.push_back({i, goesOn ? kFolderContinuedToNext : index});
    }
    return listed;
}

namespace {

uint32_t SegmentEnd(const FciFolderPart& part, size_t b) {
    // The last block of a part with tailTake contributes only its first tailTake bytes; every
    // other block contributes its whole compressed size.
    return (b + 1 == part.endBlock && part.tailTake) ? part.tailTake : part.folder->blocks[b].compressedSize;
}
// Only the part's first block starts late, at headSkip, so a single block can be cut at both ends.
uint32_t SegmentStart(const FciFolderPart& part, size_t b) { return b == part.firstBlock ? part.headSkip : 0; }

// Bytes the part's CFDATA entries take on disk: for each block, the fixed header, the reserve and
// its segment.
uint64_t PartDataSize(const FciFolderPart& part, unsigned reserve) {
    uint64_t size = 0;
    for (size_t b = part.firstBlock; b < part.endBlock; ++b)
        size += kDataHeaderSize + reserve + SegmentEnd(part, b) - SegmentStart(part, b);
    return size;
}

bool ReservePresent(const CCAB& c) { return c.cbReserveCFHeader || c.cbReserveCFFolder || c.cbReserveCFData; }

}  // namespace

// Adds up the same pieces WriteCabinet emits, and its result is written as cbCabinet. Previous
// names count once this is not the first cabinet; next names count only when a next CCAB is given.
uint64_t FciContext::CabinetSize(const std::vector<FciFolderPart>& parts, bool hasNext, const CCAB* nextCab) const {
    uint64_t size = kHeaderSize;
    if (ReservePresent(ccab_)) size += 4 + ccab_.cbReserveCFHeader;
    if (cabinetIndex_ > 0) size += prevCabinet_.size() + 1 + prevDisk_.size() + 1;
    if (hasNext && nextCab) size += std::strlen(nextCab->szCab) + 1 + std::strlen(nextCab->szDisk) + 1;
    uint16_t index = 0;
    for (const FciFolderPart& part : parts) {
        size += kFolderEntrySize + ccab_.cbReserveCFFolder;
        for (const ListedFile& lf : FilesOfPart(part, index))
            size += kFileEntrySize + part.folder->files[lf.fileIndex].name.size() + 1;
        size += PartDataSize(part, ccab_.cbReserveCFData);
        ++index;
    }
    return size;
}

bool FciContext::WriteCabinet(const std::vector<FciFolderPart>& parts, const CCAB* nextCab, PFNFCISTATUS status) {
    // Format limits: folder and file counts are 16-bit, the folder and data reserves are single
    // bytes, and the header reserve is capped at 60000.
    if (parts.size() > 65535) return Fail(FCIERR_CAB_FORMAT_LIMIT);
    const bool reserve = ReservePresent(ccab_);
    if (ccab_.cbReserveCFHeader > 60000 || ccab_.cbReserveCFFolder > 255 || ccab_.cbReserveCFData > 255)
        return Fail(FCIERR_CAB_FORMAT_LIMIT);

    std::vector<std::vector<ListedFile>> listed;
    std::vector<const FciFolder*> listedFolder;
    size_t fileCount = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        listed.push_back(FilesOfPart(parts[i], uint16_t(i)));
        listedFolder.push_back(parts[i].folder.get());
        fileCount += listed.back().size();
    }
    size_t currentList = 0;
    // NameOf reads the folder of whichever list currentList points at, so it is valid only inside
    // loops that set currentList.
    auto NameOf = [&](const ListedFile& lf) -> const std::string& {
        return listedFolder[currentList]->files[lf.fileIndex].name;
    };
    if (fileCount > 65535) return Fail(FCIERR_CAB_FORMAT_LIMIT);

    std::string head;
    uint16_t flags = 0;
    if (cabinetIndex_ > 0) flags |= kFlagPrevCabinet;
    if (nextCab) flags |= kFlagNextCabinet;
    if (reserve) flags |= kFlagReservePresent;

    uint64_t total = CabinetSize(parts, nextCab != nullptr, nextCab);
    // cbCabinet is a 32-bit field.
    if (total > 0xFFFFFFFFull) return Fail(FCIERR_CAB_FORMAT_LIMIT);
    // Offsets: fixed header and names, folder entries, file entries, then data.
    uint64_t headerEnd = kHeaderSize + (reserve ? 4 + ccab_.cbReserveCFHeader : 0);
    if (cabinetIndex_ > 0) headerEnd += prevCabinet_.size() + 1 + prevDisk_.size() + 1;
    if (nextCab) headerEnd += std::strlen(nextCab->szCab) + 1 + std::strlen(nextCab->szDisk) + 1;
    // Example: with no reserve and no neighbour names the header ends at 36, and two folders put
    // the file table at 36 + 2 * 8 = 52.
    uint64_t filesOffset = headerEnd + parts.size() * (kFolderEntrySize + ccab_.cbReserveCFFolder);
    uint64_t dataOffset = filesOffset;
    for (currentList = 0; currentList < listed.size(); ++currentList)
        for (const ListedFile& lf : listed[currentList]) dataOffset += kFileEntrySize + NameOf(lf).size() + 1;

    // CFHEADER fields in order: signature, reserved, cabinet size, reserved, file table offset,
    // reserved, minor then major version, counts, flags, set ID and index.
    head.append("MSCF", 4);
    PutU32(head, 0);
    PutU32(head, uint32_t(total));
    PutU32(head, 0);
    PutU32(head, uint32_t(filesOffset));
    PutU32(head, 0);
    head.push_back(3);  // version 1.3
    head.push_back(1);
    PutU16(head, uint16_t(parts.size()));
    PutU16(head, uint16_t(fileCount));
    PutU16(head, flags);
    PutU16(head, ccab_.setID);
    PutU16(head, cabinetIndex_);
    // The reserve sizes follow the fixed header, then cbReserveCFHeader zero bytes.
    if (reserve) {
        PutU16(head, uint16_t(ccab_.cbReserveCFHeader));
        head.push_back(char(ccab_.cbReserveCFFolder));
        head.push_back(char(ccab_.cbReserveCFData));
        head.append(ccab_.cbReserveCFHeader, '\0');
    }
    if (cabinetIndex_ > 0) {
        head.append(prevCabinet_).push_back('\0');
        head.append(prevDisk_).push_back('\0');
    }
    if (nextCab) {
        head.append(nextCab->szCab).push_back('\0');
        head.append(nextCab->szDisk).push_back('\0');
    }
    uint64_t blockOffset = dataOffset;
    for (const FciFolderPart& part : parts) {
        // Each folder's first data offset lies after all data blocks of earlier parts, counted
        // with their reserve.
        PutU32(head, uint32_t(blockOffset));
        PutU16(head, uint16_t(part.BlockCount()));
        PutU16(head, part.folder->compression);
        head.append(ccab_.cbReserveCFFolder, '\0');
        blockOffset += PartDataSize(part, ccab_.cbReserveCFData);
    }
    for (currentList = 0; currentList < listed.size(); ++currentList) {
        for (const ListedFile& lf : listed[currentList]) {
            const FciFile& f = listedFolder[currentList]->files[lf.fileIndex];
            PutU32(head, f.size);
            PutU32(head, f.folderOffset);
            // Either the part's position or a continuation marker, as FilesOfPart chose.
            PutU16(head, lf.folderIndex);
            PutU16(head, f.date);
            PutU16(head, f.time);
            PutU16(head, f.attribs);
            head.append(f.name).push_back('\0');
        }
    }

    // szCabPath is used as a plain prefix, so any separator must already end it.
    std::string path = std::string(ccab_.szCabPath) + ccab_.szCab;
    int err = 0;
    CAB_INT_PTR out = open_(path.data(), CAB_O_RDWR | CAB_O_CREAT | CAB_O_TRUNC | CAB_O_BINARY,
                            CAB_S_IREAD | CAB_S_IWRITE, &err, pv_);
    if (out == -1) return Fail(FCIERR_CAB_FILE, err);
    auto put = [&](const void* data, size_t length) {
        // A short write counts as failure; err holds what the write callback reported.
        return write_(out, const_cast<void*>(data), unsigned(length), &err, pv_) == length;
    };
    // Failures after opening close the file first, ignore the close error, and report the earlier
    // err.
    auto failWith = [&](FCIERROR code) {
        int ignored = 0;
        close_(out, &ignored, pv_);
        return Fail(code, err);
    };
    if (!put(head.data(), head.size())) return failWith(FCIERR_CAB_FILE);

    std::vector<uint8_t> data;
    std::string blockHeader;
    for (const FciFolderPart& part : parts) {
        // copied counts only compressed bytes, while partTotal is PartDataSize with no reserve and
        // so also counts the block headers.
        uint64_t copied = 0, partTotal = PartDataSize(part, 0);
        for (size_t b = part.firstBlock; b < part.endBlock; ++b) {
            const FciBlock& block = part.folder->blocks[b];
            uint32_t from = SegmentStart(part, b), to = SegmentEnd(part, b);
            data.resize(to - from);
            // Each segment is read from the temporary file at the block's offset plus any skipped
            // head.
            if (!ReadTemp(block.tempOffset + from, data.data(), to - from)) {
                int ignored = 0;
                close_(out, &ignored, pv_);
                // A ReadTemp failure closes the cabinet and returns false without a further Fail
                // call.
                return false;
            }
            // The first half of a split block says 0 uncompressed bytes; the second half the block's size.
            uint16_t compressed = uint16_t(to - from);
            uint16_t uncompressed = (b + 1 == part.endBlock && part.tailTake) ? 0 : block.uncompressedSize;
            blockHeader.clear();
            // The checksum covers the segment as written, with the sizes of this half, so each
            // half of a split block checks on its own.
            PutU32(blockHeader, DataBlockChecksum(data.data(), compressed, uncompressed));
            PutU16(blockHeader, compressed);
            PutU16(blockHeader, uncompressed);
            blockHeader.append(ccab_.cbReserveCFData, '\0');
            if (!put(blockHeader.data(), blockHeader.size()) || !put(data.data(), data.size()))
                return failWith(FCIERR_CAB_FILE);
            copied += compressed;
            // A status callback returning -1 aborts the cabinet.
            if (status && status(statusFolder, uint32_t(copied), uint32_t(partTotal), pv_) == -1)
                return failWith(FCIERR_USER_ABORT);
        }
    }
    if (close_(out, &err, pv_) != 0) return Fail(FCIERR_CAB_FILE, err);

    // Files are reported as placed only after the cabinet has closed; continuation is true for
    // files carried in from the previous cabinet.
    if (placed_) {
        for (currentList = 0; currentList < listed.size(); ++currentList) {
            for (const ListedFile& lf : listed[currentList]) {
                const FciFile& f = listedFolder[currentList]->files[lf.fileIndex];
                bool continuation =
                    lf.folderIndex == kFolderContinuedFromPrev || lf.folderIndex == kFolderContinuedPrevAndNext;
                if (placed_(&ccab_, const_cast<char*>(f.name.c_str()), long(f.size), continuation, pv_) == -1)
                    return Fail(FCIERR_USER_ABORT);
            }
        }
    }
    // The cabinet status passes the total size as both counts.
    if (status && status(statusCabinet, uint32_t(total), uint32_t(total), pv_) == -1) return Fail(FCIERR_USER_ABORT);

    // This cabinet becomes the previous one: the next WriteCabinet sets kFlagPrevCabinet, writes
    // these names and uses an index one higher.
    prevCabinet_ = ccab_.szCab;
    prevDisk_ = ccab_.szDisk;
    ++cabinetIndex_;
    return true;
}

}  // namespace plrcab
