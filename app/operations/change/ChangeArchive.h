#pragma once
// `menucopynewClick` and `menuMakecfgClick` of the main window: change the settings of a JAR
// or ACE archive, turn a ZIP into a self-extractor and back or split it, and make cabinet and
// RAR self-extractors; restore jar32's default configuration file.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "ChangeChoices.h"
#include "SfxScripts.h"
#include "kinds/ArchiveKind.h"

namespace pellora {

class MainController;

class ChangeArchive {
public:
    explicit ChangeArchive(MainController& controller) : c_(controller) {}

    void menucopynewClick();
    void menuMakecfgClick();

    // `TDorvex` OK for the open archive (cabinet or RAR): true when the window may close.
    // `progressMax` and `progress` drive the window's bar `sfxcopy`.
    bool DorvexOk(const DorvexSettings& s, const std::function<void(qint64)>& progressMax = {},
                  const std::function<void(qint64)>& progress = {});

    // The windows. Each returns false for Cancel; unset counts as Cancel.
    std::function<bool(CopynewChoice& choice)> showCopynew;
    std::function<bool(ZipcopynewChoice& choice)> showZipcopynew;
    // Shows `TDorvex` ("Rar SFX" when `rar`); its OK calls `ok`, which closes it when true.
    std::function<void(bool rar, const std::function<bool(const DorvexSettings&)>& ok)> showDorvex;
    // The save dialog "Extract Jar CFG-file"; "" = Cancel.
    std::function<QString(const QString& startFolder)> askJarCfgTarget;

    // Where the console archivers are looked for (empty: the configured folder, then PATH), and
    // where the stubs Dorvex.bin and ZipSFX.bin are (empty: the program's folder).
    QString ProgramFolder;
    QString StubFolder;

    // What the last console run was given (the runner masks its secrets in every log).
    const ConsoleCommand& LastCommand() const { return last_; }

    static QString ExeName(const QString& archive);  // the archive path with the extension ".exe"

private:
    QString Program(TArchiveKind kind) const;
    QString Stub(const char* name) const;
    bool RunConsole(const ConsoleCommand& cmd, bool show);
    void ChangeJar(const QString& program);
    void ChangeAce(const QString& program);
    void ChangeZip(const QString& program);
    void ShowSfxWindow(const QString& program);
    void ChangeConsoleArchive(bool jar, const QString& program);
    void ZipChanges();
    void ZipSfxToZip();
    bool CabinetSfx(const DorvexSettings& s, const std::function<void(qint64)>& progressMax,
                    const std::function<void(qint64)>& progress);
    void RarSfx(const DorvexSettings& s, const QString& program);

    MainController& c_;
    ConsoleCommand last_;
    QString rarProgram_;
};

}  // namespace pellora
