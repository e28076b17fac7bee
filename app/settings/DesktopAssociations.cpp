/*
 * Edits the freedesktop side of Pellora's associations: default applications in mimeapps.list, a
 * user MIME package for Pellora's own types, and a user desktop entry. Set records the type's
 * current default under Pellora's settings key, lets xdg-mime make Pellora the default, then
 * checks the file and writes it directly when the tool left it unchanged; turning off restores the
 * recorded default only while Pellora is still first. IniValue and WithIniValue do the line-based
 * INI reading and editing, and every file write goes through QSaveFile, so a failed write leaves
 * the old file in place.
 */
#include "settings/DesktopAssociations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "settings/ArchiveMimeTypes.h"
#include "settings/SettingsStore.h"

namespace pellora {
namespace {

const char* const kDefaults = "Default Applications";
const char* const kAdded = "Added Associations";

QString RecordKey() { return PelloraKey() + QStringLiteral("\\DesktopAssociations"); }

// A missing or unreadable file reads as empty, which the callers treat as a file with no groups.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder is created first; the file is replaced only when commit succeeds.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

// Runs a desktop tool when it is installed; an argument vector, never a shell.
bool RunTool(const QString& tool, const QStringList& arguments) {
    // A tool that is not on PATH counts as failure without starting anything; success needs a
    // normal exit with code 0 within 30 seconds.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Splits a ';' list and drops empty items: "a.desktop;;b.desktop;" gives two entries.
QStringList Entries(const QString& value) {
    QStringList list = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& e : list) e = e.trimmed();
    return list;
}

// Each entry ends with ';' as in mimeapps.list: {a, b} gives "a;b;"; an empty list gives an empty
// text, which WithIniValue treats as removal.
QString Joined(const QStringList& entries) {
    return entries.isEmpty() ? QString() : entries.join(QLatin1Char(';')) + QLatin1Char(';');
}

}  // namespace

// Returns the first value of `key` inside the named group, matching the header exactly after
// trimming and a key only when '=' is not the line's first character; "[Default
// Applications]\nx=a;" with key x gives "a;", and a missing group or key gives an empty text.
QString IniValue(const QByteArray& text, const QString& group, const QString& key) {
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return {};
}

// Tracks the group's header line and its end (the next header); a key already in the group is
// replaced, or removed for an empty value, and the edited text is returned at once.
QByteArray WithIniValue(const QByteArray& text, const QString& group, const QString& key, const QString& value) {
    QList<QByteArray> lines = text.split('\n');
    // Drops the empty piece after a final newline, so the joined result ends with exactly one
    // newline.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QByteArray header = '[' + group.toUtf8() + ']';
    const QByteArray newLine = key.toUtf8() + '=' + value.toUtf8();
    qsizetype groupAt = -1, groupEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('[')) {
            if (groupAt >= 0 && groupEnd < 0) groupEnd = i;
            if (line == header) groupAt = i;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (groupAt >= 0 && groupEnd < 0 && eq > 0 && line.left(eq).trimmed() == key.toUtf8()) {
            if (value.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = newLine;
            return lines.join('\n') + '\n';
        }
    }
    // Removing a key that is not there returns the text exactly as given.
    if (value.isEmpty()) return text;
    if (groupAt < 0) {
        // A missing group is appended after one blank separator line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QByteArray();
        lines << header << newLine;
    } else {
        qsizetype at = groupEnd < 0 ? lines.size() : groupEnd;
        while (at > groupAt + 1 && lines.at(at - 1).trimmed().isEmpty()) --at;
        lines.insert(at, newLine);
    }
    return lines.join('\n') + '\n';
}

DesktopAssociations::DesktopAssociations(SettingsRoot& record) : record_(record) {}

QString DesktopAssociations::ConfigHome() {
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : home;
}

QString DesktopAssociations::DataHome() {
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home;
}

QString DesktopAssociations::UserDefault(const QString& mimeType) {
    return Entries(IniValue(ReadAll(MimeAppsList()), QLatin1String(kDefaults), mimeType)).value(0);
}

void DesktopAssociations::Set(const QString& extension, bool on) {
    // Extensions without a row in the archive MIME table are ignored.
    const ArchiveMimeType* row = ArchiveMimeTypeOf(extension);
    if (!row) return;
    const QString type = QString::fromLatin1(row->mimeType);
    const QString ours = DesktopFileName();
    if (row->own) SetOwnType(extension, on);
    // Two extensions may share a type (.tbz, .tbz2): the record is per type.
    const QString current = Entries(IniValue(ReadAll(MimeAppsList()), QLatin1String(kDefaults), type)).join(';');
    if (on) {
        // Already first: nothing is recorded, so an earlier recorded default is not replaced by
        // Pellora's own entry.
        if (current.section(QLatin1Char(';'), 0, 0) == ours) return;
        // The whole previous list, e.g. "ark.desktop;file-roller.desktop", is kept so that turning
        // off can restore it.
        record_.WriteString(RecordKey(), type, current);
        // xdg-mime knows the desktop's own way; the file is checked after it either way.
        RunTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), ours, type});
        QByteArray text = ReadAll(MimeAppsList());
        if (Entries(IniValue(text, QLatin1String(kDefaults), type)).value(0) != ours) {
            text = WithIniValue(text, QLatin1String(kDefaults), type, ours + QLatin1Char(';'));
            WriteAll(MimeAppsList(), text);
        }
        return;
    }
    // Off: only a default that is still Pellora's goes, and the one it replaced comes back.
    QByteArray text = ReadAll(MimeAppsList());
    const QStringList defaults = Entries(IniValue(text, QLatin1String(kDefaults), type));
    // A default the user has since changed stays; without a record the key is removed, and Pellora
    // is taken out of what is restored.
    if (defaults.value(0) == ours) {
        const QString previous = record_.ReadString(RecordKey(), type).value_or(QString());
        QStringList restored = Entries(previous);
        restored.removeAll(ours);
        text = WithIniValue(text, QLatin1String(kDefaults), type, Joined(restored));
    }
    QStringList added = Entries(IniValue(text, QLatin1String(kAdded), type));
    if (added.removeAll(ours) > 0) text = WithIniValue(text, QLatin1String(kAdded), type, Joined(added));
    // The file is written only when an edit changed its text; the type's record is dropped either
    // way.
    if (text != ReadAll(MimeAppsList())) WriteAll(MimeAppsList(), text);
    record_.DeleteValue(RecordKey(), type);
}

