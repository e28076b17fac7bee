#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "ZipMaster.h"
#include "ZipNames.h"
#include "ZipSpanWriter.h"
#include "ZipWorkFolders.h"

namespace pellora {
namespace {

// One file found by the specs, with the name it gets in the archive.
struct SourceFile {
    QString path;
    QString stored;
    std::int64_t size = 0;
};

bool HasWildcard(const QString& s) { return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?')); }

bool IsHidden(const QFileInfo& info) { return info.fileName().startsWith(QLatin1Char('.')); }

}  // namespace

int TZipMaster::Add() {
    BeginOperation();
    const BusyScope busy(busy_);
    // A spanned set is written whole under a temporary name, then split into its volumes.
    const bool span = (AddOptions & AddDiskSpan) && MaxVolumeSize > 0;
    const QString target = zipFileName_;
    // What a killed add left beside the archive goes before this add makes its own.
    if (!target.isEmpty()) RemoveStaleWorkFolders(QFileInfo(target).absolutePath());
    if (span && (dir_.Count() > 0 || QFileInfo::exists(target))) {
        Message(ZipErrNotSupported, QStringLiteral("A spanned archive can only be made new"));
        return 0;
    }
    QString whole;
    if (span) {
        QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
        if (!temp.open()) {
            Message(ZipErrOpen, QStringLiteral("Cannot write beside ") + target);
            return 0;
        }
        whole = temp.fileName();  // removed again: libzip creates it
    }
    struct SpanName {
        QString& name;
        QString saved;
        ~SpanName() { name = saved; }
    } restore{zipFileName_, zipFileName_};
    if (span) zipFileName_ = whole;
    const bool recurse = AddOptions & AddRecurseDirs;
    const bool hidden = AddOptions & AddHiddenFiles;
    QString root = RootDir;
    while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\')))) root.chop(1);
    const QDir rootDir(root.isEmpty() ? QDir::currentPath() : root);

    // Stored name: the path below the root folder with folder names, else only the file name.
    auto storedName = [&](const QFileInfo& info) {
        if (!(AddOptions & AddDirNames)) return info.fileName();
        const QString absolute = info.absoluteFilePath();
        QString relative = rootDir.relativeFilePath(absolute);
        if (relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ||
            QDir::isAbsolutePath(relative))
            relative = NormalizeEntryName(absolute);  // outside the root: the full path without its leading slash
        return relative;
    };

    std::vector<SourceFile> files;
    QSet<QString> seen;
    auto take = [&](const QFileInfo& info) {
        if (!info.isFile() || (!hidden && IsHidden(info))) return;
        const QString path = info.absoluteFilePath();
        // The archive itself may lie in the folder being added; it never goes into itself.
        if (path == QFileInfo(target).absoluteFilePath()) return;
        if (seen.contains(path)) return;
        seen.insert(path);
        files.push_back({path, storedName(info), info.size()});
    };
    for (QString spec : FSpecArgs) {
        if (cancel_) break;
        if (spec.isEmpty()) continue;
        if (QDir::isRelativePath(spec)) spec = rootDir.filePath(spec);
        QFileInfo info(spec);
        QString folder, pattern;
        if (info.isDir()) {
            if (!recurse) continue;
            folder = info.absoluteFilePath();
            pattern = QStringLiteral("*");
        } else if (HasWildcard(info.fileName())) {
            folder = info.absolutePath();
            pattern = info.fileName() == QLatin1String("*.*") ? QStringLiteral("*") : info.fileName();
        } else {
            if (!info.exists()) {
                Progress(NewFile, 0, spec);
                Message(ZipErrNone, QStringLiteral("Skipped: ") + spec + QStringLiteral(" could not open for reading"));
            }
            take(info);
            continue;
        }
        QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
        if (hidden) filters |= QDir::Hidden;
        QDirIterator it(folder, QStringList{pattern}, filters,
                        recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            it.next();
            // A large tree takes a while: the caller keeps its window alive, and may cancel.
            Progress(FilesFound, std::int64_t(files.size()), QString());
            if (cancel_) break;
            const QFileInfo found = it.fileInfo();
            // Files inside hidden folders are hidden too.
            if (!hidden) {
                const QStringList parts =
                    QDir(folder).relativeFilePath(found.absoluteFilePath()).split(QLatin1Char('/'));
                if (std::any_of(parts.begin(), parts.end(),
                                [](const QString& p) { return p.startsWith(QLatin1Char('.')); }))
                    continue;
            }
            take(found);
        }
    }
    if (cancel_) {
        Progress(EndOfBatch, 0, QString());
        Message(ZipErrCancelled, QStringLiteral("Operation cancelled; the archive was left unchanged"));
        return 0;
    }
    if (files.empty()) {
        Message(ZipErrNothingToDo, QStringLiteral("Nothing to do: no files to add"));
        return 0;
    }
    // New files into an existing plain archive go onto a copy of it as it is. Replacing,
    // encrypting, splitting and moving whole folders stay with the library.
    if (!span && dir_.Count() > 0 && dir_.LeadingBytes() == 0 && dir_.UnaccountedLeadingBytes() == 0 &&
        !(AddOptions & (AddEncrypt | AddFreshen | AddUpdate)) && !((AddOptions & AddMove) && recurse)) {
        QStringList paths, stored;
        for (const SourceFile& f : files) {
            paths << f.path;
            stored << f.stored;
        }
        int appended = 0;
        if (AddByAppending(paths, stored, appended)) return appended;
    }

    // libzip writes its temporary file beside the file it opens and leaves it there when the
    // program is killed. Opened through a hard link in a hidden folder beside the archive, a
    // killed add leaves only that folder, never a file that passes for the archive. The folder
    // is made only now, so the walk above never finds it.
    std::unique_ptr<QTemporaryDir> work;
    QString linked;  // the archive's name in `work`: libzip replaces it, then it replaces the archive
    if (!span) {
        const QFileInfo existing(target);
        work = std::make_unique<QTemporaryDir>(WorkFolderTemplate(target));
        if (work->isValid() && !existing.isSymLink()) {
            linked = work->filePath(existing.fileName());
            // Without hard links (some file systems) libzip writes beside the archive itself.
            if (existing.exists() &&
                ::link(QFile::encodeName(target).constData(), QFile::encodeName(linked).constData()) != 0)
                linked.clear();
        }
        if (!linked.isEmpty()) zipFileName_ = linked;  // the name is restored when the add ends
    }
    zip_t* archive = OpenForWriting(true);
    if (!archive) return 0;
    const QByteArray password = Password.toUtf8();
    const bool encrypt = (AddOptions & AddEncrypt) && !password.isEmpty();
    const zip_uint16_t encryption = AddEncryptMethod == TZipEncryption::ZipCrypto ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
    std::int64_t total = 0;
    int added = 0;
    std::vector<QString> moved;
    for (const SourceFile& source : files) {
        if (cancel_) break;
        Progress(NewFile, source.size, source.path);
        const QByteArray stored = source.stored.toUtf8();
        const QFileInfo info(source.path);
        if (AddOptions & (AddFreshen | AddUpdate)) {
            const zip_int64_t existing = zip_name_locate(archive, stored.constData(), 0);
            if (existing < 0 && (AddOptions & AddFreshen)) continue;
            zip_stat_t st;
            if (existing >= 0 && zip_stat_index(archive, static_cast<zip_uint64_t>(existing), 0, &st) == 0 &&
                (st.valid & ZIP_STAT_MTIME) && info.lastModified().toSecsSinceEpoch() <= st.mtime + 1)
                continue;  // the archive's copy is as new (DOS times have 2-second steps)
        }
        QFile probe(source.path);
        if (!probe.open(QIODevice::ReadOnly)) {
            Message(ZipErrNone,
                    QStringLiteral("Skipped: ") + source.path + QStringLiteral(" could not open for reading"));
            continue;
        }
        probe.close();
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* data = zip_source_file_create(QFile::encodeName(source.path).constData(), 0, -1, &error);
        zip_error_fini(&error);
        const zip_int64_t index =
            data ? zip_file_add(archive, stored.constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data) zip_source_free(data);
            Message(ZipErrNone, QStringLiteral("Skipped: ") + source.path + QStringLiteral(": ") +
                                    QString::fromUtf8(zip_strerror(archive)));
            continue;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const int level = std::clamp(AddCompLevel, 0, 9);
        zip_set_file_compression(archive, i, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level));
        struct stat st {};
        const unsigned mode =
            ::stat(QFile::encodeName(source.path).constData(), &st) == 0 ? (st.st_mode & 0777u) : 0644u;
        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, (0100000u | mode) << 16);
        if (encrypt && zip_file_set_encryption(archive, i, encryption, password.constData()) != 0) {
            zip_discard(archive);
            Message(ZipErrNotSupported,
                    QStringLiteral("Encryption is not available: ") + QString::fromUtf8(zip_strerror(archive)));
            return 0;
        }
        if (AddOptions & AddSeparateDirs) {
            const QStringList parts = source.stored.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            QString prefix;
            for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
                prefix += parts[k] + QLatin1Char('/');
                const QByteArray folder = prefix.toUtf8();
                if (zip_name_locate(archive, folder.constData(), 0) < 0)
                    zip_dir_add(archive, folder.constData(), ZIP_FL_ENC_UTF_8);
            }
        }
        total += source.size;
        ++added;
        if (AddOptions & AddMove) moved.push_back(source.path);
    }
    if (cancel_) {
        zip_discard(archive);
        Progress(EndOfBatch, 0, QString());
        Message(ZipErrCancelled, QStringLiteral("Operation cancelled; the archive was left unchanged"));
        return 0;
    }
    if (added == 0) {
        zip_discard(archive);
        Message(ZipErrNothingToDo, QStringLiteral("Nothing to do: no files to add"));
        return 0;
    }
    bool written = Commit(archive, total);
    if (written && !linked.isEmpty() &&
        std::rename(QFile::encodeName(linked).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
        Message(ZipErrWrite, QStringLiteral("Could not write the archive (it was left unchanged): ") + reason);
    }
    if (written && span) {
        // An archive that fits into one volume stays one file, as `zip -s` leaves it.
        if (QFileInfo(whole).size() <= MaxVolumeSize) {
            written = std::rename(QFile::encodeName(whole).constData(), QFile::encodeName(target).constData()) == 0;
        } else {
            const SpanResult split = WriteSpannedCopy(whole, target, MaxVolumeSize);
            written = split.error == 0;
        }
        QFile::remove(whole);
        if (!written) Message(ZipErrWrite, QStringLiteral("Cannot write the split archive ") + target);
    }
    // Sources go only once the archive that holds them is complete.
    if (written) {
        successCnt_ = added;
        for (const QString& path : moved) QFile::remove(path);
    }
    zipFileName_ = target;
    if (!span) Reload();
    return successCnt_;
}

}  // namespace pellora
