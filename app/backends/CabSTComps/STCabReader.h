// TSTCabReader: walks a cabinet and the following cabinets of its set through the
// cabinet library's FDI interface, and extracts, or only enumerates, its files.
#pragma once
#include <QFlags>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "ESTCabinet.h"
#include "cabinet_api.h"
#include "platform/safewrite/Target.h"

namespace pellora {

enum TSTCabReaderOption { croExecuteOnExtract = 0x1, croDontOverwriteReadOnlyFiles = 0x2 };
Q_DECLARE_FLAGS(TSTCabReaderOptions, TSTCabReaderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSTCabReaderOptions)

using TFDIERROR = FDIERROR;
using TFDINOTIFICATIONTYPE = FDINOTIFICATIONTYPE;
using TFDINOTIFICATION = FDINOTIFICATION;

class TSTCabReader;

using TSTCabReaderCabinetInfoEvent =
    std::function<void(TSTCabReader* sender, const QString& aNextCabName, const QString& aNextDiskName,
                       const QString& aCabPath, uint16_t aSetID, uint16_t aCabNo, bool& anAbort)>;
using TSTCabReaderCopyFileEvent =
    std::function<void(TSTCabReader* sender, const QString& aSrcFileName, int32_t anUncompressedSize, uint16_t aDate,
                       uint16_t aTime, uint16_t anAttrs, uint16_t aFolderNo, QString& aDstFullFileName, bool& anAbort)>;
using TSTCabReaderCopyPartialFileEvent =
    std::function<void(TSTCabReader* sender, const QString& aSrcFileName, const QString& aStartCabName,
                       const QString& aStartDiskName, const QString& aDstFullFileName, bool& anAbort)>;
using TSTCabReaderCloseFileEvent = std::function<void(TSTCabReader* sender, const QString& aSrcFileName, uint16_t aDate,
                                                      uint16_t aTime, uint16_t anAttrs, uint16_t aFolderNo,
                                                      bool& anExec, const QString& aDstFullFileName, bool& anAbort)>;
using TSTCabReaderNextCabinetEvent =
    std::function<void(TSTCabReader* sender, const QString& aCabName, const QString& aDiskName, QString& aCabPath,
                       TFDIERROR anError, bool& anAbort)>;
using TSTCabReaderUnrecognizedNotifyEvent = std::function<void(TSTCabReader* sender, TFDINOTIFICATIONTYPE aNotifyType,
                                                               TFDINOTIFICATION& aNotify, int32_t& aResult)>;

class TSTCabReader {
public:
    TSTCabReader();
    ~TSTCabReader();
    TSTCabReader(const TSTCabReader&) = delete;
    TSTCabReader& operator=(const TSTCabReader&) = delete;

    TSTCabReaderOptions Options;

    TSTCabReaderCabinetInfoEvent OnCabinetInfo;
    TSTCabReaderCopyFileEvent OnCopyFile;
    TSTCabReaderCopyPartialFileEvent OnCopyPartialFile;
    TSTCabReaderCloseFileEvent OnCloseFile;
    TSTCabReaderNextCabinetEvent OnNextCabinet;
    TSTCabReaderUnrecognizedNotifyEvent OnUnrecognizedNotify;

    // Extracts (or, with handlers that empty every destination, lists) the cabinet
    // and the following cabinets of its set. DestPath empty: names stay relative.
    // When the next cabinet of the set is not where the set says, OnNextCabinet (when
    // assigned) may name another folder, or the cabinet file itself, in aCabPath. An abort
    // between two cabinets ends the set there; one inside a file that goes on in the next
    // cabinet fails the run with the library's abort code.
    void ExtractFiles(const QString& CabFileName, const QString& DestPath);

    const ERF& ErrorRecord() const { return erf_; }

private:
    friend struct CabReaderCallbacks;
    void EnsureContext();
    CAB_INT_PTR CabinetInfo(FDINOTIFICATION& n);
    CAB_INT_PTR PartialFile(FDINOTIFICATION& n);
    CAB_INT_PTR CopyFile(FDINOTIFICATION& n);
    CAB_INT_PTR CloseFile(FDINOTIFICATION& n);
    CAB_INT_PTR NextCabinet(FDINOTIFICATION& n);

    HFDI context_ = nullptr;
    ERF erf_{};
    int lastFileError_ = 0;
    QString currentCabinet_;
    QString destination_;
    QString announcedNext_;
    QString nextDiskName_;
    bool nextChosen_ = false;
    QString chosenPath_;
    safewrite::Target target_;  // the destination folder, opened for the first file written there
    QStringList openNames_;
    QStringList openDestinations_;
    std::vector<std::unique_ptr<safewrite::OutputFile>> openFiles_;  // parallel to openNames_
    std::exception_ptr handlerError_;
};

}  // namespace pellora
