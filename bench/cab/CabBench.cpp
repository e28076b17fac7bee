// Cabinet size and speed figures on a source-code tree (this repository's app/ folder):
// MSZIP size against gcab -z, LZX size against our MSZIP, LZX writing and reading speed.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "STCabReader.h"
#include "STCabWriter.h"

using namespace pellora;

namespace {

QStringList SourceFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, {"*.cpp", "*.h", "*.txt", "*.md"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

qint64 WriteCab(const QString& root, const QStringList& files, qsizetype distinct, const QString& cab,
                TSTCabCompressionType type, int level, double& seconds) {
    TSTCabWriter writer;
    writer.SetCompressionLzxLevel(level);
    writer.SetCompressionType(type);
    QElapsedTimer timer;
    timer.start();
    writer.Open(cab);
    for (int i = 0; i < files.size(); ++i)  // a copy number keeps repeated names apart
        writer.AddFile(root + "/" + files[i], QString("%1/%2").arg(i / std::max<qsizetype>(1, distinct)).arg(files[i]));
    writer.Close(true);
    seconds = timer.nsecsElapsed() / 1e9;
    return QFileInfo(cab).size();
}

double ReadSeconds(const QString& cab, const QString& dest) {
    TSTCabReader reader;
    QElapsedTimer timer;
    timer.start();
    reader.ExtractFiles(cab, dest);
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root = argc > 1 ? argv[1] : QString(PELLORA_SOURCE_DIR) + "/app";
    QStringList files = SourceFiles(root);
    qint64 total = 0;
    for (const QString& f : files) total += QFileInfo(root + "/" + f).size();
    QTemporaryDir dir;
    std::printf("source: %s, %lld files, %lld bytes\n", qPrintable(root), (long long)files.size(), (long long)total);
    try {
        double t = 0;
        qint64 mszip = WriteCab(root, files, files.size(), dir.path() + "/m.cab", cctMsZip, 21, t);
        QProcess gcab;
        gcab.setWorkingDirectory(root);
        gcab.start("gcab", QStringList{"-c", "-z", dir.path() + "/g.cab"} + files);
        gcab.waitForFinished(600000);
        qint64 gcabSize = QFileInfo(dir.path() + "/g.cab").size();
        std::printf("mszip size: %lld bytes, gcab -z: %lld bytes, difference: %+.2f%% (goal: within 1%%, smaller counts as met)\n",
                    (long long)mszip, (long long)gcabSize, gcabSize ? 100.0 * (mszip - gcabSize) / gcabSize : 0.0);
        qint64 lzx = WriteCab(root, files, files.size(), dir.path() + "/l.cab", cctLzx, 21, t);
        std::printf("lzx21 size: %lld bytes, %.1f%% smaller than our mszip (goal: at least 10%%)\n", (long long)lzx,
                    100.0 * (mszip - lzx) / mszip);
        // Speed on a larger input: the tree repeated so the timing is not noise.
        QStringList many;
        for (int i = 0; i < 8; ++i) many += files;
        qint64 lzxBig = WriteCab(root, many, files.size(), dir.path() + "/big.cab", cctLzx, 21, t);
        std::printf("lzx21 compression speed: %.1f MB/s (goal: at least 5 MB/s)\n", total * 8 / t / 1e6);
        double r = ReadSeconds(dir.path() + "/big.cab", dir.path() + "/out");
        std::printf("lzx21 decompression speed: %.1f MB/s over %lld compressed bytes (goal: at least 100 MB/s)\n",
                    total * 8 / r / 1e6, (long long)lzxBig);
        {
            // The same cabinet through cabextract: with a file to create per 3 KB the file system
            // sets the pace, not the codec (the one-file figure below is the codec's).
            QElapsedTimer timer;
            timer.start();
            QProcess cabextract;
            cabextract.start("cabextract", {"-q", "-d", dir.path() + "/outc", dir.path() + "/big.cab"});
            cabextract.waitForFinished(600000);
            std::printf("  the same %lld files through cabextract: %.1f MB/s\n", (long long)many.size(),
                        total * 8 / (timer.nsecsElapsed() / 1e9) / 1e6);
        }
        // The same bytes as one file: the codec's speed without a file to create per 3 KB.
        {
            QFile joined(dir.path() + "/joined.txt");
            joined.open(QIODevice::WriteOnly);
            for (const QString& f : many) {
                QFile in(root + "/" + f);
                in.open(QIODevice::ReadOnly);
                joined.write(in.readAll());
            }
        }
        WriteCab(dir.path(), {"joined.txt"}, 1, dir.path() + "/one.cab", cctLzx, 21, t);
        double r1 = ReadSeconds(dir.path() + "/one.cab", dir.path() + "/out1");
        std::printf("lzx21 one-file compression speed: %.1f MB/s, decompression speed: %.1f MB/s (goal: at least 100 MB/s)\n",
                    total * 8 / t / 1e6, total * 8 / r1 / 1e6);
        WriteCab(root, many, files.size(), dir.path() + "/bigm.cab", cctMsZip, 21, t);
        double rm = ReadSeconds(dir.path() + "/bigm.cab", dir.path() + "/outm");
        std::printf("mszip compression speed: %.1f MB/s, decompression speed: %.1f MB/s\n", total * 8 / t / 1e6,
                    total * 8 / rm / 1e6);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return 0;
}
