/*
 * Builds both the displayed command line and the argument list for deleting from a console
 * archiver's archive. A JAR chapter range uses the dc verb with no list file. Otherwise the names
 * come from a list file, passed with ! for JAR and @ for the other kinds, preceded by the
 * every-name pattern when all files are chosen.
 */
#include "DeleteTypes.h"

namespace pellora {

namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

DeleteCommand BuildDeleteCommand(TArchiveKind kind, const DeleteChoice& choice, const QString& program,
                                 const QString& S, const QStringList& switchArgs, const QString& R,
                                 const QString& listFile) {
    DeleteCommand command;
    const bool jar = kind == akJar;
    if (jar && choice.chapters == DeleteChapters::Range) {
        // For example, chapters 3 to 7 give the range 3-7 as the last argument.
        const QString range =
            QString::number(choice.firstChapter) + QLatin1Char('-') + QString::number(choice.lastChapter);
        command.text = program + QStringLiteral(" dc ") + S + QLatin1Char(' ') + Quoted(R) + QLatin1Char(' ') + range;
        command.args << program << QStringLiteral("dc") << switchArgs << R << range;
        return command;
    }
    // 7-Zip reads "*.*" as "names with a dot"; its every-name pattern is "*".
    const QString all = kind == akSevenZip ? QStringLiteral("*") : QStringLiteral("*.*");
    const bool allFiles = choice.files == DeleteFiles::All;
    QString L = jar ? QStringLiteral(" !") + Quoted(listFile) + QLatin1Char(' ')
                    : QStringLiteral(" @") + listFile + QLatin1Char(' ');
    // The text and the args put the every-name pattern in the same place, just before the
    // list-file argument.
    if (allFiles) L.prepend(QLatin1Char(' ') + all + QLatin1Char(' '));
    const QString listArg = (jar ? QStringLiteral("!") : QStringLiteral("@")) + listFile;
    if (jar) {
        const QString verb = choice.chapters == DeleteChapters::All ? QStringLiteral("da") : QStringLiteral("d");
        command.text = program + QStringLiteral("  ") + verb + QLatin1Char(' ') + S + QLatin1Char(' ') + Quoted(R) +
                       QLatin1Char(' ') + L;
        command.args << program << verb;
    } else {
        command.text = program + QStringLiteral(" d ") + S + Quoted(R) + L;
        command.args << program << QStringLiteral("d");
    }
    // In args the switches and the archive follow the verb in both branches; the archive path is
    // passed unquoted, while the text quotes it.
    command.args << switchArgs << R;
    if (allFiles) command.args << all;
    command.args << listArg;
    return command;
}

}  // namespace pellora
