#pragma once
// Small helpers shared by the format tests: temporary files, real tools, corpus paths.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Corpus.h"

namespace formats_test {

// A corpus file; the test names it in PELLORA_REQUIRE_CORPUS first.
inline QString CorpusPath(const QString& relative) { return pellora::test::CorpusPath(relative); }

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Text-like data that compresses, mixed with random bytes that do not.
inline QByteArray SampleData(qsizetype size, quint32 seed = 7) {
    QRandomGenerator rng(seed);
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        if (rng.bounded(2) == 0)
            data += "The quick brown fox jumps over the lazy dog " + QByteArray::number(rng.bounded(1000)) + "\n";
        else
            for (int i = 0; i < 64; ++i) data += static_cast<char>(rng.bounded(256));
    }
    data.truncate(size);
    return data;
}

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a real program with an argument vector (never through a shell).
inline ToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                          const QString& workDir = QString()) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000)) return r;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs a program whose standard output goes straight into a file.
inline int RunToolToFile(const QString& program, const QStringList& args, const QString& outFile) {
    QProcess p;
    p.setStandardOutputFile(outFile);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace formats_test
