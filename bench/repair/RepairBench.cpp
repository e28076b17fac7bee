// ZIP repair against `zip -FF`, and multi-archive extraction against bsdtar.
//   repair: a ZIP of 10,000 entries (default 256 MiB, "--gib" for 1 GiB) whose central directory
//           is cut off, repaired by the whole program, `PELLORA_BENCH_REPAIR=1 pellora ARCHIVE`
//           (start-up, the recover command's repair into "Repaired-" + name, end), against the
//           whole `zip -FF ARCHIVE --out FILE`, in turns in the same environment, medians of
//           "--rounds N" (default 3) each; goal: at most 1.0x the wall time of zip -FF, with at
//           least as many entries recovered.
//   multi:  100 ZIPs of 10 MB ("--archives N", "--archive-mib N", "--archives 0" leaves it out)
//           extracted by the whole program: `PELLORA_BENCH_MULTI=FOLDER pellora -multiarchive
//           FIRST` with the archives in the shell list, as the file manager's menu starts it (the
//           window of the start mode filled in from the list, its Extract command into FOLDER, a
//           folder per archive, end), against one shell running `bsdtar -xf` on each into the
//           same folders, in turns; goal: at most 1.2x that sum of bsdtar runs.
// Usage: bench_repair [--gib | --mib N] [--entries N] [--rounds N] [--archives N] [--archive-mib N]
#include <QCoreApplication>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "BenchTools.h"

