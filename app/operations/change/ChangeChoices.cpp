/*
 * Plain functions behind the change windows. One checks a Tcopynew choice before its OK may close.
 * Others turn a choice into a ConsoleCommand, keeping a display command line and an argument
 * vector in step. The rest give the ZIP split size, the spanned copy's name and the icon check.
 * Passwords go into the arguments as single elements and into secrets, so the runner can mask
 * them.
 */
#include "ChangeChoices.h"

#include "settings/languageunit.h"

namespace pellora {

namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// One switch: its text in the command line (blanks included) and its argument.
void Add(ConsoleCommand& cmd, QString& switches, const QString& text) {
    switches += text;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) cmd.arguments << part;
}

}  // namespace

QString CopynewProblem(const CopynewChoice& c) {
    // The missing-name check comes first. A new password of 1 to 7 characters is refused, while an
    // empty one is allowed.
    if (c.split && c.newName.isEmpty())
        return Tr("Copynew", "19", "Please enter an archive filename for the multi volume archive");
    if (c.changePassword && !c.newPassword.isEmpty() && c.newPassword.size() < 8)
        return Tr("Copynew", "20", "Min 8 characters for password (empty to delete password)");
    return {};
}

ConsoleCommand JarChangeCommand(const QString& program, const QString& archive, const CopynewChoice& c,
                                bool passwordProtected, const QString& sessionPassword) {
    ConsoleCommand cmd;
    // The arguments start with program, "y" and the archive, in the same order as the display
    // line; the switches follow.
    cmd.arguments << program << QStringLiteral("y") << archive;
    QString switches;
    Add(cmd, switches, QStringLiteral(" -y "));
    if (passwordProtected) {
        // Passwords are one argument each, whatever they hold.
        switches += QStringLiteral(" -g") + sessionPassword + QLatin1Char(' ');
        cmd.arguments << QStringLiteral("-g") + sessionPassword;
        if (!sessionPassword.isEmpty()) cmd.secrets << sessionPassword;
    }
    if (c.changePassword) {
        switches += QStringLiteral(" -jg") + c.newPassword + QLatin1Char(' ');
        cmd.arguments << QStringLiteral("-jg") + c.newPassword;
        if (!c.newPassword.isEmpty()) cmd.secrets << c.newPassword;
    }
    if (c.addRecovery) Add(cmd, switches, QStringLiteral(" -hk "));
    if (c.removeRecovery) Add(cmd, switches, QStringLiteral(" -hk- "));
    if (c.hideContents) Add(cmd, switches, QStringLiteral(" -jx "));
    if (c.security) Add(cmd, switches, QStringLiteral(" -hy "));
    if (c.removeComment) Add(cmd, switches, QStringLiteral(" -zNUL "));
    if (c.lockOption) {
        static const char* const locks[] = {" -jl ", " -jl1 ", " -jl2 "};
        // lockItem is clamped to 0..2, so 5 gives " -jl2 ".
        Add(cmd, switches, QString::fromLatin1(locks[qBound(0, c.lockItem, 2)]));
    }
    if (c.split) {
        static const char* const sizes[] = {" -v1440 -o",    " -v3000k -o",   " -v10000k -o",
                                            " -v100000k -o", " -v250000k -o", " -v670000k -o"};
        // splitItem is clamped to 0..5. The first word is the size switch, and the new name is
        // glued to the last word, "-o". Item 1 with "x.j" gives the arguments "-v3000k" and
        // "-ox.j", while the display line quotes the name.
        const QString size = QString::fromLatin1(sizes[qBound(0, c.splitItem, 5)]);
        switches += size + Quoted(c.newName) + QLatin1Char(' ');
        const QStringList parts = size.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        cmd.arguments << parts.front() << parts.back() + c.newName;
    }
    cmd.commandLine = program + QStringLiteral(" y ") + Quoted(archive) + QLatin1Char(' ') + switches;
    return cmd;
}

ConsoleCommand AceChangeCommand(const QString& program, const QString& archive, const CopynewChoice& c) {
    ConsoleCommand cmd;
    // Each switch is put in front, so the order ends as s, k, rr, -y. All three give " s  k  rr
    // -y ", and empty parts are skipped in the arguments.
    QString switches = QStringLiteral(" -y ");
    if (c.addRecovery) switches = QStringLiteral(" rr ") + switches;
    if (c.lockOption) switches = QStringLiteral(" k ") + switches;
    if (c.makeSfx) switches = QStringLiteral(" s ") + switches;
    cmd.commandLine = program + QLatin1Char(' ') + switches + Quoted(archive);
    cmd.arguments << program << switches.split(QLatin1Char(' '), Qt::SkipEmptyParts) << archive;
    return cmd;
}

ConsoleCommand RarSfxCommand(const QString& program, const QString& archive, const QString& scriptFile) {
    ConsoleCommand cmd;
    // The script path follows "-z" as one argument and is not quoted in the display line.
    cmd.commandLine = program + QStringLiteral(" srar.sfx ") + Quoted(archive) + QStringLiteral(" -z") + scriptFile;
    cmd.arguments << program << QStringLiteral("srar.sfx") << archive << QStringLiteral("-z") + scriptFile;
    return cmd;
}

ConsoleCommand JarCfgCommand(const QString& program, const QString& target) {
    ConsoleCommand cmd;
    cmd.commandLine = program + QStringLiteral(" cfg ") + target;
    cmd.arguments << program << QStringLiteral("cfg") << target;
    return cmd;
}

qint64 ZipSplitSize(const ZipcopynewChoice& c) {
    // Items 0 to 6 are fixed byte counts. Any other index takes the typed number of MB times
    // 1048576, so "5" gives 5242880, and "abc" or "0" gives 0.
    static const qint64 sizes[] = {1457000, 3000000, 10000000, 100000000, 250000000, 680000000, 730000000};
    if (c.splitItem >= 0 && c.splitItem < 7) return sizes[c.splitItem];
    bool ok = false;
    const qint64 n = c.typedSize.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n * 1048576 : 0;
}

QString SpannedCopyName(const QString& archive) {
    // Inserts "_" four characters from the end: "a.zip" (length 5) gives "a_.zip". A name shorter
    // than 4 gets "_" appended, so "ab" gives "ab_".
    const int at = archive.size() - 4;  // before the character at position length - 3
    if (at < 0) return archive + QLatin1Char('_');
    return archive.left(at) + QLatin1Char('_') + archive.mid(at);
}

QString IconProblem(const QString& path, qint64 size) {
    // The extension is checked before the size, and only exactly 766 bytes passes.
    if (!path.toUpper().endsWith(QLatin1String(".ICO"))) return Tr("zipchange", "23", "This is not a icon file");
    if (size != 766) return Tr("zipchange", "22", "This is not a 32x32, 16 color icon");
    return {};
}

}  // namespace pellora
