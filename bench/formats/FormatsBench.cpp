// Compares the GZIP, CRC-32, MD5 and .plr code with gzip and md5sum on one large file.
// Usage: formats_bench [--gib] [--mib N] [--dir FOLDER]   (default 256 MiB in the temp folder)
#include "BenchTools.h"
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "formats/checksums/MD5File.h"
#include "formats/checksums/TCrc32.h"
#include "formats/gzip/TGzip.h"
#include "formats/plr/PlrCryptRun.h"
#include "host/UserInterface.h"

using namespace pellora;

namespace {

// Answers every prompt from the .plr run at once, so an unattended run never waits. It prints to
// stderr any message box whose text does not start with "File ".
class SilentUi : public UserInterface {
public:
    int ShowMessageBox(const QString& text, int, int, unsigned) override {
        if (!text.startsWith(QStringLiteral("File "))) std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

// Wall time, and the processor time of this process or of the tools it started. The machine
// may be shared: processor time compares like with like even when other work runs beside.
struct Timing {
    double wall;
    double cpu;
};

// Adds user and system time to one figure in seconds. For example, 1 s 250000 µs of user time and
// 0 s 500000 µs of system time give 1.75.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Only the difference in processor time counts, so time spent before the call drops out.
Timing Measure(int who, const std::function<void()>& work) {
    const double cpuBefore = CpuSeconds(who);
    QElapsedTimer timer;
    timer.start();
    work();
    return {timer.nsecsElapsed() / 1e9, CpuSeconds(who) - cpuBefore};
}

// Processor time here is this process's own user plus system time, so work run through it must
// stay in-process.
Timing Seconds(const std::function<void()>& work) { return Measure(RUSAGE_SELF, work); }

Timing RunTool(const QString& program, const QStringList& args, const QString& outFile) {
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. Waiting without a
    // limit here puts the whole tool run inside the measurement.
    return Measure(RUSAGE_CHILDREN, [&] {
        QProcess p;
        if (!outFile.isEmpty()) p.setStandardOutputFile(outFile);
        p.start(program, args);
        p.waitForFinished(-1);
    });
}

// Text with numbers mixed with incompressible runs, about what real files look like to deflate.
bool WriteSample(const QString& path, qint64 size) {
    // The fixed seed gives the same file on every run.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QRandomGenerator rng(42);
    QByteArray block;
    while (block.size() < 1024 * 1024) {
        // About one turn in three appends 256 random bytes; the rest append one text record. The
        // block stops at the first append that takes it to 1 MiB or more, so it is slightly
        // larger.
        if (rng.bounded(3) == 0)
            for (int i = 0; i < 256; ++i) block += static_cast<char>(rng.bounded(256));
        else
            block += "record " + QByteArray::number(rng.bounded(100000)) +
                     " value=" + QByteArray::number(rng.generateDouble()) + " status=ok\n";
    }
    // The block is written again and again, and the last copy is cut to what is left. With a 256
    // MiB size, the last write is a partial one.
    for (qint64 written = 0; written < size; written += block.size()) {
        // The first byte takes the offset in MiB (wrapping at 256). Because the block is below 2
        // MiB, each copy's first byte differs from the one before it.
        block[0] = static_cast<char>(written >> 20);
        f.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return true;
}

// On Linux ru_maxrss is a high-water mark in kibibytes. The integer division rounds down, so 3000
// KiB reads as 2 MiB.
long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 mib = 256;
    QString folder;
    const QStringList args = app.arguments();
    // Later flags override earlier ones, and unknown words are ignored. A "--mib" value that is
    // not a number reads as 0.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--gib")
            mib = 1024;
        else if (args[i] == "--mib" && i + 1 < args.size())
            mib = args[++i].toLongLong();
        else if (args[i] == "--dir" && i + 1 < args.size())
            folder = args[++i];
    }
    // Qt replaces the XXXXXX with a unique name. The folder and everything in it go when dir
    // leaves scope.
    QTemporaryDir dir(folder.isEmpty() ? QDir::tempPath() + "/formats_bench-XXXXXX" : folder + "/formats_bench-XXXXXX");
    const QString input = dir.filePath("sample.bin");
    const qint64 size = mib * 1024 * 1024;
    if (!WriteSample(input, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(input));
        return 1;
    }
    std::printf("file size: %lld MiB\n", static_cast<long long>(mib));
    // Rates use decimal megabytes. For example, 256 MiB is 268,435,456 bytes, or 268.435456 MB.
    const double megabytes = size / 1e6;

    // Warm the page cache so that both sides read from memory.
    RunTool("cat", {input}, "/dev/null");

    // "-n" leaves the name and time stamp out of the header, and "-c" sends the output to stdout,
    // which is written to tool.gz.
    const Timing gzipTool = RunTool("gzip", {"-6", "-c", "-n", input}, dir.filePath("tool.gz"));
    TGzip gz;
    gz.FileSource = input;
    gz.FileDestination = dir.filePath("ours.gz");
    gz.CompressionLevel = 6;
    const Timing ours = Seconds([&] { gz.Compress(); });
    std::printf("(processor time; %s)\n", qPrintable(bench::LoadText()));
    bench::Figure("TGzip.Compress level 6, processor time", ours.cpu, "s", gzipTool.cpu, "gzip -6",
                  bench::Goal::RatioAtMost, 1.05);

    // gzip -d reads our own output, so both sides decode the same stream.
    const Timing gunzipTool = RunTool("gzip", {"-d", "-c", dir.filePath("ours.gz")}, "/dev/null");
    TGzip back;
    back.FileSource = dir.filePath("ours.gz");
    back.FileDestination = "/dev/null";
    const Timing oursBack = Seconds([&] { back.Decompress(); });
    bench::Figure("TGzip.Decompress, processor time", oursBack.cpu, "s", gunzipTool.cpu, "gzip -d",
                  bench::Goal::RatioAtMost, 1.0);
    QFile::remove(dir.filePath("tool.gz"));
    QFile::remove(dir.filePath("ours.gz"));

    TCrc32 crc;
    crc.Crc32FileName = input;
    const Timing crcTime = Seconds([&] { crc.GetCrc32(); });
    // MB divided by 1000 gives GB. For example, 268.4 MB in 0.1 s of processor time is 2.68 GB/s,
    // which meets the goal of at least 2.
    bench::Figure("GetCrc32 speed by processor time", megabytes / 1000.0 / crcTime.cpu, "GB/s", -1, "",
                  bench::Goal::AtLeast, 2);

    const Timing md5Tool = RunTool("md5sum", {input}, "/dev/null");
    const Timing md5Ours = Seconds([&] { MD5File(input); });
    // Both sides are in MB/s, so a ratio of at least 1.0 means MD5File is at least as fast as
    // md5sum.
    bench::Figure("MD5File speed by processor time", megabytes / md5Ours.cpu, "MB/s", megabytes / md5Tool.cpu, "md5sum",
                  bench::Goal::RatioAtLeast, 1.0);

    SilentUi ui;
    PlrCryptRun run(ui);
    const Timing plrTime = Seconds([&] { run.Encrypt(input, dir.filePath("s.plr"), "bench", "bench"); });
    bench::Figure(".plr encryption speed by processor time", megabytes / plrTime.cpu, "MB/s", -1, "",
                  bench::Goal::AtLeast, 100);
    QFile::remove(dir.filePath("s.plr"));

    // Being a high-water mark, this is the largest resident size of any step above, not only the
    // last one.
    std::printf("peak resident memory: %ld MiB for a %lld MiB file (goal: constant with file size)\n", PeakRssMiB(),
                static_cast<long long>(mib));
    return bench::EndFigures();
}
