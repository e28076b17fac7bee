// Helpers shared by the cabinet tests: scratch folders, files and outside tools.
#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/Corpus.h"
#include "support/QStringPrinter.h"

namespace cabtest {

struct ToolResult {
    int exitCode = -1;
    QString output;  // stdout and stderr together
};

// Runs a program with an argument vector (no shell); -1 when it could not start.
ToolResult RunTool(const QString& program, const QStringList& arguments, const QString& workDir = QString());

void WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);
QString Md5Hex(const QByteArray& data);

// Files below `root` as relative path -> content.
QMap<QString, QByteArray> FilesBelow(const QString& root);

// Deterministic test data.
QByteArray RandomBytes(int size, unsigned seed);
QByteArray TextBytes(int size, unsigned seed);

// A small source tree: text, binary, an empty file, a file bigger than one block,
// a nested folder. Returns relative names -> contents as written under `root`.
QMap<QString, QByteArray> MakeSampleTree(const QString& root);

// A corpus file; the test names it in PELLORA_REQUIRE_CORPUS first.
QString CorpusPath(const QString& relative);

}  // namespace cabtest
