/*
 * Helpers shared by the ZipMaster tests, all inline in namespace ziptest. Tests write inputs with
 * WriteFile or MakeSampleTree, pack them with outside tools through RunTool, and compare what
 * TZipMaster reads with TreeContents. Corpus resolves the corpus files the tests rely on. EventLog
 * attaches callbacks to a TZipMaster and counts or stores what it reports.
 */
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

#include "ZipMaster.h"
#include "ZipNames.h"
#include "support/Corpus.h"

#include <QRegularExpression>

namespace ziptest {

// A corpus file; the test names it in PELLORA_REQUIRE_CORPUS first.
inline QString Corpus(const QString& relative) { return pellora::test::CorpusPath(relative); }

// `folders` folders d0, d1, ... below `root`, each with `perFolder` empty files f0, f1, ...;
// false when a file cannot be made.
inline bool MakeEmptyTree(const QString& root, int folders, int perFolder) {
    // Stops at the first file that cannot be created; a folder that could not be made shows up as
    // that failure.
    for (int d = 0; d < folders; ++d) {
        const QString folder = root + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < perFolder; ++f) {
            QFile file(folder + QStringLiteral("/f%1").arg(f));
            // Opening with WriteOnly creates the empty file, and it is closed when file leaves
            // scope.
            if (!file.open(QIODevice::WriteOnly)) return false;
        }
    }
    return true;
}

// Result of running an outside tool (never through a shell).
struct ToolRun {
    // Stays -1 if the tool did not start, ran past the timeout or crashed.
    int exitCode = -1;
    QString output;
};

inline ToolRun RunTool(const QString& program, const QStringList& args, const QString& workingDir = QString(),
                       const QByteArray& input = QByteArray()) {
    QProcess p;
    // Merged channels make output carry standard error as well as standard output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(program, args);
    // Any input is written before the write channel closes, so the tool reads it and then sees end
    // of input.
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    ToolRun r;
    // 300000 ms is five minutes; on a timeout the result keeps -1 and empty output.
    if (!p.waitForFinished(300000)) return r;
    // A crash counts as -1 even when an exit code is available.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

inline void WriteFile(const QString& path, const QByteArray& data) {
    // Parent folders are created first, so nested paths can be written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (f.open(QIODevice::WriteOnly)) f.write(data);
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every regular file below `root` with its contents, by relative path.
inline std::map<QString, QByteArray> TreeContents(const QString& root) {
    std::map<QString, QByteArray> tree;
    QDir base(root);
    // The walk uses an explicit stack rather than recursion. Symlinked folders are not entered;
    // they are read as files like everything else.
    QStringList stack{root};
    while (!stack.isEmpty()) {
        const QString folder = stack.takeLast();
        for (const QFileInfo& info :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (info.isDir() && !info.isSymLink())
                stack.append(info.absoluteFilePath());
            else
                tree[base.relativeFilePath(info.absoluteFilePath())] = ReadFile(info.absoluteFilePath());
        }
    }
    return tree;
}

// A small tree of sample files: text, binary, an empty file, a non-ASCII name, nested folders.
inline void MakeSampleTree(const QString& root) {
    WriteFile(root + QStringLiteral("/readme.txt"), QByteArray("hello zip\n").repeated(50));
    QByteArray binary;
    // 70,000 bytes of (i × 7919) mod 251, so every byte is in 0–250; for example, i = 1 gives 138.
    for (int i = 0; i < 70000; ++i) binary.append(static_cast<char>((i * 7919) % 251));
    WriteFile(root + QStringLiteral("/data/blob.bin"), binary);
    WriteFile(root + QStringLiteral("/data/empty.txt"), QByteArray());
    // A nested file whose name is the same "Übersicht" used in the names test.
    WriteFile(root + QString::fromUtf8("/data/deep/\xC3\x9C"
                                       "bersicht.txt"),
              QByteArray("umlaut\n"));
}

// A recording of the component's events.
struct EventLog {
    // Entries are "code|text".
    QStringList messages;  // "code|text"
    QStringList crcErrors;
    QStringList overwriteAsks;
    int dirUpdates = 0;
    std::int64_t progressBytes = 0;
    std::int64_t progressTotal = 0;

    void Attach(pellora::TZipMaster& zip) {
        // Each callback captures this, so the log must outlive any use of the component's events.
        zip.OnMessage = [this](pellora::TZipMaster&, int code, const QString& text) {
            messages.append(QString::number(code) + QLatin1Char('|') + text);
        };
        zip.OnDirUpdate = [this](pellora::TZipMaster&) { ++dirUpdates; };
        zip.OnProgress = [this](pellora::TZipMaster&, int type, std::int64_t size, const QString&) {
            // TotalSize2Process sets the total, and each ProgressUpdate adds its size to the bytes
            // done.
            if (type == pellora::TotalSize2Process) progressTotal = size;
            if (type == pellora::ProgressUpdate) progressBytes += size;
        };
    }
};

}  // namespace ziptest
