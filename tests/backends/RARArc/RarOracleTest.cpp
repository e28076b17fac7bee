// Every RAR archive of the corpus that `unar` extracts (with the password the corpus manifest
// gives) comes out of Pellora's own library as the same files with the same contents and
// modification times. One test per archive.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "RarTestSupport.h"

using pellora::TRAR;
using namespace rartest;

namespace {

struct Archive {
    QString name;      // below the corpus folder
    QString password;  // from the manifest's description; empty: none
};

void PrintTo(const Archive& a, std::ostream* os) { *os << a.name.toStdString(); }

// The first volume (or the only file) of every RAR archive the manifest lists.
QList<Archive> CorpusRarArchives() {
    QList<Archive> list;
    QFile manifest(pellora::test::CorpusPath(QStringLiteral("MANIFEST.tsv")));
    if (!manifest.open(QIODevice::ReadOnly)) return list;
    static const QRegularExpression password(QStringLiteral("password \"([^\"]*)\""));
    static const QRegularExpression laterVolume(QStringLiteral("\\.part0*([2-9]|[1-9][0-9]+)\\.rar$"));
    while (!manifest.atEnd()) {
        const QStringList cols = QString::fromUtf8(manifest.readLine()).split(QLatin1Char('\t'));
        if (cols.size() < 8 || !cols[0].startsWith(QLatin1String("rar/")) || !cols[0].endsWith(QLatin1String(".rar")))
            continue;
        if (laterVolume.match(cols[0]).hasMatch()) continue;
        const QRegularExpressionMatch m = password.match(cols[7]);
        list.append({cols[0], m.hasMatch() ? m.captured(1) : QString()});
    }
    return list;
}

struct FileState {
    QByteArray content;
    qint64 mtime;
    bool operator==(const FileState& o) const { return content == o.content && mtime == o.mtime; }
};

// Regular files below `root`, by relative name (links and folders are left to other tests).
QMap<QString, FileState> Files(const QString& root) {
    QMap<QString, FileState> files;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        files.insert(QDir(root).relativeFilePath(path),
                     {f.readAll(), QFileInfo(path).lastModified().toSecsSinceEpoch()});
    }
    return files;
}

bool UnarExtracts(const QString& archive, const QString& password, const QString& target) {
    QStringList args{QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("-o"), target};
    if (!password.isEmpty()) args << QStringLiteral("-p") << password;
    args << archive;
    QProcess unar;
    unar.setProcessChannelMode(QProcess::MergedChannels);
    unar.start(QStringLiteral("unar"), args);
    if (!unar.waitForFinished(120000)) return false;
    return unar.exitStatus() == QProcess::NormalExit && unar.exitCode() == 0;
}

// Files a test left read-only are made writable so that the temporary folder goes.
void MakeWritable(const QString& root) {
    for (QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class RarOracle : public ::testing::TestWithParam<Archive> {};

// unar leaves out hard links and file references, which Pellora writes: every file unar writes
// must be there, the same, and nothing unar extracts may be missing.
TEST_P(RarOracle, WhatUnarExtractsComesOutTheSame) {
    const Archive& a = GetParam();
    PELLORA_REQUIRE_CORPUS(a.name);
    if (QStandardPaths::findExecutable(QStringLiteral("unar")).isEmpty()) GTEST_SKIP() << "unar is not installed";
    const QString path = pellora::test::CorpusPath(a.name);
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("unar"));
    const QString ours = dir.filePath(QStringLiteral("pellora"));
    if (!UnarExtracts(path, a.password, theirs)) GTEST_SKIP() << "unar does not extract this archive";
    const QMap<QString, FileState> expected = Files(theirs);
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = path;
    rar.ArcPassword = a.password;
    rar.OnReqPassword = [&a](TRAR&, const RARHeaderDataEx&, QString& p) { p = a.password; };
    rar.TargetDir = ours;
    rar.Extract();
    const QMap<QString, FileState> got = Files(ours);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto mine = got.constFind(it.key());
        if (mine == got.cend()) {
            ADD_FAILURE() << it.key().toStdString() << " is missing";
            continue;
        }
        EXPECT_TRUE(mine->content == it->content) << it.key().toStdString() << ": contents differ";
        EXPECT_EQ(mine->mtime, it->mtime) << it.key().toStdString();
    }
    MakeWritable(dir.path());
}

std::string TestName(const ::testing::TestParamInfo<Archive>& info) {
    std::string name = info.param.name.mid(4).toStdString();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RarOracle, ::testing::ValuesIn(CorpusRarArchives()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RarOracle);

}  // namespace
