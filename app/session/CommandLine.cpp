/*
 * Reads the program's start request. The first argument is matched against a table of switches,
 * and the remaining text is joined into one tail that the helpers here cut and take apart. A shell
 * list file of names is read once and then deleted. The "-cmdl" parsers take either an archive
 * plus the names to add, or an archive plus the folder to extract to.
 */
#include "session/CommandLine.h"

#include <QFile>
#include <QFileInfo>

#include "platform/PlatformPaths.h"

namespace pellora {
namespace {

// One switch: its exact text, what it selects and, for mode switches only, the start mode code.
struct SwitchRow {
    const char* text;
    StartSwitch what;
    int mode;
};

const SwitchRow kSwitches[] = {
    {"-extract", StartSwitch::Mode, smExtract},
    {"-addone", StartSwitch::Mode, smAddOne},
    {"-addoneto", StartSwitch::Mode, smAddOneTo},
    {"-addfiles", StartSwitch::Mode, smAddFiles},
    {"-multiarchive", StartSwitch::Mode, smMultiArchive},
    {"-extracthere", StartSwitch::Mode, smExtractHere},
    {"-adddrop", StartSwitch::Mode, smAddDrop},
    {"-extractdrop", StartSwitch::Mode, smExtractDrop},
    {"-extractdrophere", StartSwitch::Mode, smExtractDropHere},
    {"-sfvtest", StartSwitch::Mode, smSfvTest},
    {"-cmdl", StartSwitch::Mode, smCmdl},
    {"-extractto", StartSwitch::Mode, smExtractTo},
    {"-nolanguage", StartSwitch::NoLanguage, smNone},
    {"-config", StartSwitch::Config, smNone},
};

bool IsQuoteOrBlank(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char(' '); }

}  // namespace

ParsedSwitch ParseStartSwitch(const QStringList& arguments) {
    // No arguments selects nothing; any first argument not in the table is taken as a file to
    // open.
    if (arguments.isEmpty()) return {};
    for (const auto& row : kSwitches)
        if (arguments.front() == QLatin1String(row.text)) return {row.what, row.mode};
    return {StartSwitch::FilePath, smNone};
}

QString CommandTail(const QStringList& arguments) { return arguments.join(QLatin1Char(' ')); }

QString CutTail(const QString& tail, int k) { return tail.mid(k); }

QString CutThroughFirstBlank(const QString& tail) {
    const int blank = int(tail.indexOf(QLatin1Char(' ')));
    // Without a blank there is nothing after the switch, so the result is empty.
    return blank < 0 ? QString() : tail.mid(blank + 1);
}

QString PathFromCommandTail(const QString& tail) {
    QString path = tail;
    // Every quotation mark goes first, inner ones included, so the loops below in effect trim only
    // blanks and inner blanks stay. Example: a tail of a blank, "/a b.zip" in quotes and a blank
    // gives /a b.zip.
    path.remove(QLatin1Char('"'));
    int start = 0;
    while (start < path.size() && IsQuoteOrBlank(path.at(start))) ++start;
    int end = int(path.size());
    while (end > start && IsQuoteOrBlank(path.at(end - 1))) --end;
    return path.mid(start, end - start);
}

bool LoadShellListLines(const QString& shellListFile, QStringList& lines) {
    QFile file(shellListFile);
    // An empty name or a file that cannot be opened returns false and leaves both the file and
    // `lines` untouched.
    if (shellListFile.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    file.close();
    // The whole list is read and the file removed before parsing, so each list file is used only
    // once.
    file.remove();
    lines.clear();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty()) lines << QString::fromUtf8(line);
    }
    return true;
}

ShellListResult ReadShellList(const QString& shellListFile, bool foldersAllowed) {
    ShellListResult result;
    QStringList lines;
    if (!LoadShellListLines(shellListFile, lines)) return result;
    result.found = true;
    if (!lines.isEmpty()) result.sourceFolder = FolderPart(lines.front());
    for (const QString& line : lines) {
        const QFileInfo info(line);
        // A line that is not an existing file, a missing path included, counts as a folder. It is
        // added as the recursive marker when folders are allowed and dropped otherwise.
        if (info.isFile()) {
            result.names << line;
        } else if (foldersAllowed) {
            result.names << RecursiveFolderSpec(line);
            result.addRecursive = true;
        }
    }
    return result;
}

CmdlAdd ParseCmdlAdd(const QString& tail, bool recursive) {
    CmdlAdd add;
    QString rest = tail;
    int at = int(rest.indexOf(QLatin1String("-a")));
    if (at >= 0) rest = rest.mid(at + 3);
    if (recursive) {
        at = int(rest.indexOf(QLatin1String("-r")));
        if (at >= 0) rest = rest.mid(at + 3);
    }
    // One leading blank is dropped. The archive name runs to the next blank, and the spec is
    // everything after it, blanks included.
    if (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
    const int blank = int(rest.indexOf(QLatin1Char(' ')));
    add.archiveName = blank < 0 ? rest : rest.left(blank);
    add.fileSpec = blank < 0 ? QString() : rest.mid(blank + 1);
    const QString& f = add.fileSpec;
    if (QFileInfo(f).isFile())
        add.names << LongForm(f);
    else if (!f.contains(QLatin1String("*.*")))
        add.names << RecursiveFolderSpec(LongForm(f));
    else
        add.names << LongForm(FolderPart(LongForm(f))) + QStringLiteral("/*.*");
    add.sourceFolder = FolderPart(LongForm(f));
    if (!add.sourceFolder.endsWith(QLatin1Char('/'))) add.sourceFolder += QLatin1Char('/');
    return add;
}

CmdlExtract ParseCmdlExtract(const QString& tail) {
    CmdlExtract x;
    QString rest = tail;
    const int at = int(rest.indexOf(QLatin1String("-x")));
    if (at >= 0) rest = rest.mid(at + 3);
    const int blank = int(rest.indexOf(QLatin1Char(' ')));
    x.archivePath = blank < 0 ? rest : rest.left(blank);
    x.dropFolder = blank < 0 ? QString() : rest.mid(blank + 1);
    // The drop folder always ends in '/', so a tail with no blank after the archive yields "/".
    if (!x.dropFolder.endsWith(QLatin1Char('/'))) x.dropFolder += QLatin1Char('/');
    return x;
}

}  // namespace pellora
