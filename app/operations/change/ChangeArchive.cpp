/*
 * Carries out the main window's change menu. menucopynewClick looks up the open archive's kind in
 * a small table, checks the archiver program and asks for a password where that route needs them,
 * then calls the route. JAR and ACE changes build a console command from the Tcopynew choice, run
 * it through the shared console and reopen the archive. ZIP changes either turn an .exe back into
 * a ZIP, or split the ZIP or make it a self-extractor. Cabinet and RAR go through the TDorvex
 * window, whose OK comes back to DorvexOk. An unset window function, or a Cancel, ends its step
 * with no change.
 */
#include "ChangeArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CabinetSfxWriter.h"
#include "SharedConsole.h"
#include "ZipMaster.h"
#include "ZipLayout.h"
#include "ZipSfx.h"
#include "ZipSpanWriter.h"
#include "kinds/KindTable.h"
#include "platform/PlatformPaths.h"
#include "session/Backends.h"
#include "session/MainConsole.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// Upper-cases the path before comparing, so "a.exe", "A.Exe" and "A.EXE" all match.
bool IsExe(const QString& path) { return path.toUpper().endsWith(QLatin1String(".EXE")); }

// Looks for the dot only in the file name, never in the folders. "/d/c.cab" becomes "/d/c.zip",
// while "/a.b/c" has no dot in its name and becomes "/a.b/c.zip".
QString WithExtension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const int dot = info.fileName().lastIndexOf(QLatin1Char('.'));
    // Cuts off the file name's part from its last dot. For "/d/c.cab" the name "c.cab" has size 5
    // and dot 1, so 8 - (5 - 1) = 4 characters, "/d/c", are kept.
    const QString stem = dot < 0 ? path : path.left(path.size() - (info.fileName().size() - dot));
    return stem + extension;
}

}  // namespace

QString ChangeArchive::ExeName(const QString& archive) { return WithExtension(archive, QStringLiteral(".exe")); }

// An empty ProgramFolder means the controller's ArchiverDir plus ProgramDir() as the second
// folder; a set ProgramFolder is passed for both.
QString ChangeArchive::Program(TArchiveKind kind) const {
    const QString archivers = ProgramFolder.isEmpty() ? c_.Program().ArchiverDir : ProgramFolder;
    return LocateKindProgram(kind, archivers, ProgramFolder.isEmpty() ? ProgramDir() : ProgramFolder);
}

QString ChangeArchive::Stub(const char* name) const {
    QString folder = StubFolder.isEmpty() ? ProgramDir() : StubFolder;
    // Adds the separator only when it is missing, so "dir" and "dir/" both give "dir/Dorvex.bin".
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + QString::fromLatin1(name);
}

bool ChangeArchive::RunConsole(const ConsoleCommand& cmd, bool show) {
    // Recorded before the run, so LastCommand shows this command even when the run fails.
    last_ = cmd;
    SharedConsole& console = InstallMainConsole(c_);
    return console.Run(cmd.commandLine, cmd.arguments, cmd.secrets, show, true);
}

