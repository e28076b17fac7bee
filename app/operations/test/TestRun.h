#pragma once
// One press of Test: what the routes of the kinds share. Each route checks the open archive
// with its back-end and tells the user the verdict with the same messages.
#include <QString>
#include <QStringList>
#include <functional>

#include "kinds/ArchiveKind.h"

namespace pellora {

class MainController;
struct Backends;

struct TestRun {
    MainController& c;
    Backends& b;
    TArchiveKind kind = akNone;
    QString archive;
    QString programFolder;     // console archivers (empty: the settings, then PATH)
    QString aceLibraryFolder;  // empty: the default
    bool& cancelRequested;     // Esc for the routes that decode themselves
    // The checksum list's folder dialog `sfvdir`: start folder in, chosen folder out ("" = Cancel).
    const std::function<QString(const QString&)>& askFolder;
    // `OperationStopped` of the checksum-list loop (Esc).
    bool& operationStopped;

    // What a console test ran (password masked in the text).
    QStringList lastArguments;
    QString lastCommandText;

    void Log(const QString& line);
    // "Archive is OK", shown and logged.
    void ReportOk();
    // N + " file(s) has CRC error !": logged, shown when `show`, then the last-output window.
    void ReportCrcErrors(int count, bool show);
    void ShowLastOutputWindow();
    // The password window when the session has none yet; false when it stays empty.
    bool EnsurePassword();
};

QString ArchiveOkText();
QString CrcErrorText(int count);

// The routes, one per back-end family.
void TestWithConsole(TestRun& run);         // JAR, Rkive, 7-Zip
void TestWithZipComponent(TestRun& run);    // ZIP
void TestWithRarLibrary(TestRun& run);      // RAR
void TestWithAceLibrary(TestRun& run);      // ACE
void TestWithCommonArchiver(TestRun& run);  // LHA, ARJ, TAR
void TestCabinet(TestRun& run);             // cabinet
void TestOwnDecoder(TestRun& run);          // GZIP, BZIP2, UUE
void TestChecksumList(TestRun& run);        // SFV, MD5

}  // namespace pellora
