// Dorvex.bin figures: its size, the time from start to its first question, and unpacking an LZX
// cabinet of 200 MB against cabextract on the same cabinet.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchTools.h"
#include "STCabWriter.h"

using namespace pellora;

namespace {

// The self-extracting stub is found in the build tree's bin folder; both its size and the copy
// that becomes the test program come from this one path.
QString Stub() { return QString(PELLORA_BINARY_DIR) + "/bin/Dorvex.bin"; }

// Text-like data that LZX compresses about as well as program files: words from a small
// vocabulary with random runs between them.
void WriteSample(const QString& path, qint64 size, quint32 seed) {
    // The table holds exactly 16 entries, which is what rng.bounded(16) below indexes.
    static const char* words[] = {"archive", "folder", "cabinet", "stream", "header", "block", "entry", "window",
                                  "offset",  "length", "value",   "\n",     " ",      "\t",    "0x",    "()"};
    QRandomGenerator rng(seed);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    qint64 written = 0;
    while (written < size) {
        chunk.clear();
        // The size is checked before each append, so a chunk can end a few bytes past 1 MiB; the
        // min below clips only what the file still needs.
        while (chunk.size() < (1 << 20)) {
            // One pick in eight is six random bytes instead of a word, which keeps the data from
            // being trivially compressible.
            if (rng.bounded(8) == 0)
                for (int i = 0; i < 6; ++i) chunk += char(rng.bounded(256));
            else
                chunk += words[rng.bounded(16)];
        }
        // For the default 200 MB over eight parts, each part is 26,214,400 bytes, so the 26th
        // chunk is clipped to what remains.
        qint64 n = std::min<qint64>(chunk.size(), size - written);
        f.write(chunk.constData(), n);
        written += n;
    }
}

// Seconds from start until the stub asks for the destination on the terminal.
double SecondsToFirstQuestion(const QString& sfx, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY the stub falls back to its terminal mode and prints the prompt this loop
    // waits for.
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(sfx, {"--text"});
    QByteArray seen;
    while (!seen.contains("Extract to:") && p.waitForReadyRead(10000)) seen += p.readAllStandardOutput();
    double s = t.nsecsElapsed() / 1e9;
    // The stub is left waiting for an answer, so it is killed once the time is taken.
    p.kill();
    p.waitForFinished(5000);
    // The result is -1 when the prompt never appeared.
    return seen.contains("Extract to:") ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives 0 from toLongLong.
    qint64 megabytes = argc > 1 ? QString(argv[1]).toLongLong() : 200;
    QTemporaryDir dir;
    qint64 stubSize = QFileInfo(Stub()).size();
    std::printf("Dorvex.bin size: %.2f MB (goal: at most 1.5 MB)\n", stubSize / 1048576.0);

    QString src = dir.path() + "/src";
    QDir().mkpath(src);
    const int parts = 8;
    for (int i = 0; i < parts; ++i)
        WriteSample(src + QString("/part%1.dat").arg(i), megabytes * 1048576 / parts, 7 + i);
    QString cab = dir.path() + "/data.cab";
    try {
        TSTCabWriter writer;
        writer.SetCompressionType(cctLzx);
        writer.SetCompressionLzxLevel(21);
        writer.Open(cab);
        writer.AddFiles(src + "/*", QString(), false);
        writer.Close(true);
    } catch (const std::exception& e) {
        std::printf("writing the LZX cabinet failed: %s\n", e.what());
        return 1;
    }
    QString sfx = dir.path() + "/setup";
    {
        QFile out(sfx);
        out.open(QIODevice::WriteOnly);
        QFile stub(Stub());
        stub.open(QIODevice::ReadOnly);
        out.write(stub.readAll());
        QFile c(cab);
        c.open(QIODevice::ReadOnly);
        while (!c.atEnd()) out.write(c.read(1 << 20));
    }
    QFile::setPermissions(sfx, QFile::permissions(sfx) | QFile::ExeOwner);

    QString target = dir.path() + "/out";
    // Passed in as the preparation step of the turns, so the target folder is emptied before the
    // programs run.
    auto empty = [&] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
    };
    double first = bench::Best(
        5, [] {}, [&] { return SecondsToFirstQuestion(sfx, dir.path()); });
    std::printf("start to first question: %.3f s (goal: at most 0.1 s)\n", first);

    // Both programs run the same way: whole processes, the same environment, no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    bench::Timing ours, theirs;
    bench::BestInTurns(
        3, empty, [&] { return bench::TimeProgram(sfx, {}, target, env); },
        [&] {
            // The stub gets no arguments, while cabextract is given the target with -d and the
            // cabinet path.
            return bench::TimeProgram("cabextract", {"-q", "-d", target, cab}, {}, env);
        },
        ours, theirs);
    // A wall time of zero or less from either program counts as a failed unpack.
    if (ours.wall <= 0 || theirs.wall <= 0) {
        std::printf("unpacking failed (stub %.2f s, cabextract %.2f s)\n", ours.wall, theirs.wall);
        return 1;
    }
    std::printf(
        "LZX %lld MB: stub %.2f s (cpu %.2f s), cabextract %.2f s (cpu %.2f s), speed %.2fx of cabextract "
        "(goal: at least 0.9x)\n",
        (long long)megabytes, ours.wall, ours.cpu, theirs.wall, theirs.cpu, theirs.wall / ours.wall);
    return 0;
}