void ChangeArchive::menucopynewClick() {
    ArchiveSession& s = c_.Session();
    // A locked archive stops every route before any program check or window.
    if (s.Flags.Locked) {
        c_.Ui().ShowInfo(Tr("Mainmessages", "13", "Locked Archive ! Can not make modifications !"));
        return;
    }
    // What each kind's change needs and the route that makes it.
    using Route = void (ChangeArchive::*)(const QString& program);
    // Only these five kinds have a route; for any other kind the loop finds nothing and the click
    // does nothing. Only the routes that run a console archiver need their program. Only JAR and
    // ACE ask for a password.
    static const struct {
        TArchiveKind kind;
        bool needsProgram;  // its archiver must be there
        bool asksPassword;  // a protected archive's password is asked for first
        Route route;
    } kRoutes[] = {
        {akJar, true, true, &ChangeArchive::ChangeJar},      {akAce, true, true, &ChangeArchive::ChangeAce},
        {akZip, false, false, &ChangeArchive::ChangeZip},    {akCab, false, false, &ChangeArchive::ShowSfxWindow},
        {akRar, true, false, &ChangeArchive::ShowSfxWindow},
    };
    const TArchiveKind kind = s.ArchiveKind;
    for (const auto& r : kRoutes) {
        if (r.kind != kind) continue;
        QString program;
        if (r.needsProgram) {
            program = Program(kind);
            // A missing program ends the click before any password is asked.
            if (!c_.RequireProgramFile(program)) return;
        }
        // The password is asked only when the archive is protected and the session has none yet.
        if (r.asksPassword && s.Flags.PasswordProtected && c_.SessionPassword.isEmpty()) c_.AskPassword();
        (this->*r.route)(program);
        return;
    }
}

void ChangeArchive::ChangeJar(const QString& program) { ChangeConsoleArchive(true, program); }
void ChangeArchive::ChangeAce(const QString& program) { ChangeConsoleArchive(false, program); }

void ChangeArchive::ChangeZip(const QString&) {
    if (IsExe(c_.Session().ArchivePath))
        ZipSfxToZip();
    else
        ZipChanges();
}

// Cabinets and RAR archives become self-extractors through the self-extractor window.
void ChangeArchive::ShowSfxWindow(const QString& program) {
    // Kept for DorvexOk, which runs later from the window's OK. An empty value there falls back to
    // Program(akRar); this is the cabinet case, which never looks for a program.
    rarProgram_ = program;
    if (showDorvex)
        showDorvex(c_.Session().ArchiveKind == akRar, [this](const DorvexSettings& d) { return DorvexOk(d); });
    // Set after showDorvex returns.
    c_.OperationConfirmed = false;
}

// ---- JAR and ACE ---------------------------------------------------------------------------

void ChangeArchive::ChangeConsoleArchive(bool jar, const QString& program) {
    CopynewChoice choice;
    if (!showCopynew || !showCopynew(choice)) return;
    ArchiveSession& s = c_.Session();
    const ConsoleCommand cmd =
        jar ? JarChangeCommand(program, s.ArchivePath, choice, s.Flags.PasswordProtected, c_.SessionPassword)
            : AceChangeCommand(program, s.ArchivePath, choice);
    // Marked confirmed before the run; the error branch below takes it back.
    c_.OperationConfirmed = true;
    c_.SetStatusPanel(1, Tr("Mainmessages", "44", "Change archive") + QStringLiteral(" ....."));
    // On the error path SetBusy(true) reverses this; on success the re-open follows instead.
    c_.SetBusy(false);
    RunConsole(cmd, choice.dosbox);
    c_.ShowSelectedCount();
    SharedConsole& console = InstallMainConsole(c_);
    // Error output found by the console ends the change here: the password is not adopted and the
    // archive is not reopened. The flag is cleared so the next run starts clean.
    if (console.Capture().OutputErrorSeen) {
        c_.SetBusy(true);
        c_.OperationConfirmed = false;
        console.Capture().OutputErrorSeen = false;
        return;
    }
    // The new password is adopted only after a run without error output.
    if (choice.changePassword) c_.SessionPassword = choice.newPassword;
    // The session moves to the .exe only when an SFX was asked for and the file exists. In every
    // other case the path is kept, so the re-read opens the same archive.
    if (choice.makeSfx && QFileInfo::exists(ExeName(s.ArchivePath)))
        s.ArchivePath = ExeName(s.ArchivePath);
    else
        s.KeepArchivePath = true;  // a re-read of the same archive keeps its (new) password
    c_.Open();
}

// ---- ZIP -----------------------------------------------------------------------------------

