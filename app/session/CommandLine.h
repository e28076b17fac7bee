#pragma once
#include <QString>
#include <QStringList>

namespace pellora {

// Start modes selected by the first command-line argument.
enum StartModeCode {
    smNone = 0,
    smExtract = 1,
    smAddOne = 2,
    smAddOneTo = 3,
    smAddFiles = 4,
    smMultiArchive = 5,
    smExtractHere = 6,
    smAddDrop = 7,
    smExtractDrop = 8,
    smExtractDropHere = 9,
    smSfvTest = 10,
    smCmdl = 11,
    smDropped = 12,
    smExtractTo = 13,
};

// What the first argument selects.
enum class StartSwitch { None, Mode, NoLanguage, Config, FilePath };

struct ParsedSwitch {
    StartSwitch what = StartSwitch::None;
    int mode = smNone;
};

// Switches are compared exactly, case included.
ParsedSwitch ParseStartSwitch(const QStringList& arguments);

// The command line without the program's own path: the arguments joined by single blanks.
QString CommandTail(const QStringList& arguments);

// `tail` without its first k characters.
QString CutTail(const QString& tail, int k);

// The text after the first blank (the switch and one blank removed).
QString CutThroughFirstBlank(const QString& tail);

// The archive path Open takes from the command line: quotation marks removed, then leading
// and trailing blanks and quotation marks.
QString PathFromCommandTail(const QString& tail);

// Reads the shell list file into `names`: existing files as they are, other lines (folders)
// as line + "/*.*" when folders are allowed. The file is deleted after reading.
struct ShellListResult {
    bool found = false;
    QStringList names;
    QString sourceFolder;
    bool addRecursive = false;
};
ShellListResult ReadShellList(const QString& shellListFile, bool foldersAllowed);

// Loads the lines of the shell list file and deletes it; empty optional when missing.
bool LoadShellListLines(const QString& shellListFile, QStringList& lines);

// The marker the names list uses for "this folder and everything below it".
inline QString RecursiveFolderSpec(const QString& folder) {
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
    return f + QStringLiteral("/*.*");
}

// "-cmdl" forms.
struct CmdlAdd {
    QString archiveName;
    QString fileSpec;
    QStringList names;
    QString sourceFolder;
};
CmdlAdd ParseCmdlAdd(const QString& tail, bool recursive);

struct CmdlExtract {
    QString archivePath;
    QString dropFolder;
};
CmdlExtract ParseCmdlExtract(const QString& tail);

}  // namespace pellora
