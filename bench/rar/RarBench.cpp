// Decoding speed of Pellora's own RAR library against unar (and against libarchive's bsdtar for
// RAR 5), each a whole program run as a process on the same corpus archive, in turn, medians of
// the rounds. Pellora's side is rar_extract_tool: the library through its published interface,
// as Pellora calls it, extracting every entry into an empty folder, like the peers.
//
// The corpus archives are small, except one of 242 MB unpacked: a small one is extracted again
// and again (each run a process of its own, the output folder emptied between) and the runs of
// one round are added up. Each program's start-up is measured the same way on a tiny archive and
// taken off, so that what is compared is the decoding, not the start of the programs.
// The large archive is also extracted by the whole program, `pellora -extract`, against unar.
// Usage: bench_rar [--rounds N] [--quick]   (--quick: fewer repeats, for a smoke run)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "BenchTools.h"
#include "support/Corpus.h"

namespace {

struct Case {
    const char* what;      // printed beside the figures
    const char* file;      // below the corpus's rar/ folder
    const char* password;  // empty: none
    int repeats;           // runs in one round
    bool withBsdtar;       // libarchive decodes it too
};

const Case kStartup = {"start-up: RAR 2.9, one 8-byte entry stored", "libarchive/rar_basic.rar", "", 20, true};

const Case kCases[] = {
    {"RAR 2.9 PPMd (switching to LZ), 1 entry, 242 MB unpacked", "libarchive/rar_ppmd_lzss_conversion.rar", "", 1,
     false},
    {"RAR 2.9 LZ, 3 entries, 117 KB unpacked", "sharpcompress/Rar.rar", "", 20, false},
    {"RAR 2.9 LZ with the x86 filter, 1 entry, 204 KB unpacked", "libarchive/rar_filter.rar", "", 20, false},
    {"RAR 2.9 solid LZ, 3 entries, 117 KB unpacked", "sharpcompress/Rar.solid.rar", "", 20, false},
    {"RAR 2.0, 3 entries, 117 KB unpacked", "sharpcompress/Rar2.rar", "", 20, false},
    // Plain RAR 5 data goes through libarchive inside Pellora's library; encrypted through its own decoder.
    {"RAR 5 with BLAKE2 checksums (libarchive inside), 3 entries, 117 KB unpacked", "sharpcompress/Rar5.crc_blake2.rar",
     "", 20, true},
    {"RAR 5 with the ARM filter (libarchive inside), 1 entry, 91 KB unpacked", "libarchive/rar5_arm.rar", "", 20, true},
    {"RAR 5 encrypted data (own decoder), 3 entries, 117 KB unpacked", "sharpcompress/Rar5.encrypted_filesOnly.rar",
     "test", 20, false},
};

struct Contender {
    const char* name;
    std::function<bench::Command(const QString& archive, const QString& out, const QString& password)> command;
};

// The sum of `repeats` runs of one program, each into an emptied folder; not ok when one failed.
bench::ProcessRun Repeated(const bench::Command& command, const QString& out, int repeats) {
    bench::ProcessRun sum;
    sum.wall = sum.cpu = 0;
    sum.ok = true;
    for (int i = 0; i < repeats; ++i) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const bench::ProcessRun r = bench::RunProcess(command);
        if (!r.ok) return bench::ProcessRun{};
        sum.wall += r.wall;
        sum.cpu += r.cpu;
        sum.peakKiB = std::max(sum.peakKiB, r.peakKiB);
    }
    return sum;
}

