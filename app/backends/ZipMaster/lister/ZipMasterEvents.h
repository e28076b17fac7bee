#pragma once
#include <cstdint>
#include <QElapsedTimer>
#include <QString>

#include "host/ListerHost.h"
#include "ZipMaster.h"

namespace pellora {

// Main-window state that the ZIP events read and write. It lives as long as the main window.
struct ZipEventState {
    bool StartupFinished = true;  // messages reach the last-output log only after start-up
    bool ZipSetInvalid = false;   // the archive is not valid or is the first file of a backup set
    bool OverwriteAll = false;    // set from the setting "overwrite" at the start of each extraction
    QString StatusText;           // the file in process, as shown in status panel 1
    std::int64_t ProgressTotal = 0;
    std::int64_t ProgressDone = 0;
    QElapsedTimer LastPump;  // time-slices the processing of window messages
};

// The main window's progress bar (ListerHost has none).
class ZipProgressBar {
public:
    virtual ~ZipProgressBar() = default;
    virtual void SetMaximum(int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetVisible(bool visible) = 0;
};

void ZipMasterMessage(ListerHost& host, ZipEventState& state, const TZipMaster& zip, int errCode,
                      const QString& message);
void ZipMasterProgress(ListerHost& host, ZipEventState& state, ZipProgressBar& bar, int progrType,
                       std::int64_t fileSize, const QString& fileName);
void ZipMasterCRC32Error(ListerHost& host, const TZipMaster& zip, const QString& forFile, bool& doExtract);
void ZipMasterExtractOverwrite(ListerHost& host, ZipEventState& state, const TZipMaster& zip, const QString& forFile,
                               int dirIndex, bool& doOverwrite);

// Binds OnMessage, OnProgress, OnCRC32Error and OnExtractOverwrite of `zip` to the handlers above.
void ConnectZipMasterEvents(TZipMaster& zip, ListerHost& host, ZipEventState& state, ZipProgressBar& bar);

// "&Zip-Dll Version info": the text and the menu handler that shows it.
QString ZipDllVersionText();
void menuzipdllversionClick(ListerHost& host);

}  // namespace pellora
