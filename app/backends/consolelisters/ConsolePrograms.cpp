#include "ConsolePrograms.h"

#include "kinds/KindTable.h"
#include "wexeclib.h"

namespace pellora {
namespace {

// Words of a command line as it reads: quoted where the command template quotes.
QString Quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

ListCommand BuildListCommand(const ListCommandInput& in) {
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
