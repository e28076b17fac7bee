#include "ConsolePrograms.h"

#include "kinds/KindTable.h"
#include "wexeclib.h"

namespace pellora {
namespace {

// Words of a command line as it reads: quoted where the command template quotes.
QString Quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

ListCommand BuildListCommand(const ListCommandInput& in) {
    const KindRow& row = KindInfo(in.kind);
    if (!*row.listArguments) return {};
    // A name that starts with "-" would read as a switch; "./" keeps it a name.
    const QString r = in.archivePath.startsWith(u'-') ? QStringLiteral("./") + in.archivePath : in.archivePath;
    const QString listArguments = QString::fromLatin1(row.listArguments);
    QStringList args{in.program};
    args += listArguments.split(u' ', Qt::SkipEmptyParts);
    QString shown = in.program + u' ' + listArguments;
    const QString w = row.listWithPassword ? in.password : QString();
    if (!w.isEmpty()) {
        const QString sw = QString::fromLatin1(row.passwordSwitch) + w;
        args << sw;
        shown += u' ' + sw;
    }
    args << r;  // one argument whatever it holds: the command line is never re-split
    shown += u' ' + (row.listQuotesArchive ? Quoted(r) : r);
    if (in.skipEnvelopeTest && *row.listSkipEnvelope) {
        args << QString::fromLatin1(row.listSkipEnvelope);
        shown += u' ' + QString::fromLatin1(row.listSkipEnvelope) + u' ';
    }
    ListCommand out;
    out.arguments = args;
    out.shownCommand = MaskPasswordSwitches(shown, w.isEmpty() ? QStringList() : QStringList{w});
    return out;
}

}  // namespace pellora
