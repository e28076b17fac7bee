/*
 * Builds cabinets from client-supplied files through client callbacks. AddFile reads each source
 * in pieces of up to kBlockMax bytes into pending_, CompressPending hands each full buffer to the
 * folder's BlockEncoder, and StoreBlocks appends the encoded blocks to one temporary file while
 * recording their offsets in the open FciFolder. Closing a folder moves it into cabinet_ as an
 * FciFolderPart; whenever the waiting parts exceed the media size ccab_.cb, WriteOverflowCabinets
 * cuts a data block so that one cabinet is written full and the rest carries over. Start must run
 * before any file is added, because every block goes to the temporary file it opens. Errors go
 * through Fail into the client's ERF record and a false return.
 */
#include "FciContext.h"

#include <algorithm>
#include <cstring>

#include "CabFormat.h"

namespace plrcab {

namespace {

// AddFile checks the file's start offset plus the bytes read so far against this cap after each
// read.
constexpr uint64_t kMaxFolderBytes = 0x7FFF8000;  // offsets in a folder are 32-bit; stay clear of sign trouble
// AddFile closes a folder two blocks before this count, and CompressPending refuses a block once
// fedSize reaches this many full blocks.
constexpr size_t kMaxBlocksPerFolder = 65535;

// Names with bytes above 127 are taken as UTF-8 and flagged so, when they are valid UTF-8.
bool IsNonAsciiUtf8(const std::string& s) {
    // Returns true only when at least one byte is 0x80 or above and each such lead byte is
    // followed by its full run of continuation bytes, so a pure ASCII name gives false.
    bool nonAscii = false;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        // The lead byte sets how many continuation bytes follow: 110xxxxx one, 1110xxxx two,
        // 11110xxx three, anything else -1. For example, 0xC3 0xA9 gives extra 1, 0xA9 passes the
        // 10xxxxxx test, i advances by 2 and the result is true.
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return false;
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the string also fails here.
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return nonAscii;
}

}  // namespace

// Stores the callbacks and a copy of the first cabinet's CCAB; no temporary file exists until
// Start runs.
FciContext::FciContext(PERF perf, PFNFCIFILEPLACED placed, PFNFCIALLOC alloc, PFNFCIFREE release, PFNFCIOPEN open,
                       PFNFCIREAD read, PFNFCIWRITE write, PFNFCICLOSE close, PFNFCISEEK seek, PFNFCIDELETE remove,
                       PFNFCIGETTEMPFILE tempFile, const CCAB& ccab, void* pv)
    : perf_(perf),
      placed_(placed),
      alloc_(alloc),
      release_(release),
      open_(open),
      read_(read),
      write_(write),
      close_(close),
      seek_(seek),
      remove_(remove),
      tempFile_(tempFile),
      pv_(pv),
      ccab_(ccab) {}

FciContext::~FciContext() = default;

// Sets the ERF only when the client gave one, and always returns false so callers can write return
// Fail(...).
bool FciContext::Fail(FCIERROR code, int systemCode) {
    if (perf_) {
        perf_->erfOper = code;
        perf_->erfType = systemCode;
        perf_->fError = 1;
    }
    return false;
}

bool FciContext::Start() {
    // The client fills tempName_, and Destroy later uses the same name to remove the file.
    if (!tempFile_(tempName_, sizeof tempName_, pv_)) return Fail(FCIERR_TEMP_FILE);
    int err = 0;
    // CAB_O_EXCL makes the open fail instead of reusing an existing file; the open error code is
    // stored in the ERF.
    temp_ = open_(tempName_, CAB_O_RDWR | CAB_O_CREAT | CAB_O_EXCL | CAB_O_BINARY | CAB_O_TEMPORARY,
                  CAB_S_IREAD | CAB_S_IWRITE, &err, pv_);
    if (temp_ == -1) return Fail(FCIERR_TEMP_FILE, err);
    return true;
}

// temp_ is reset to -1, so a second call does nothing; the result reflects the close only, not the
// removal.
bool FciContext::Destroy() {
    bool ok = true;
    if (temp_ != -1) {
        int err = 0;
        ok = close_(temp_, &err, pv_) == 0;
        temp_ = -1;
        // The client may have removed it already when it was opened as temporary.
        remove_(tempName_, &err, pv_);
    }
    return ok;
}

bool FciContext::AddFile(const char* source, const char* storedName, bool execute, PFNFCIGETNEXTCABINET next,
                         PFNFCISTATUS status, PFNFCIGETOPENINFO openInfo, TCOMP compression) {
    // A missing pointer is reported as a source open failure before any state changes.
    if (!source || !storedName || !openInfo) return Fail(FCIERR_OPEN_SRC);
    if (!IsWritableCompression(compression)) return Fail(FCIERR_BAD_COMPR_TYPE);
    // The stored name plus its terminator must fit in CB_MAX_FILENAME.
    if (std::strlen(storedName) >= CB_MAX_FILENAME) return Fail(FCIERR_CAB_FORMAT_LIMIT);
    // A folder has one compression type, so a change of type closes the open folder, which may
    // also write overflow cabinets.
    if (open_folder_ && open_folder_->compression != compression && !FlushFolder(next, status)) return false;
    // A folder holds at most 65535 blocks; start a new one well before.
    if (open_folder_ &&
        (open_folder_->fedSize / kBlockMax >= kMaxBlocksPerFolder - 2 || open_folder_->files.size() >= 65535) &&
        !FlushFolder(next, status))
        return false;
    // The encoder lives exactly as long as open_folder_; CloseFolder resets both.
    if (!open_folder_) {
        encoder_ = MakeBlockEncoder(compression);
        if (!encoder_) return Fail(FCIERR_ALLOC_FAIL);
        open_folder_ = std::make_shared<FciFolder>();
        open_folder_->compression = compression;
    }

    FciFile file;
    file.name = storedName;
    int err = 0;
    // openInfo opens the source and fills in the file's date, time and attributes; -1 means the
    // open failed.
    CAB_INT_PTR source_handle = openInfo(const_cast<char*>(source), &file.date, &file.time, &file.attribs, &err, pv_);
    if (source_handle == -1) return Fail(FCIERR_OPEN_SRC, err);
    // Only the attribute bits in this mask are kept before the execute and UTF-8 flags are added.
    file.attribs &= 0x27;
    if (execute) file.attribs |= CAB_A_EXEC;
    if (IsNonAsciiUtf8(file.name)) file.attribs |= CAB_A_NAME_IS_UTF;
    // The file's offset is its position in the folder's uncompressed stream: bytes already fed to
    // the encoder plus those waiting in pending_. For example, fedSize 1000 with 24 pending bytes
    // puts the file at 1024.
    uint64_t start = open_folder_->fedSize + pending_.size();
    file.folderOffset = uint32_t(start);

    std::vector<uint8_t> buffer(kBlockMax);
    uint64_t total = 0;
    for (;;) {
        // unsigned(-1) signals a read error and 0 the end of the source.
        unsigned got = read_(source_handle, buffer.data(), unsigned(buffer.size()), &err, pv_);
        if (got == unsigned(-1)) {
            close_(source_handle, &err, pv_);
            return Fail(FCIERR_READ_SRC, err);
        }
        if (got == 0) break;
        total += got;
        // The limit is checked on every read, before the bytes reach pending_; every early return
        // closes the source first.
        if (start + total > kMaxFolderBytes) {
            close_(source_handle, &err, pv_);
            return Fail(FCIERR_CAB_FORMAT_LIMIT);
        }
        size_t used = 0;
        // A read can straddle a block boundary. For example, with 300 bytes pending and a full
        // read, kBlockMax-300 bytes complete the block, it is compressed, and the last 300 bytes
        // start a fresh pending_.
        while (used < got) {
            size_t take = std::min<size_t>(got - used, kBlockMax - pending_.size());
            pending_.insert(pending_.end(), buffer.begin() + used, buffer.begin() + used + take);
            used += take;
            if (pending_.size() == kBlockMax && !CompressPending(status)) {
                close_(source_handle, &err, pv_);
                return false;
            }
        }
    }
    close_(source_handle, &err, pv_);
    // total cannot exceed kMaxFolderBytes at this point, so the 32-bit cast keeps it whole.
    file.size = uint32_t(total);
    open_folder_->files.push_back(std::move(file));

    // The folder closes once its compressed bytes reach the client's threshold, and this happens
    // after a whole file has been added.
    if (open_folder_->compressedSize >= ccab_.cbFolderThresh) return FlushFolder(next, status);
    // A folder that makes the cabinet overflow ends with this file, so the part that goes on
    // in the next cabinet holds only what this file needs.
    if (CabinetSize(cabinet_, false, nullptr) + OpenFolderEstimate() > ccab_.cb) return FlushFolder(next, status);
    return true;
}

// The encoder may return zero or more finished blocks, so fedSize (input) can run ahead of
// uncompressedSize (output) by the bytes the encoder holds back.
bool FciContext::CompressPending(PFNFCISTATUS status) {
    if (pending_.empty()) return true;
    // One more full block would pass the per-folder block limit.
    if (open_folder_->fedSize / kBlockMax >= kMaxBlocksPerFolder) return Fail(FCIERR_CAB_FORMAT_LIMIT);
    std::vector<EncodedBlock> ready;
    if (!encoder_->Encode(pending_.data(), uint32_t(pending_.size()), ready)) return Fail(FCIERR_MCI_FAIL);
    open_folder_->fedSize += pending_.size();
    pending_.clear();
    return StoreBlocks(ready, status);
}

// Appends each block to the end of the temporary file and adds its offset, sizes and starting
// uncompressed offset to the open folder. The totals grow per block, so the threshold and size
// checks in AddFile see them at once.
bool FciContext::StoreBlocks(const std::vector<EncodedBlock>& ready, PFNFCISTATUS status) {
    for (const EncodedBlock& encoded : ready) {
        // The compressed size must fit the block's 16-bit field.
        if (encoded.data.size() > kMaxCompressedBlock) return Fail(FCIERR_MCI_FAIL);
        FciBlock block;
        block.tempOffset = tempEnd_;
        block.compressedSize = uint16_t(encoded.data.size());
        block.uncompressedSize = uint16_t(encoded.uncompressedSize);
        int err = 0;
        // Seeking to tempEnd_ every time keeps writes appended even after ReadTemp has moved the
        // file position.
        if (seek_(temp_, long(tempEnd_), 0, &err, pv_) == -1) return Fail(FCIERR_TEMP_FILE, err);
        if (write_(temp_, const_cast<uint8_t*>(encoded.data.data()), unsigned(encoded.data.size()), &err, pv_) !=
            encoded.data.size())
            return Fail(FCIERR_TEMP_FILE, err);
        tempEnd_ += encoded.data.size();
        open_folder_->blockStart.push_back(open_folder_->uncompressedSize);
        open_folder_->blocks.push_back(block);
        open_folder_->uncompressedSize += encoded.uncompressedSize;
        open_folder_->compressedSize += encoded.data.size();
        // A status callback that returns -1 aborts the build.
        if (status && status(statusFile, block.compressedSize, block.uncompressedSize, pv_) == -1)
            return Fail(FCIERR_USER_ABORT);
    }
    return true;
}

// Drains pending_ and the encoder's held-back output, then queues the folder as one part covering
// all of its blocks. A folder without files is dropped instead of queued.
bool FciContext::CloseFolder(PFNFCISTATUS status) {
    if (!open_folder_) return true;
    if (!CompressPending(status)) return false;
    std::vector<EncodedBlock> rest;
    if (!encoder_->Finish(rest)) return Fail(FCIERR_MCI_FAIL);
    if (!StoreBlocks(rest, status)) return false;
    if (!open_folder_->files.empty()) {
        FciFolderPart part;
        part.folder = open_folder_;
        part.endBlock = open_folder_->blocks.size();
        cabinet_.push_back(part);
    }
    // With both reset, the next AddFile starts a new folder and a new encoder.
    open_folder_.reset();
    encoder_.reset();
    return true;
}

// The folder must be closed first so that its part counts in the overflow check.
bool FciContext::FlushFolder(PFNFCIGETNEXTCABINET next, PFNFCISTATUS status) {
    return CloseFolder(status) && WriteOverflowCabinets(next, status);
}

// Writes what waits in cabinet_ as one cabinet, after any overflow cabinets. With getNext the
// client is asked for the following cabinet first, so this header can name it, and that CCAB
// becomes the one being filled.
bool FciContext::FlushCabinet(bool getNext, PFNFCIGETNEXTCABINET next, PFNFCISTATUS status) {
    if (!FlushFolder(next, status)) return false;
    // With nothing waiting, no cabinet is written and ccab_ is left unchanged.
    if (cabinet_.empty()) return true;
    if (getNext) {
        CCAB following;
        if (!AskNextCabinet(next, uint32_t(CabinetSize(cabinet_, true, &ccab_)), following)) return false;
        if (!WriteCabinet(cabinet_, &following, status)) return false;
        ccab_ = following;
    } else if (!WriteCabinet(cabinet_, nullptr, status)) {
        return false;
    }
    cabinet_.clear();
    if (!open_folder_) tempEnd_ = 0;  // every block is in a cabinet now: reuse the temporary file
    return true;
}

// The next cabinet starts as a copy of the current settings with iCab one higher, for the client
// to adjust. A missing callback or a false return counts as an abort.
bool FciContext::AskNextCabinet(PFNFCIGETNEXTCABINET next, uint32_t previousSize, CCAB& out) {
    out = ccab_;
    out.iCab = ccab_.iCab + 1;
    if (!next || !next(&out, previousSize, pv_)) return Fail(FCIERR_USER_ABORT);
    // Forcing the last byte of each buffer to zero keeps every name terminated even if the client
    // fills the buffer completely.
    out.szCab[CB_MAX_CABINET_NAME - 1] = '\0';
    out.szDisk[CB_MAX_DISK_NAME - 1] = '\0';
    out.szCabPath[CB_MAX_CAB_PATH - 1] = '\0';
    return true;
}

// Upper bound on what the open folder adds to a cabinet: its folder entry, the data written so
// far, the bytes still in the encoder or pending_, one data header per block plus two spare, and
// each file entry with its name and terminator.
uint64_t FciContext::OpenFolderEstimate() const {
    if (!open_folder_) return 0;
    // Bytes the encoder holds back count at their uncompressed size: a safe guess.
    uint64_t held = open_folder_->fedSize - open_folder_->uncompressedSize;
    uint64_t size = kFolderEntrySize + ccab_.cbReserveCFFolder + open_folder_->compressedSize + held + pending_.size();
    size += (open_folder_->blocks.size() + held / kBlockMax + 2) * (kDataHeaderSize + ccab_.cbReserveCFData);
    for (const FciFile& f : open_folder_->files) size += kFileEntrySize + f.name.size() + 1;
    return size;
}

namespace {

// One block's bytes as they lie in the waiting parts.
struct Segment {
    // part indexes the parts vector and block indexes the folder's blocks; from and to bound the
    // compressed bytes of that block which lie in this part.
    size_t part;
    size_t block;
    uint32_t from, to;
};

// Yields one segment per block, in cabinet order. For example, a 1000-byte block that opens a part
// with headSkip 600 yields from 600 and to 1000.
std::vector<Segment> SegmentsOf(const std::vector<FciFolderPart>& parts) {
    std::vector<Segment> segments;
    for (size_t p = 0; p < parts.size(); ++p) {
        const FciFolderPart& part = parts[p];
        for (size_t b = part.firstBlock; b < part.endBlock; ++b) {
            uint32_t from = b == part.firstBlock ? part.headSkip : 0;
            uint32_t to =
                (b + 1 == part.endBlock && part.tailTake) ? part.tailTake : part.folder->blocks[b].compressedSize;
            segments.push_back({p, b, from, to});
        }
    }
    return segments;
}

}  // namespace

// Writes full cabinets while the waiting folders exceed the media size. Each cut
// splits a data block so the cabinet is filled to its size.
bool FciContext::WriteOverflowCabinets(PFNFCIGETNEXTCABINET next, PFNFCISTATUS status) {
    for (;;) {
        // Stops once the waiting parts fit without a next-cabinet link; FlushCabinet writes that
        // last cabinet.
        if (CabinetSize(cabinet_, false, nullptr) <= ccab_.cb) return true;
        std::vector<Segment> segments = SegmentsOf(cabinet_);
        // Only a segment of at least two bytes can be split.
        std::vector<size_t> splittable;
        for (size_t i = 0; i < segments.size(); ++i)
            if (segments[i].to - segments[i].from >= 2) splittable.push_back(i);
        if (splittable.empty()) return true;  // nothing to cut; the cabinet ends up larger
        CCAB following;
        // The next cabinet is requested before the cut because the head's size includes that
        // cabinet's names.
        if (!AskNextCabinet(next, 0, following)) return false;
        auto sizeWith = [&](size_t segment, uint32_t bytes) {
            std::vector<FciFolderPart> head, tail;
            SplitParts(segment, bytes, head, tail);
            return CabinetSize(head, true, &following);
        };
        // The last splittable segment whose first byte still fits.
        size_t lo = 0, hi = splittable.size() - 1;
        // mid rounds up so that lo moves whenever the test passes. If no segment fits, lo stays 0
        // and the first splittable segment is cut anyway.
        while (lo < hi) {
            size_t mid = (lo + hi + 1) / 2;
            if (sizeWith(splittable[mid], 1) <= ccab_.cb)
                lo = mid;
            else
                hi = mid - 1;
        }
        const Segment& cut = segments[splittable[lo]];
        // used is the head's size with one byte of the cut block, and room is what remains on the
        // medium.
        uint64_t used = sizeWith(splittable[lo], 1);
        uint64_t room = used < ccab_.cb ? ccab_.cb - used : 0;
        // One byte plus the room goes into this cabinet, but at least one byte is left for the
        // tail. For example, a block from 0 to 500 with 200 bytes of room: 201 bytes go here and
        // 299 open the next cabinet.
        uint32_t bytes = uint32_t(std::min<uint64_t>(1 + room, cut.to - cut.from - 1));
        std::vector<FciFolderPart> head, tail;
        SplitParts(splittable[lo], bytes, head, tail);
        // The written head is dropped and the tail becomes the waiting cabinet; the loop repeats
        // while the tail still overflows.
        if (!WriteCabinet(head, &following, status)) return false;
        ccab_ = following;
        cabinet_ = std::move(tail);
    }
}

// Head: every segment before `segment` and the first `partialBytes` of it; tail: the rest.
void FciContext::SplitParts(size_t segment, uint32_t partialBytes, std::vector<FciFolderPart>& head,
                            std::vector<FciFolderPart>& tail) const {
    // segment must be an index into SegmentsOf(cabinet_) for the current cabinet_.
    std::vector<Segment> segments = SegmentsOf(cabinet_);
    const Segment& cut = segments[segment];
    for (size_t p = 0; p < cabinet_.size(); ++p) {
        const FciFolderPart& part = cabinet_[p];
        if (p < cut.part) {
            head.push_back(part);
        } else if (p > cut.part) {
            tail.push_back(part);
        } else {
            // Both halves share the folder. The first ends inside the cut block at cut.from +
            // partialBytes and the second starts there; for example, from 600 with 201 bytes,
            // first takes up to 801 and rest skips 801.
            FciFolderPart first = part, rest = part;
            first.endBlock = cut.block + 1;
            first.tailTake = cut.from + partialBytes;
            rest.firstBlock = cut.block;
            rest.headSkip = cut.from + partialBytes;
            rest.continuedFromPrev = true;
            // carried is rebuilt from the files that the head lists as going on, so only those
            // files are handed to the next part.
            rest.carried.clear();
            uint16_t index = uint16_t(head.size());
            for (const FciListedFile& lf : FilesOfPart(first, index))
                if (lf.folderIndex == kFolderContinuedToNext || lf.folderIndex == kFolderContinuedPrevAndNext)
                    rest.carried.push_back(lf.fileIndex);
            head.push_back(first);
            tail.push_back(rest);
        }
    }
}

// Reads exactly length bytes at offset in the temporary file; a short read counts as a failure.
bool FciContext::ReadTemp(uint64_t offset, void* buffer, unsigned length) {
    int err = 0;
    if (seek_(temp_, long(offset), 0, &err, pv_) == -1) return Fail(FCIERR_TEMP_FILE, err);
    if (read_(temp_, buffer, length, &err, pv_) != length) return Fail(FCIERR_TEMP_FILE, err);
    return true;
}

}  // namespace plrcab
