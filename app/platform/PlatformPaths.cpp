/*
 * Finds the program's own folder, the temporary folders and the help page, and returns each folder
 * with a trailing slash. PrivateTempDir tries a per-user folder in the system temporary folder
 * first, then one under the cache location. It takes the first one that EnsurePrivateFolder can
 * create, or confirm as a 0700 folder owned by the effective user. ShellListFile depends on that
 * result and is empty when no candidate passes.
 */
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {
namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

}  // namespace

QString ProgramDir() {
    // Without an application object, applicationDirPath cannot be used, so the folder comes from
    // the kernel's link to the running executable.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return WithSlash(dir);
}

QString SystemTempDir() { return WithSlash(QDir::tempPath()); }

bool EnsurePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // lstat rather than stat: a symbolic link at the name is examined as a link, so it fails the
    // S_ISDIR check.
    if (lstat(path.constData(), &st) != 0) {
        // After mkdir the folder is examined again, so the type and owner checks below run on what
        // is really there.
        if (mkdir(path.constData(), 0700) != 0 || lstat(path.constData(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // Any group or other bit is cleared back to 0700: for 0755, 0755 & 077 = 055, so chmod runs. A
    // folder that is already private is left untouched.
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0) return false;
    return true;
}

QString PrivateTempDir() {
    const QString candidates[] = {
        SystemTempDir() + QStringLiteral("pellora-") + QString::number(geteuid()),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pellora-tmp"),
    };
    for (const QString& candidate : candidates) {
        // Only the parent, such as the cache location, is created with mkpath. The candidate
        // itself is made by mkdir with mode 0700.
        QDir().mkpath(QFileInfo(candidate).absolutePath());
        if (EnsurePrivateFolder(candidate)) return WithSlash(candidate);
    }
    return {};
}

QString ShellListFile() {
    const QString dir = PrivateTempDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("shell.lst");
}

QString LongForm(const QString& path) {
    if (path.isEmpty()) return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString FolderPart(const QString& path) {
    // "a/b" gives "a", "/a" gives "/", and "a" with no slash gives an empty string.
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (slash < 0) return {};
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

// The help lies beside the program's folder: "/usr/bin/" becomes
// "/usr/share/doc/pellora/help/index.html" once cleanPath removes "bin/..".
QString HelpFile() { return QDir::cleanPath(ProgramDir() + QStringLiteral("../share/doc/pellora/help/index.html")); }

}  // namespace pellora