namespace {

// Files of mixed data (half compressible, half random) below root.
void MakeFiles(const QString& root, qint64 totalBytes, int files, quint32 seed) {
    QDir().mkpath(root);
    QRandomGenerator rng(seed);
    const qint64 each = std::max<qint64>(1, totalBytes / files);
    QByteArray block(int(std::min<qint64>(each, 1 << 20)), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QString("/d%1").arg(i % 50);
        QDir().mkpath(folder);
        QFile f(folder + QString("/f%1.bin").arg(i));
        f.open(QIODevice::WriteOnly);
        for (qint64 left = each; left > 0;) {
            for (int k = 0; k + 4 <= block.size(); k += 4) {
                const quint32 v = (k / 64) % 2 ? rng.generate() : 0x61626364u + quint32(k % 7);
                memcpy(block.data() + k, &v, 4);
            }
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
    }
}

int ZipEntries(const QString& zip) {
    QProcess p;
    p.start("unzip", {"-Z1", zip});
    p.waitForFinished(-1);
    return int(p.readAllStandardOutput().count('\n'));
}



void RepairFigure(const QString& home, qint64 bytes, int entries, int rounds) {
    MakeFiles(home + "/rsrc", bytes, entries, 7);
    const QString zip = home + "/big.zip";
    if (bench::TimeCommand("zip", {"-q", "-r", "-1", zip, "."}, home + "/rsrc") < 0) {
        std::printf("repair: zip failed\n");
        return;
    }
    // Cut at the start of the central directory.
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    const qint64 size = f.size();
    f.seek(std::max<qint64>(0, size - (qint64(entries) * 120 + 4096)));
    const QByteArray tail = f.read(size);
    const qint64 central = size - tail.size() + tail.indexOf(QByteArray("PK\x01\x02", 4));
    f.close();
    QFile::resize(zip, central);
    QDir(home + "/rsrc").removeRecursively();
    const QString answers = home + "/answers.txt";
    {
        QFile a(answers);
        a.open(QIODevice::WriteOnly);
        a.write(QByteArray("y\n").repeated(16));
    }
    std::printf("repair: %d entries, %lld bytes without central directory; %d rounds in turn, medians; %s\n", entries,
                static_cast<long long>(central), rounds, qPrintable(bench::LoadText()));
    std::fflush(stdout);

    const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
    const QString ours = home + "/Repaired-big.zip";
    const QString theirs = home + "/ff.zip";
    QProcessEnvironment oursEnv = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    oursEnv.insert("PELLORA_BENCH_REPAIR", "1");
    const QProcessEnvironment theirsEnv = bench::SameEnvironment();
    // Both as whole processes through the benchmarks' one runner, in turns; zip -FF reads its
    // answers ("Is this a single-disk archive?") from a file.
    const bench::Command oursRun{pellora, {zip}, home, oursEnv};
    bench::Command theirsRun{"zip", {"-FF", zip, "--out", theirs}, home, theirsEnv};
    theirsRun.inputFile = answers;
    // Each run first removes only its own output, so both are there to count afterwards.
    const std::vector<bench::Figures> runs =
        bench::InTurns(rounds, [&](std::size_t k) { QFile::remove(k == 0 ? ours : theirs); }, {oursRun, theirsRun});
    const bench::Figures& a = runs[0];
    const bench::Figures& b = runs[1];
    const int oursEntries = a.ok ? ZipEntries(ours) : -1;
    const int theirsEntries = b.ok ? ZipEntries(theirs) : -1;
    const QString what =
        QStringLiteral("repair of a ZIP of %1 entries without central directory, whole program").arg(entries);
    bench::Figure(qPrintable(what + ", wall"), a.wall, "s", b.wall, "zip -FF", bench::Goal::RatioAtMost, 1.0);
    bench::Figure(qPrintable(what + ", processor time"), a.cpu, "s", b.cpu, "zip -FF", bench::Goal::RatioAtMost, 1.0);
    std::printf("  peak memory: pellora %.1f MiB, zip -FF %.1f MiB\n", a.peakMiB, b.peakMiB);
    bench::Figure("entries recovered by the repair", oursEntries, "entries", theirsEntries, "zip -FF",
                  bench::Goal::RatioAtLeast, 1.0);
    QFile::remove(zip);
    QFile::remove(ours);
    QFile::remove(theirs);
}

void MultiFigure(const QString& home, int archives, qint64 archiveBytes, int rounds) {
    QStringList zips;
    for (int i = 0; i < archives; ++i) {
        const QString src = home + QString("/m%1").arg(i);
        MakeFiles(src, archiveBytes, 10, quint32(100 + i));
        const QString zip = home + QString("/arc-%1-x.zip").arg(QChar('a' + i % 26) + QString::number(i / 26) + "q");
        bench::TimeCommand("zip", {"-q", "-r", zip, "."}, src);
        QDir(src).removeRecursively();
        zips << zip;
    }
    // The program's private temp folder (where the shell list is read from) inside this run's.
    const QString tmp = home + "/ptmp";
    QDir().mkpath(tmp);
    QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    env.insert("TMPDIR", tmp);
    const QString multi = home + "/multi/";
    QProcessEnvironment oursEnv = env;
    oursEnv.insert("PELLORA_BENCH_MULTI", multi);
    const QString privateDir = tmp + QString("/pellora-%1").arg(::geteuid());
    QByteArray shellList;
    for (const QString& zip : zips) shellList += QFile::encodeName(zip) + "\r\n";
    const QString tarOut = home + "/tar/";
    QByteArray script;
    for (const QString& zip : zips)
        script += "bsdtar -xf '" + QFile::encodeName(zip) + "' -C '" +
                  QFile::encodeName(tarOut + QFileInfo(zip).completeBaseName()) + "'\n";
    {
        QFile f(home + "/bsdtar-all.sh");
        f.open(QIODevice::WriteOnly);
        f.write(script);
    }
    const QString pellora = QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora");
    const bench::Command ours{pellora, {"-multiarchive", zips.front()}, home, oursEnv, home + "/multi.txt"};
    const bench::Command peer{"/bin/sh", {home + "/bsdtar-all.sh"}, home, env};
    auto prepare = [&](std::size_t k) {
        if (k == 0) {
            QDir(multi).removeRecursively();
            QDir().mkpath(multi);
            QDir().mkpath(privateDir);
            QFile::setPermissions(privateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile list(privateDir + "/shell.lst");
            list.open(QIODevice::WriteOnly);
            list.write(shellList);
            list.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        } else {
            QDir(tarOut).removeRecursively();
            for (const QString& zip : zips) QDir().mkpath(tarOut + QFileInfo(zip).completeBaseName());
        }
    };
    // Once first: every archive extracted, the same files as bsdtar's.
    prepare(0);
    bench::RunProcess(ours);
    prepare(1);
    bench::RunProcess(peer);
    auto files = [](const QString& root) {
        QStringList out;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next().mid(root.size());
        out.sort();
        return out;
    };
    QFile said(home + "/multi.txt");
    said.open(QIODevice::ReadOnly);
    const QStringList oursFiles = files(multi), peerFiles = files(tarOut);
    const bool same = !oursFiles.isEmpty() && oursFiles == peerFiles;
    std::printf("multi: %d archives of %lld MiB; pellora says \"%s\"; %lld files, %s bsdtar's; %d rounds in turn, "
                "medians; %s\n",
                int(zips.size()), archiveBytes >> 20, said.readAll().simplified().constData(),
                static_cast<long long>(oursFiles.size()), same ? "the same as" : "NOT the same as", rounds,
                qPrintable(bench::LoadText()));
    const auto f = bench::InTurns(rounds, prepare, {ours, peer});
    std::printf("  pellora: wall %.3f s, processor %.3f s, peak %.1f MiB; bsdtar -xf on each: wall %.3f s, "
                "processor %.3f s\n",
                f[0].wall, f[0].cpu, f[0].peakMiB, f[1].wall, f[1].cpu);
    const QString what = QStringLiteral("multi-archive extraction of %1 ZIPs, whole program, wall").arg(zips.size());
    bench::Figure(qPrintable(what), same && f[0].ok ? f[0].wall : -1, "s", f[1].ok ? f[1].wall : -1,
                  "bsdtar -xf on each", bench::Goal::RatioAtMost, 1.2);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char* name, qint64 fallback) {
        const int at = int(args.indexOf(name));
        return at > 0 ? args.value(at + 1).toLongLong() : fallback;
    };
    const qint64 bytes = args.contains("--gib") ? (qint64(1) << 30) : (value("--mib", 256) << 20);
    QTemporaryDir dir;
    RepairFigure(dir.path(), bytes, int(value("--entries", 10000)), int(std::max<qint64>(1, value("--rounds", 3))));
    const int archives = int(value("--archives", 100));
    if (archives > 0)
        MultiFigure(dir.path(), archives, value("--archive-mib", 10) << 20, int(std::max<qint64>(1, value("--rounds", 3))));
    return bench::EndFigures();
}