void DesktopAssociations::SetOwnType(const QString& extension, bool on) {
    // The package holds exactly the own types Pellora is the default for.
    QStringList own;
    // owntypes is a space-separated list of lowercased extensions; removing before appending keeps
    // each extension listed once.
    const QString listed = record_.ReadString(RecordKey(), QStringLiteral("owntypes")).value_or(QString());
    own = listed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString ext = extension.toLower();
    own.removeAll(ext);
    if (on) own << ext;
    record_.WriteString(RecordKey(), QStringLiteral("owntypes"), own.join(QLatin1Char(' ')));
    // An empty list deletes the package; the MIME database is rebuilt after each change.
    if (own.isEmpty())
        QFile::remove(UserMimePackage());
    else
        WriteAll(UserMimePackage(), MimePackageXml(own));
    RunTool(QStringLiteral("update-mime-database"), {DataHome() + QStringLiteral("/mime")});
}

void DesktopAssociations::Notify() {
    const QString applications = DataHome() + QStringLiteral("/applications");
    // The database update runs only when the user applications folder exists.
    if (QFileInfo::exists(applications)) RunTool(QStringLiteral("update-desktop-database"), {applications});
}

void DesktopAssociations::EnsureDesktopEntry(const QString& program) {
    const QString user = DataHome() + QStringLiteral("/applications/") + DesktopFileName();
    const QByteArray mine = ReadAll(user);
    // A user entry carrying this marker is Pellora's own and is rewritten; any other user entry,
    // or one installed in an XDG_DATA_DIRS folder (by default /usr/local/share and /usr/share), is
    // left alone.
    const bool oursWritten = mine.contains("X-Pellora-Written=true");
    if (!oursWritten) {
        // An installed entry (or the user's own) is used as it is.
        if (!mine.isEmpty()) return;
        QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (dirs.isEmpty()) dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
        for (const QString& dir : dirs)
            if (QFileInfo::exists(dir + QStringLiteral("/applications/") + DesktopFileName())) return;
    }
    QByteArray exec = program.toUtf8();
    // '%' is doubled because Exec reads '%' as the start of a field code.
    exec.replace("%", "%%");
    // Exec quoting of the desktop entry format: reserved characters inside double quotes.
    if (exec.contains(' ') || exec.contains('"') || exec.contains('\\') || exec.contains('$') || exec.contains('`')) {
        QByteArray quoted = "\"";
        for (char c : exec) {
            // A quoted "\"" is written "\\\"" and a backslash four times: the string escapes
            // of the file apply before the quoting of the command.
            if (c == '\\')
                quoted += "\\\\\\\\";
            else if (c == '"' || c == '`' || c == '$')
                quoted += QByteArray("\\\\") + c;
            else
                quoted += c;
        }
        // "/opt/my apps/pellora" becomes Exec="/opt/my apps/pellora" %f.
        exec = quoted + '"';
    }
    const QByteArray text =
        "[Desktop Entry]\nType=Application\nName=Pellora\nGenericName=Archive Manager\n"
        "Exec=" +
        exec +
        " %f\nIcon=pellora\nTerminal=false\nNoDisplay=false\n"
        "Categories=Qt;Utility;Archiving;Compression;\n"
        "MimeType=" +
        PelloraMimeTypes().join(QLatin1Char(';')).toUtf8() +
        ";\n"
        "X-Pellora-Written=true\n";
    // The file is written only when its text would change.
    if (text != mine) WriteAll(user, text);
}

}  // namespace pellora
