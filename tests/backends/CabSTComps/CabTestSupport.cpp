/*
 * Gives the cabinet tests their file and process plumbing: RunTool starts an outside program
 * without a shell and captures its merged output, WriteFile and ReadFile move whole byte arrays,
 * and FilesBelow snapshots a folder as a map from relative path to content. RandomBytes and
 * TextBytes build repeatable data from a seed. MakeSampleTree writes a fixed tree from them and
 * returns the same map, so a test can compare it directly with FilesBelow of any extracted copy.
 */
#include "CabTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace cabtest {

ToolResult RunTool(const QString& program, const QStringList& arguments, const QString& workDir) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    ToolResult result;
    // A program that does not start within 10 s yields the default result: exit code -1 and empty
    // output.
    if (!process.waitForStarted(10000)) return result;
    process.waitForFinished(120000);
    // A crash also reports -1; only a normal exit passes the program's own code through.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

void WriteFile(const QString& path, const QByteArray& data) {
    // Parent folders are made first, so nested keys such as sub/deeper/tail.bin can be written; an
    // open failure is silent.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, the same as a zero-byte file.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

QString Md5Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QMap<QString, QByteArray> FilesBelow(const QString& root) {
    QMap<QString, QByteArray> files;
    QDir base(root);
    // Hidden and system files are included; folders are not, so an empty folder leaves no entry.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString path = it.next();
        files.insert(base.relativeFilePath(path), ReadFile(path));
    }
    return files;
}

QByteArray RandomBytes(int size, unsigned seed) {
    QByteArray out(size, '\0');
    // Adding 1 keeps seed 0 from starting the shifts at zero, where they would stay zero.
    unsigned x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

QByteArray TextBytes(int size, unsigned seed) {
    static const char* words[] = {"cabinet ", "folder ", "block ", "data ", "the ",   "of ",    "window ", "file\n",
                                  "int ",     "return ", "{\n",    "}\n",   "const ", "char* ", "size_t ", "; "};
    QByteArray out;
    unsigned x = seed + 7;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        // Bits 16 and up pick the word, because the low bits of this step cycle quickly.
        out += words[(x >> 16) % 16];
    }
    // The last word is cut so the result is exactly size bytes.
    out.truncate(size);
    return out;
}

QMap<QString, QByteArray> MakeSampleTree(const QString& root) {
    QMap<QString, QByteArray> files;
    files["readme.txt"] = "Hello, cabinet!\r\n";
    files["empty.dat"] = QByteArray();
    files["big.txt"] = TextBytes(100000, 1);
    files["noise.bin"] = RandomBytes(40000, 2);
    files["sub/inner.txt"] = TextBytes(5000, 3);
    files["sub/deeper/tail.bin"] = RandomBytes(33000, 4);
    for (auto it = files.begin(); it != files.end(); ++it) WriteFile(root + "/" + it.key(), it.value());
    return files;
}

QString CorpusPath(const QString& relative) { return pellora::test::CorpusPath(relative); }

}  // namespace cabtest
