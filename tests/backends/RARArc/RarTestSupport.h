#pragma once
// Shared helpers of the RAR tests: corpus paths, the library files, and a recorder of
// every TRAR event.
#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "RARArc.h"
#include "RarNameText.h"
#include "support/Corpus.h"

namespace rartest {

// A RAR file of the corpus by its name below rar/: the name the test requires
// (PELLORA_REQUIRE_CORPUS), and its path.
inline QString CorpusName(const char* relative) { return QStringLiteral("rar/") + QString::fromUtf8(relative); }
inline QString Corpus(const char* relative) { return pellora::test::CorpusPath(CorpusName(relative)); }

// Pellora's own library only, so the tests do not depend on what the machine has installed.
inline QStringList OwnLibrary() { return {QStringLiteral(PELLORA_BINARY_DIR "/lib/pellora/libplr_unrar.so")}; }

inline QStringList NoLibrary() { return {QStringLiteral("/nonexistent/libnothing-here.so")}; }

std::uint32_t FileCrc(const QString& path);  // CRC-32 of a file's bytes, 0 when unreadable
QByteArray ReadAll(const QString& path);

struct ListedEntry {
    QString name;
    std::uint64_t unpSize;
    std::uint64_t packSize;
    unsigned flags;
    unsigned crc;
};

// Records every event of a TRAR; answers volume questions with `volumeAnswer`.
struct Recorder {
    explicit Recorder(pellora::TRAR& rar);

    std::vector<int> errors;
    std::vector<ListedEntry> listed;
    std::vector<QString> started;                               // OnExtracting / OnTesting
    std::vector<std::pair<QString, bool>> finished;             // OnExtract / OnTested
    std::vector<std::pair<QString, int>> volumes;               // name, mode
    std::vector<std::pair<std::int64_t, std::int64_t>> blocks;  // BlockSize, Position
    std::vector<std::size_t> blockStartOfEntry;                 // index into blocks when an entry started
    QStringList comments;
    int archiveCalls = 0;
    unsigned archiveFlags = 0;
    int volumeAnswer = 1;
};

}  // namespace rartest
