#pragma once
// What the change windows hold when their OK is pressed, and the checks and command lines
// built from it. Non-visual, so that the command lines are exact and testable.
#include <QString>
#include <QStringList>

namespace pellora {

// `Tcopynew` ("Change archive settings"), JAR and ACE.
struct CopynewChoice {
    bool addRecovery = false, removeRecovery = false;
    bool changePassword = false;
    QString newPassword;  // passwordenter
    bool hideContents = false, crypt = false, security = false;
    bool split = false;
    int splitItem = 0;  // splitsel: 0 "1,44 MB (Disk)" ... 5 "650 MB (CD, Dosbox)"
    QString newName;
    bool removeComment = false;
    bool lockOption = false;
    int lockItem = 0;  // lockselection: lock archive, lock chapters, auto lockable chapters
    bool makeSfx = false;
    bool dosbox = false;
};

// The message that keeps the window open, or "" when OK may close it.
QString CopynewProblem(const CopynewChoice& c);

// A console command: the text the log shows (the defined command line, its passwords masked
// by the runner), the argument vector it runs as, and the texts never to be shown.
struct ConsoleCommand {
    QString commandLine;
    QStringList arguments;
    QStringList secrets;
};

// jar32 "y": copy the archive with new settings.
ConsoleCommand JarChangeCommand(const QString& program, const QString& archive, const CopynewChoice& c,
                                bool passwordProtected, const QString& sessionPassword);
// ace32 with "s", "k" and "rr" in front of the switches.
ConsoleCommand AceChangeCommand(const QString& program, const QString& archive, const CopynewChoice& c);
// rar "srar.sfx" with the SFX script file as the archive comment.
ConsoleCommand RarSfxCommand(const QString& program, const QString& archive, const QString& scriptFile);
// jar32 "cfg": the default configuration file.
ConsoleCommand JarCfgCommand(const QString& program, const QString& target);

// `Tzipcopynew` ("Zip changes").
struct ZipcopynewChoice {
    bool split = false;
    int splitItem = 0;  // 0..6 the listed sizes, 7 typed
    QString typedSize;  // the typed number of MB for the last item
    bool makeSfx = false;
    QString caption, defaultDir, command, message;
    bool addMessage = false;
    bool leaveZip = true;
    bool autoExtract = false;
    bool takeIcon = false;
    QByteArray icon;  // the chosen .ico file's bytes
};

// MaxVolumeSize of a split item; 0 when a typed size is no number.
qint64 ZipSplitSize(const ZipcopynewChoice& c);
// The spanned copy's name: "_" before the character at position length - 3 (1-based).
QString SpannedCopyName(const QString& archive);
// "This is not a icon file", "This is not a 32x32, 16 color icon", or "" for a usable icon.
QString IconProblem(const QString& path, qint64 size);

}  // namespace pellora
