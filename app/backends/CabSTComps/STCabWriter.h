// TSTCabWriter: creates a cabinet, or a set of cabinets split by size or file
// count, from files on disk through the cabinet library's FCI interface.
#pragma once
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

#include "ESTCabinet.h"
#include "cabinet_api.h"

namespace pellora {

using TCCAB = CCAB;

// The writer's own values; SetCompressionType maps them to the library's TCOMP values.
enum TSTCabCompressionType : uint8_t { cctNone = 0, cctMsZip = 1, cctLzx = 2 };
using TSTCabLzxLevel = int;  // LZX window bits, 15..21

class TSTCabWriter;

using TSTCabWriterFilePlacedEvent =
    std::function<void(TSTCabWriter* sender, const TCCAB& aCCab, const QString& aFileName, int32_t aFileSize,
                       bool aContinuation, bool& anAbort)>;
using TSTCabWriterBeforeFileAddEvent =
    std::function<void(TSTCabWriter* sender, const QString& aFilename, uint32_t aFilesize)>;
using TSTCabWriterGetNextCabinetEvent =
    std::function<void(TSTCabWriter* sender, TCCAB& aCCab, uint32_t aPrevCabSize, bool& anAbort)>;
using TSTCabWriterFileStatusEvent = std::function<void(TSTCabWriter* sender, uint32_t aCompressedBlockSize,
                                                       uint32_t anUncompressedBlockSize, bool& anAbort)>;
using TSTCabWriterFolderStatusEvent =
    std::function<void(TSTCabWriter* sender, uint32_t aCopiedSize, uint32_t aTotalSize, bool& anAbort)>;
using TSTCabWriterCabinetStatusEvent = std::function<void(
    TSTCabWriter* sender, uint32_t aPrevEstimatedSize, uint32_t anActualSize, uint32_t& aDesiredSize, bool& anAbort)>;
using TSTCabWriterProgressEvent = std::function<void(TSTCabWriter* sender, bool& anAbort)>;

// Not copyable, because the library context and its callbacks hold this object's address.
class TSTCabWriter {
public:
    TSTCabWriter();
    ~TSTCabWriter();
    TSTCabWriter(const TSTCabWriter&) = delete;
    TSTCabWriter& operator=(const TSTCabWriter&) = delete;

    // Published properties.
    uint32_t CabinetSizeThreshold = 0;       // 0 = no limit
    // Checked by AddFile before each file: when the current cabinet already holds this many files,
    // the cabinet is flushed and the next one begins.
    uint32_t CabinetFileCountThreshold = 0;  // 0 = no limit
    uint32_t FolderSizeThreshold = 0;        // 0 = no limit
    // Checked the same way, after the cabinet count: when the current folder holds this many
    // files, the folder is flushed.
    uint32_t FolderFileCountThreshold = 0;   // 0 = no limit
    // Copied into the CCAB record by Open, as are SetID and the size thresholds.
    uint32_t ReservePerCabinetSize = 0;
    uint32_t ReservePerFolderSize = 0;
    uint32_t ReservePerDataSize = 0;
    uint16_t SetID = 0;
    // Used only for cabinets after the first. When empty, the number goes before the first
    // cabinet's extension.
    QString CabinetNameTemplate;  // "*" = cabinet number
    // When empty, every cabinet goes in the first cabinet's folder.
    QString CabinetPathTemplate;  // "*" = disk number
    QString DiskLabelTemplate;    // "*" = disk number; empty means "Disk*"

    TSTCabCompressionType CompressionType() const { return compressionType_; }
    void SetCompressionType(TSTCabCompressionType type);
    TSTCabLzxLevel CompressionLzxLevel() const { return lzxLevel_; }
    void SetCompressionLzxLevel(TSTCabLzxLevel level);  // clamped to 15..21
    // The value handed to the library: none 0, MSZIP 1, LZX level * 256 + 3.
    TCOMP CompressionValue() const { return compressionValue_; }

    // Events.
    TSTCabWriterFilePlacedEvent OnFilePlaced;
    TSTCabWriterBeforeFileAddEvent OnBeforeFileAdd;
    // Also runs during Open for the first cabinet, with aPrevCabSize 0; setting anAbort there
    // leaves the writer closed.
    TSTCabWriterGetNextCabinetEvent OnGetNextCabinet;
    TSTCabWriterFileStatusEvent OnFileStatus;
    TSTCabWriterFolderStatusEvent OnFolderStatus;
    TSTCabWriterCabinetStatusEvent OnCabinetStatus;
    // Fires on the second file status and then every ninth one after that.
    TSTCabWriterProgressEvent OnProgress;

    void Open(const QString& CabFileName);
    void AddFile(const QString& SrcFileName, const QString& StoredName, bool Execute = false);
    void AddFiles(const QString& FileMask, const QString& StoredPath, bool Recurse);
    void FlushFolder();
    void FlushCabinet(bool GetNextCab);
    // Does nothing when not open; with Flush true it writes out the last cabinet before destroying
    // the context.
    void Close(bool Flush);

    bool IsOpen() const { return context_ != nullptr; }
    // The library's last error record, which RaiseError turns into ESTCabinet.
    const ERF& ErrorRecord() const { return erf_; }
    const TCCAB& CabinetRecord() const { return ccab_; }

private:
    friend struct CabWriterCallbacks;
    [[noreturn]] void RaiseError();
    void BuildNextCabinet(TCCAB& ccab);

    // Null whenever no cabinet set is open; every adding call raises an error in that state.
    HFCI context_ = nullptr;
    ERF erf_{};
    TCCAB ccab_{};
    TSTCabCompressionType compressionType_ = cctLzx;
    TSTCabLzxLevel lzxLevel_ = 21;
    // Must match the defaults above: LZX at level 21.
    TCOMP compressionValue_ = 21 * 256 + 3;
    QString firstCabName_;
    QString firstCabFolder_;
    // Files added since the last cabinet or folder start; reset by the flushes and the library's
    // status callbacks.
    uint32_t cabinetFileCount_ = 0;
    uint32_t folderFileCount_ = 0;
    int progressCountdown_ = 0;
    std::exception_ptr handlerError_;  // an event's exception, raised again after the library call
};

}  // namespace pellora