void ChangeArchive::ZipSfxToZip() {
    ArchiveSession& s = c_.Session();
    const int answer = c_.Ui().ShowMessageBox(
        Tr("Mainmessages", "25", "Convert SFX - file to Zip") + QStringLiteral(" ?"), mkConfirmation, 0, mbYesNo);
    // Answer 1 is No; any other answer goes on with the conversion.
    if (answer == 1) return;  // No
    const QString zip = WithExtension(s.ArchivePath, QStringLiteral(".zip"));
    c_.SetBusy(false);
    // Zero means success; any other value is shown as an error number. "x.exe" is converted into
    // "x.zip".
    const int n = ConvertSfxToZip(s.ArchivePath, zip);
    c_.SetBusy(true);
    if (n != 0) {
        c_.Ui().ShowInfo(QStringLiteral("Error ") + QString::number(n) +
                         QStringLiteral(" occured in making .ZIP file"));
        return;
    }
    // The session path, the ZIP back end and the caption change only after a successful
    // conversion.
    s.ArchivePath = zip;
    c_.Back().zip.SetZipFileName(zip);
    c_.SetCaption(MainController::BaseCaption() + zip);
}

void ChangeArchive::ZipChanges() {
    ArchiveSession& s = c_.Session();
    ZipcopynewChoice choice;
    if (!showZipcopynew || !showZipcopynew(choice)) return;
    ZipSfxProperties props;
    if (choice.makeSfx) {
        props.SFXCaption = choice.caption;
        // An empty default folder falls back to the home folder.
        props.SFXDefaultDir = choice.defaultDir.isEmpty() ? QDir::homePath() : choice.defaultDir;
        props.SFXCommandLine = choice.command;
        if (choice.addMessage) props.SFXMessage = choice.message;
        if (choice.takeIcon) props.SFXIcon = choice.icon;
    }
    c_.OperationConfirmed = choice.makeSfx || choice.split;
    // With neither split nor SFX chosen, the function returns before SetBusy, so there is nothing
    // to undo.
    if (!c_.OperationConfirmed) return;

    c_.SetBusy(false);
    if (choice.split) {
        // A size of 0 means the typed text was no number. Nothing is written, and a
        // ZipErrNotSupported result shows the fatal message.
        const qint64 size = ZipSplitSize(choice);
        const QString target = SpannedCopyName(s.ArchivePath);
        const SpanResult r = size > 0 ? WriteSpannedCopy(s.ArchivePath, target, size,
                                                         [this](qint64) {
                                                             // Keeps the window responsive between chunks;
                                                             // returning true means the copy is never cancelled.
                                                             c_.ProcessEvents();
                                                             return true;
                                                         })
                                      : SpanResult{ZipErrNotSupported, {}};
        if (r.error != 0) c_.Ui().ShowInfo(Tr("Mainmessages", "28", "Fatal Zip-/Unzip.dll Exception"));
    }
    // Set whether or not an SFX was chosen; only ConvertZipToSfx reads them.
    props.SFXOptions = SFXAskCmdLine | SFXAskFiles | SFXNoSuccessMsg;
    if (choice.autoExtract) props.SFXOptions |= SFXAutoRun;
    if (choice.makeSfx) {
        const QString exe = ExeName(s.ArchivePath);
        ZipLayout source;
        // The entries are counted before conversion. An unreadable layout gives -1, and -1 keeps
        // the ZIP below.
        const int entries = ZipLayout::Read(s.ArchivePath, source) == 0 ? int(source.records.size()) : -1;
        const int n = ConvertZipToSfx(s.ArchivePath, Stub("ZipSFX.bin"), props, exe);
        if (n != 0) {
            c_.Ui().ShowInfo(QStringLiteral("Error ") + QString::number(n) +
                             QStringLiteral(" occured in making .EXE file"));
        } else {
            c_.Ui().ShowInfo(Tr("Mainmessages", "26", "Zip file converted to SFX archive") + QStringLiteral(" !"));
            // The ZIP goes only when the program was written completely and reads as the same ZIP.
            {
                // The checks run in this order, so the ZIP is removed only after the .exe exists
                // and reads as a ZIP with the same entry count. The session switches to the .exe
                // only if the removal succeeded.
                if (!choice.leaveZip && entries >= 0 && QFileInfo::exists(exe) && ReadsAsZip(exe, entries) &&
                    QFile::remove(s.ArchivePath)) {
                    s.ArchivePath = exe;
                    c_.Back().zip.SetZipFileName(exe);
                }
            }
        }
    }
    // Reached after the split, the SFX, or both.
    c_.SetBusy(true);
    c_.OperationConfirmed = false;
}

