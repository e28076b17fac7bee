// The common add: new files into an existing archive. The archive is copied as it is with the
// new entries after its own (ZipAppendEntries), instead of being rewritten entry by entry by
// the library; anything else (names already there, encryption, several volumes) goes the
// library's way.
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "ZipAppendEntries.h"
#include "ZipMaster.h"
#include "ZipNames.h"
#include "ZipWorkFolders.h"

namespace pellora {
namespace {

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

}  // namespace

bool TZipMaster::AddByAppending(const QStringList& paths, const QStringList& stored, int& result) {
    const QString target = zipFileName_;
    const QFileInfo archive(target);
    if (!archive.isFile() || archive.isSymLink()) return false;

    // Every name the add may write: the files and, with folder entries, their folders.
    struct Candidate {
        QByteArray name;
        bool inArchive = false;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<std::string_view, std::size_t> byName;
    std::vector<QByteArray> fileNames;
    std::vector<std::vector<std::size_t>> foldersOf(paths.size());
    auto candidate = [&](const QByteArray& name) {
        candidates.push_back({name, false});
        return candidates.size() - 1;
    };
    for (qsizetype i = 0; i < paths.size(); ++i) fileNames.push_back(stored[i].toUtf8());
    candidates.reserve(paths.size() * 2);
    for (qsizetype i = 0; i < paths.size(); ++i) candidate(fileNames[std::size_t(i)]);
    if (AddOptions & AddSeparateDirs) {
        QSet<QByteArray> folders;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QStringList parts = stored[i].split(QLatin1Char('/'), Qt::SkipEmptyParts);
            QString prefix;
            for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
                prefix += parts[k] + QLatin1Char('/');
                const QByteArray folder = prefix.toUtf8();
                if (folders.contains(folder)) continue;
                folders.insert(folder);
                foldersOf[std::size_t(i)].push_back(candidate(folder));
            }
        }
    }
    byName.reserve(candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::string_view name(candidates[k].name.constData(), std::size_t(candidates[k].name.size()));
        // Two files under one name: the library path lets the later one replace the earlier.
        if (!byName.emplace(name, k).second) return false;
    }
    // Names the archive holds already. Stored names without the UTF-8 mark that are not
    // valid UTF-8 are compared as the text they are read as.
    for (std::size_t i = 0; i < dir_.Count(); ++i) {
        const std::string_view raw = dir_.RawName(i);
        auto found = byName.find(raw);
        if (found == byName.end() && !dir_.Entry(i).Utf8Name() && !IsAscii(raw) && !IsValidUtf8(raw)) {
            const QByteArray decoded = dir_.Name(i).toUtf8();
            found = byName.find(std::string_view(decoded.constData(), std::size_t(decoded.size())));
        }
        if (found != byName.end()) candidates[found->second].inArchive = true;
    }
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (candidates[std::size_t(i)].inArchive) return false;  // a replacement: the library's way

    // The list in the order the library path writes it: each file, then those of its folders
    // that are new. A file that cannot be read is left out, as there.
    std::vector<ZipNewEntry> entries;
    QStringList added;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QFile probe(paths[i]);
        if (!probe.open(QIODevice::ReadOnly)) {
            Progress(NewFile, 0, paths[i]);
            Message(ZipErrNone, QStringLiteral("Skipped: ") + paths[i] + QStringLiteral(" could not open for reading"));
            continue;
        }
        entries.push_back({paths[i], fileNames[std::size_t(i)]});
        added << paths[i];
        for (std::size_t k : foldersOf[std::size_t(i)]) {
            if (candidates[k].inArchive) continue;
            entries.push_back({QString(), candidates[k].name});
            candidates[k].inArchive = true;
        }
    }
    result = 0;
    if (added.isEmpty()) {
        Message(ZipErrNothingToDo, QStringLiteral("Nothing to do: no files to add"));
        return true;
    }

    // Written in a hidden folder beside the archive: a killed add leaves only that folder.
    QTemporaryDir work(WorkFolderTemplate(target));
    if (!work.isValid()) return false;
    // Not under the archive's own name: a killed add leaves nothing that passes for it.
    const QString written = work.filePath(archive.fileName() + QStringLiteral(".part"));
    writeTotal_ = std::max<std::int64_t>(archive.size(), 1);
    for (const QString& path : std::as_const(added)) writeTotal_ += QFileInfo(path).size();
    writeDone_ = 0;
    Progress(TotalSize2Process, writeTotal_, QString());
    ZipAppendHooks hooks;
    hooks.onFile = [this](const ZipNewEntry& e, std::uint64_t size) {
        Progress(NewFile, std::int64_t(size), e.source);
    };
    hooks.progress = [this](std::uint64_t done, std::uint64_t total) {
        ReportWriteProgress(double(done) / double(std::max<std::uint64_t>(total, 1)));
        return !cancel_;
    };
    const ZipAppendResult r = AppendZipEntries(target, dir_.Count(), entries, AddCompLevel, written, hooks);
    switch (r.error) {
        case 0:
            break;
        case ZipErrNotZip:
        case ZipErrMultiDisk:
        case ZipErrZip64:
        case ZipErrSelfExtractor:
            return false;  // nothing was written: the library takes it
        case ZipErrOpen:
            Progress(EndOfBatch, 0, QString());
            Message(ZipErrOpen, QStringLiteral("The archive has changed since it was read; open it again"));
            return true;
        case ZipErrCancelled:
            Progress(EndOfBatch, 0, QString());
            Message(ZipErrCancelled, QStringLiteral("Operation cancelled; the archive was left unchanged"));
            return true;
        default:
            Progress(EndOfBatch, 0, QString());
            Message(ZipErrWrite, QStringLiteral("Could not write the archive (it was left unchanged): ") + r.reason);
            return true;
    }
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        Progress(EndOfBatch, 0, QString());
        Message(ZipErrWrite, QStringLiteral("Could not write the archive (it was left unchanged): ") + reason);
        return true;
    }
    Progress(EndOfBatch, 0, QString());
    // Sources go only once the archive that holds them is complete.
    successCnt_ = int(added.size());
    if (AddOptions & AddMove)
        for (const QString& path : std::as_const(added)) QFile::remove(path);
    result = successCnt_;
    Reload();
    return true;
}

}  // namespace pellora