// Per run: medians of the rounds, divided by the repeats.
std::vector<bench::Figures> Measure(const Case& c, const std::vector<Contender>& contenders, const QString& work,
                                    int rounds, int repeats) {
    const QString archive = work + "/" + QFileInfo(QString::fromUtf8(c.file)).fileName();
    QFile::remove(archive);
    QFile::copy(pellora::test::CorpusPath(QStringLiteral("rar/") + QString::fromUtf8(c.file)), archive);
    const QString out = work + "/out";
    std::vector<std::vector<bench::ProcessRun>> runs(contenders.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < contenders.size(); ++k)
            runs[k].push_back(
                Repeated(contenders[k].command(archive, out, QString::fromUtf8(c.password)), out, repeats));
    QDir(out).removeRecursively();
    QFile::remove(archive);
    std::vector<bench::Figures> figures;
    for (const auto& each : runs) {
        bench::Figures f = bench::MedianOf(each);
        if (f.ok) {
            f.wall /= repeats;
            f.cpu /= repeats;
        }
        figures.push_back(f);
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = int(args.indexOf("--rounds"));
    const int rounds = at > 0 ? args.value(at + 1).toInt() : 3;
    const bool quick = args.contains("--quick");

    QStringList names{QStringLiteral("rar/") + kStartup.file};
    for (const Case& c : kCases) names << QStringLiteral("rar/") + c.file;
    const QString missing = pellora::test::CorpusMissing(names);
    if (!missing.isEmpty()) {
        std::printf("RAR decoding: not measured, %s\n", qPrintable(missing));
        return 1;
    }
    for (const char* tool : {"/usr/bin/unar", "/usr/bin/bsdtar"}) {
        if (!QFileInfo::exists(tool)) {
            std::printf("RAR decoding: not measured, %s is missing (scripts/install-deps installs it)\n", tool);
            return 1;
        }
    }

    QTemporaryDir dir;
    const QString work = dir.path();
    const auto env = bench::SameEnvironment();
    const QString tool = QString(PELLORA_BINARY_DIR) + "/bench/rar_extract_tool";
    const Contender ours{"Pellora's RAR library", [&](const QString& a, const QString& o, const QString& p) {
                             QStringList words{a, o};
                             if (!p.isEmpty()) words << p;
                             return bench::Command{tool, words, work, env};
                         }};
    const Contender unar{"unar", [&](const QString& a, const QString& o, const QString& p) {
                             QStringList words{"-q", "-f", "-o", o};
                             if (!p.isEmpty()) words << "-p" << p;
                             return bench::Command{"unar", words << a, work, env};
                         }};
    const Contender bsdtar{"bsdtar -xf", [&](const QString& a, const QString& o, const QString&) {
                               return bench::Command{"bsdtar", {"-xf", a, "-C", o}, work, env};
                           }};

    std::printf("%d rounds in turn, medians, per run; %s\n", rounds, qPrintable(bench::LoadText()));
    auto repeatsOf = [quick](const Case& c) { return quick ? std::max(1, c.repeats / 4) : c.repeats; };
    const auto start = Measure(kStartup, {ours, unar, bsdtar}, work, rounds, repeatsOf(kStartup));
    std::printf("%s: Pellora's library %.1f ms, unar %.1f ms, bsdtar %.1f ms (processor; taken off below)\n",
                kStartup.what, start[0].cpu * 1e3, start[1].cpu * 1e3, start[2].cpu * 1e3);

    for (const Case& c : kCases) {
        std::vector<Contender> contenders{ours, unar};
        if (c.withBsdtar) contenders.push_back(bsdtar);
        const auto f = Measure(c, contenders, work, rounds, repeatsOf(c));
        std::printf("%s (%s, %d runs a round)\n", c.what, c.file, repeatsOf(c));
        for (std::size_t k = 0; k < contenders.size(); ++k)
            std::printf("  %s: wall %.2f ms, processor %.2f ms, peak %.1f MiB%s\n", contenders[k].name, f[k].wall * 1e3,
                        f[k].cpu * 1e3, f[k].peakMiB, f[k].ok ? "" : " (failed)");
        // Decoding time: the processor time of a run less the program's start-up.
        auto decoding = [&](std::size_t k, std::size_t startIndex) {
            return f[k].ok && start[startIndex].ok ? std::max(1e-5, f[k].cpu - start[startIndex].cpu) : -1.0;
        };
        // Below a tenth of the start-up, the difference is within the noise of the start-up itself.
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const std::size_t s = k < start.size() ? k : 0;
            if (f[k].ok && start[s].ok && f[k].cpu - start[s].cpu < start[s].cpu / 10)
                std::printf("  (%s: decoding is under a tenth of its start-up here; the figure is within the noise)\n",
                            contenders[k].name);
        }
        const std::string what = std::string(c.what) + ", processor time less start-up";
        bench::Figure(what.c_str(), decoding(0, 0), "s", decoding(1, 1), "unar", bench::Goal::RatioAtMost, 1.0);
        // At least 0.8 of libarchive's speed: at most 1.25 of its time.
        if (c.withBsdtar)
            bench::Figure(what.c_str(), decoding(0, 0), "s", decoding(2, 2), "bsdtar -xf", bench::Goal::RatioAtMost,
                          1.25);
    }

    // The same large archive through the whole program, as a user runs it: `pellora -extract`
    // (start, the window of the start mode, every entry into a folder named after the archive
    // beside it, end) against unar into an empty folder, start-up included on both sides.
    {
        const Case& large = kCases[0];
        const QString archive = work + "/" + QFileInfo(QString::fromUtf8(large.file)).fileName();
        QFile::copy(pellora::test::CorpusPath(QStringLiteral("rar/") + QString::fromUtf8(large.file)), archive);
        const QString beside = work + "/" + QFileInfo(archive).completeBaseName();
        const QString out = work + "/out";
        QProcessEnvironment headless = bench::SameEnvironment(bench::HeadlessEnvironment(work));
        const bench::Command whole{QString(PELLORA_BINARY_DIR) + "/bin/pellora", {"-extract", archive}, work, headless};
        const bench::Command peer = unar.command(archive, out, QString());
        // Checked once before the timed rounds: the whole program writes the entry.
        QDir(beside).removeRecursively();
        bench::RunProcess(whole);
        qint64 written = 0;
        for (const QFileInfo& i : QDir(beside).entryInfoList(QDir::Files)) written += i.size();
        const bool wrote = written > 0;
        std::printf("pellora -extract wrote %lld bytes into %s\n", written, qPrintable(QFileInfo(beside).fileName()));
        const auto f = bench::InTurns(rounds,
                                      [&](std::size_t) {
                                          QDir(beside).removeRecursively();
                                          QDir(out).removeRecursively();
                                          QDir().mkpath(out);
                                      },
                                      {whole, peer});
        std::printf(
            "%s, whole program: pellora -extract wall %.3f s, processor %.3f s, peak %.1f MiB; unar wall %.3f "
            "s, processor %.3f s\n",
            large.what, f[0].wall, f[0].cpu, f[0].peakMiB, f[1].wall, f[1].cpu);
        const std::string what = std::string(large.what) + ", pellora -extract, whole program, wall";
        bench::Figure(what.c_str(), wrote && f[0].ok ? f[0].wall : -1, "s", f[1].ok ? f[1].wall : -1, "unar",
                      bench::Goal::RatioAtMost, 1.0);
        QDir(beside).removeRecursively();
        QDir(out).removeRecursively();
        QFile::remove(archive);
    }
    return bench::EndFigures();
}