// ---- cabinet and RAR self-extractors --------------------------------------------------------

bool ChangeArchive::DorvexOk(const DorvexSettings& d, const std::function<void(qint64)>& progressMax,
                             const std::function<void(qint64)>& progress) {
    if (c_.Session().ArchiveKind == akRar) {
        // The RAR route always returns true, so the window closes whatever the console run did.
        RarSfx(d, rarProgram_.isEmpty() ? Program(akRar) : rarProgram_);
        return true;
    }
    return CabinetSfx(d, progressMax, progress);
}

bool ChangeArchive::CabinetSfx(const DorvexSettings& d, const std::function<void(qint64)>& progressMax,
                               const std::function<void(qint64)>& progress) {
    const QString cabinet = c_.Session().ArchivePath;
    const QString output = ExeName(cabinet);
    // Any answer but 0 declines the overwrite.
    if (QFileInfo::exists(output) && c_.Ui().ShowMessageBox(Tr("Dorvex", "10", "SFX-file already exists ! Overwrite ?"),
                                                            mkConfirmation, 0, mbYesNo) != 0)
        return false;  // the window stays open, nothing is written
    // The bar's maximum is the cabinet's size, because progress reports the cabinet bytes appended
    // so far.
    if (progressMax) progressMax(QFileInfo(cabinet).size());
    const SfxWriteResult r =
        WriteCabinetSfx(Stub("Dorvex.bin"), CabinetSfxScript(d), cabinet, output, [&](qint64 done) {
            // Passes the byte count to the bar, then handles events; returning true never cancels
            // the write.
            if (progress) progress(done);
            c_.ProcessEvents();
            return true;
        });
    if (!r.ok) {
        c_.Ui().ShowMessageBox(r.error, mkError, 0, mbOK);
        return false;
    }
    return true;
}

void ChangeArchive::RarSfx(const DorvexSettings& d, const QString& program) {
    // TempFolder is joined directly to the name, with no separator added.
    const QString scriptFile = c_.TempFolder + QStringLiteral("~rarsfx");
    {
        QFile f(scriptFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            c_.Ui().ShowMessageBox(QStringLiteral("Cannot create file \"%1\".").arg(scriptFile), mkError, 0, mbOK);
            return;
        }
        // Each script line is written through ScriptBytes and ended with CR LF. The scope closes
        // the file before rar reads it.
        for (const QString& line : RarSfxScript(d)) f.write(ScriptBytes(line) + "\r\n");
    }
    // Progress tracking is switched on before the run starts.
    InstallMainConsole(c_).Capture().ProgressTracking = true;
    RunConsole(RarSfxCommand(program, c_.Session().ArchivePath, scriptFile), false);
    // The script file is removed after the run, whatever its outcome.
    QFile::remove(scriptFile);
}

// ---- jar.cfg -------------------------------------------------------------------------------

void ChangeArchive::menuMakecfgClick() {
    // Needs jar32's program; the save dialog opens in the home folder, and an empty answer
    // cancels.
    const QString program = Program(akJar);
    if (!c_.RequireProgramFile(program)) return;
    const QString target = askJarCfgTarget ? askJarCfgTarget(QDir::homePath()) : QString();
    if (target.isEmpty()) return;
    RunConsole(JarCfgCommand(program, target), false);
}

}  // namespace pellora
