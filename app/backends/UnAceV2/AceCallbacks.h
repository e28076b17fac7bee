// The four callbacks the ACE library calls during an operation, and the process-wide
// session values they read and write. Only one ACE operation runs at a time.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "AceHost.h"
#include "unacev2.h"

namespace pellora {

struct AceSessionState {
    bool AceLibraryReady = false;
    bool CancelRequested = false;
    bool OverwriteAll = false;
    std::uint16_t AceCrcErrors = 0;
    int AceFilesLeft = -1;  // selected files still to extract; -1 = all
    bool SearchMode = false;
    QString SearchName;  // upper case
    QString SearchVolume;
    bool Locked = false;
    bool HasRecoveryRecords = false;
    bool MultiVolume = false;
    bool PasswordProtected = false;
    std::int64_t TotalSize = 0;
    std::int64_t TotalPacked = 0;
    QByteArray Password;  // handed to the library; lives until the next request
};

AceSessionState& AceState();
// The host the callbacks report to; nullptr makes them answer without showing anything.
void SetAceHost(AceHost* host);
AceHost* CurrentAceHost();

int AceInfoCallback(pACECallbackStruc record);
int AceErrorCallback(pACECallbackStruc record);
int AceRequestCallback(pACECallbackStruc record);
int AceStateCallback(pACECallbackStruc record);

// Loads and initialises the library once; shows [Mainmessages] 04 when it is missing.
bool EnsureAceLibrary(AceHost& host, const QString& libraryFolder, const QString& tempFolder);

// The window caption prefix of every archive.
inline constexpr const char* kCaptionPrefix = "Pellora v1.94  ";

}  // namespace pellora
