#pragma once
// What one extraction is asked to do, and the small interface through which it reaches the
// visual side (the extract window, the progress bar, the password window).
#include <QString>
#include <QStringList>
#include <cstdint>

#include "kinds/ArchiveKind.h"

namespace pellora {

enum TExtractPurpose : std::uint8_t { epNormal = 0, epInstall = 1, epView = 2, epDragOut = 3 };

// "Update" choices of the window; -1 = the box is unchecked.
enum ExtractUpdate : int { euNone = -1, euNewer = 0, euOlder = 1, euDate = 2 };

// What the extract window starts with.
struct ExtractWindowSetup {
    TArchiveKind kind = akNone;
    QString archivePath;
    QString startFolder;  // `ExtractFolder`
    int selectedCount = 0;
    int chapterCount = 1;
    bool hasRecoveryRecords = false;
    bool alwaysDosBox = false;
    bool startExplorer = false;  // "Startexp" as stored
    QStringList history;         // "ex0".."ex19", empty places left out
};

// What the confirmed window (or a caller that skips it) hands to the extraction.
struct ExtractChoice {
    QString folder;
    bool allFiles = true;
    bool useFolder = true;
    bool recovery = false;
    int update = euNone;
    bool allChapters = true;
    bool selectChapters = false;
    int firstChapter = 1;
    int lastChapter = 1;
    bool startExplorer = false;
    bool dosBox = false;
};

// The visual side of an extraction. Tests script it; the program shows windows.
class ExtractUi {
public:
    virtual ~ExtractUi() = default;
    // The extract window, modal. False when cancelled.
    virtual bool AskTarget(const ExtractWindowSetup& setup, ExtractChoice& choice) = 0;
    // The password window; false when cancelled.
    virtual bool AskPassword(QString& password) = 0;
    virtual void SetProgressMax(int max) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void ShowLastOutputWindow() = 0;
    // "Open Explorer afterwards": the folder in the desktop's file manager.
    virtual void OpenFolder(const QString& folder) = 0;
};

}  // namespace pellora
