#pragma once
// The ZIP component's self-extractor operations: a ZIP archive behind the stub "ZipSFX.bin"
// with its properties block, and back. The offsets inside are corrected, so the result still
// reads as a ZIP (unzip, 7za, Pellora).
#include <QByteArray>
#include <QString>

namespace pellora {

// `SFXOptions` bits.
enum TZipSfxOption : unsigned {
    SFXAskCmdLine = 1u << 0,
    SFXAskFiles = 1u << 1,
    SFXAutoRun = 1u << 2,
    SFXNoSuccessMsg = 1u << 3,
};

struct ZipSfxProperties {
    QString SFXCaption;
    QString SFXDefaultDir;
    QString SFXCommandLine;  // program "|" arguments; "><" is the extraction folder
    QString SFXMessage;
    QByteArray SFXIcon;  // an .ico file's bytes; kept beside the program (no place in it)
    unsigned SFXOptions = 0;
};

// The "MBZS" block the stub reads. Empty when a value cannot be stored (longer than the stub
// takes).
QByteArray ZipSfxBlock(const ZipSfxProperties& p);

// convert-to-SFX: `exePath` := stub + block + the ZIP `zipPath` with corrected offsets, written
// through a temporary file. 0 or an error number of the ZIP component.
int ConvertZipToSfx(const QString& zipPath, const QString& stubPath, const ZipSfxProperties& p, const QString& exePath);

// convert-SFX-to-ZIP: the archive inside `exePath` alone, offsets counted from its start.
int ConvertSfxToZip(const QString& exePath, const QString& zipPath);

// True when `path` reads as a ZIP whose every entry is where its directory says.
bool ReadsAsZip(const QString& path, int expectedEntries = -1);

}  // namespace pellora
