#include "ConsolePrograms.h"

#include <QFileInfo>

#include "wexeclib.h"

namespace pellora {
namespace {

QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

bool IsProgramFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Words of a command line as it reads: quoted where the command template quotes.
QString Quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

QString FindConsoleProgram(const QString& folder, const QString& baseName, const QString& pathValue)
{
    if (baseName.isEmpty()) return {};
    if (!folder.isEmpty() && IsProgramFile(WithSlash(folder) + baseName)) return WithSlash(folder) + baseName;
    for (const QString& dir : pathValue.split(u':')) {
        // A relative PATH folder would make the program depend on the current folder.
        if (!dir.startsWith(u'/')) continue;
        const QString candidate = WithSlash(dir) + baseName;
        if (IsProgramFile(candidate)) return candidate;
    }
    return {};
}

QString FindConsoleProgram(const QString& folder, const QString& baseName)
{
    return FindConsoleProgram(folder, baseName, TRunProcess::GetEnvVar(QStringLiteral("PATH")));
}

QString ExpectedProgramPath(const QString& folder, const QString& baseName)
{
    return WithSlash(folder) + baseName;
}

QString ListProgramName(TArchiveKind kind)
{
    switch (kind) {
    case akJar: return QStringLiteral("jar32");
    case akRkive: return QStringLiteral("rkive");
    case akHki: return QStringLiteral("unhki");
    case akSevenZip: return QStringLiteral("7za");
    default: return {};
    }
}

ListCommand BuildListCommand(const ListCommandInput& in)
{
    QStringList args{in.program};
    QString shown = in.program;
    const QString& w = in.password;
    // A name that starts with "-" would read as a switch; "./" keeps it a name.
    const QString r = in.archivePath.startsWith(u'-') ? QStringLiteral("./") + in.archivePath : in.archivePath;
    switch (in.kind) {
    case akJar:
        args << QStringLiteral("l") << QStringLiteral("-jb1-");
        shown += QStringLiteral(" l -jb1-");
        if (!w.isEmpty()) {
            args << QStringLiteral("-g") + w;
            shown += QStringLiteral(" -g") + w;
        }
        args << r;
        shown += u' ' + Quoted(r);
        if (in.skipEnvelopeTest) {
            args << QStringLiteral("-he");
            shown += QStringLiteral(" -he ");
        }
        break;
    case akRkive:
        args << QStringLiteral("-v") << QStringLiteral("-y");
        shown += QStringLiteral(" -v -y ");
        if (!w.isEmpty()) {
            args << QStringLiteral("-P") + w;
            shown += QStringLiteral("-P") + w + u' ';
        }
        args << r;  // one argument whatever it holds: the command line is never re-split
        shown += r;
        break;
    case akHki:
        args << QStringLiteral("l") << r;
        shown += QStringLiteral(" l ") + Quoted(r);
        break;
    case akSevenZip:
        args << QStringLiteral("l") << r;
        shown += QStringLiteral(" l ") + Quoted(r);
        break;
    default:
        return {};
    }
    ListCommand out;
    out.arguments = args;
    out.shownCommand = MaskPasswordSwitches(shown, w.isEmpty() ? QStringList() : QStringList{w});
    return out;
}

}  // namespace pellora
