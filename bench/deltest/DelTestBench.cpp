// Testing and deleting against their peers, each side a whole program run in the same
// environment, in turns, medians of several rounds.
//   test-zip:    a ZIP of mixed files (default 256 MiB, "--gib" for 1 GiB) tested by
//                `PELLORA_BENCH_TEST=1 pellora ARCHIVE` (start, open, the window's Test command,
//                end); goal: at most 1.0x the faster of `unzip -tq` and `7za t`.
//   delete-one:  one entry deleted from the large ZIP by `PELLORA_BENCH_DELETE=ENTRY pellora
//                ARCHIVE` (start, open, the entry selected, the window's Delete command, the list
//                read again, end); goal: at most 1.0x `zip -d`.
//   delete-many: 10,000 entries (all when there are fewer) deleted from a ZIP of 100,000 entries
//                ("--entries N", 1,000,000 for the full figure), named in a file (`PELLORA_BENCH_DELETE=@FILE`); goal: at
//                most 1.0x `zip -d` given the same names.
//   sfv:         `pellora -sfvtest` on an SFV list of the same files (cached); goal: at least
//                1.5 GB/s.
// Each of Pellora's runs is checked once before the timed rounds: the verdict of the test, the
// entries left after a deletion.
// Usage: bench_deltest [--gib | --mib N] [--entries N] [--rounds N]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <zlib.h>

#include "BenchTools.h"

namespace {

// Files of mixed data (half compressible, half random) below root; their names, relative.
QStringList MakeFiles(const QString& root, qint64 totalBytes, int files) {
    QRandomGenerator rng(11);
    QStringList names;
    const qint64 each = std::max<qint64>(1, totalBytes / files);
    QByteArray block(int(std::min<qint64>(each, 1 << 20)), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString rel = QString("d%1/f%2.bin").arg(i % 20).arg(i);
        QDir().mkpath(root + "/" + rel.section('/', 0, 0));
        QFile f(root + "/" + rel);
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
        names << rel;
    }
    return names;
}

bool Run(const QString& program, const QStringList& args, const QString& cwd, const QByteArray& input = {}) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Standard error of one run of a command (the headless program's boxes go there).
QString ErrorText(const bench::Command& c) {
    QProcess p;
    p.setProcessEnvironment(c.env);
    p.setWorkingDirectory(c.cwd);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(c.program, c.args);
    p.waitForFinished(-1);
    return QString::fromLocal8Bit(p.readAllStandardError());
}

int ZipEntries(const QString& zip) {
    QProcess p;
    p.start("unzip", {"-Z1", zip});
    p.waitForFinished(-1);
    return int(p.readAllStandardOutput().count('\n'));
}

void Copy(const QString& from, const QString& to) {
    QFile::remove(to);
    QFile::copy(from, to);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 mib = 256;
    int entries = 100000;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--gib")
            mib = 1024;
        else if (args[i] == "--mib" && i + 1 < args.size())
            mib = args[++i].toLongLong();
        else if (args[i] == "--entries" && i + 1 < args.size())
            entries = args[++i].toInt();
        else if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = args[++i].toInt();
    }
    QTemporaryDir dir;
    const QString home = dir.path();
    const QString pellora = PELLORA_BINARY_DIR "/bin/pellora";
    QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    env.insert("TMPDIR", home + "/ptmp");  // the program's private temp folder in here
    QDir().mkpath(home + "/ptmp");
    auto with = [&](const char* variable, const QString& value) {
        QProcessEnvironment e = env;
        e.insert(variable, value);
        return e;
    };
    std::printf("%d rounds in turn, medians; %s\n", rounds, qPrintable(bench::LoadText()));

    // ---- the large ZIP: test and delete one ----
    const QStringList files = MakeFiles(home + "/src", mib << 20, 400);
    const QString big = home + "/big.zip";
    Run("zip", QStringList{"-q", "-1", big} + files, home + "/src");
    {
        const bench::Command ours{pellora, {big}, home, with("PELLORA_BENCH_TEST", "1")};
        const bench::Command unzipT{"unzip", {"-tq", big}, home, env};
        const bench::Command sevenT{"7za", {"t", "-bd", big}, home, env};
        const bool verdict = ErrorText(ours).contains("Archive is OK");
        const auto f = bench::InTurns(rounds, [](std::size_t) {}, {ours, unzipT, sevenT});
        const bool peerOk = f[1].ok || f[2].ok;
        const bench::Figures& peer = !f[2].ok || (f[1].ok && f[1].wall <= f[2].wall) ? f[1] : f[2];
        std::printf("test-zip %lld MiB: pellora %.3f s (processor %.3f s, peak %.1f MiB, verdict %s), unzip -tq %.3f s, "
                    "7za t %.3f s\n",
                    mib, f[0].wall, f[0].cpu, f[0].peakMiB, verdict ? "OK" : "NOT OK", f[1].wall, f[2].wall);
        bench::Figure("test a ZIP, whole program, wall", verdict && f[0].ok ? f[0].wall : -1, "s",
                      peerOk ? peer.wall : -1, &peer == &f[1] ? "unzip -tq" : "7za t", bench::Goal::RatioAtMost, 1.0);
    }
    {
        const QString victim = files[files.size() / 2];
        const QString copy = home + "/bigcopy.zip";
        const bench::Command ours{pellora, {copy}, home, with("PELLORA_BENCH_DELETE", victim)};
        const bench::Command zipD{"zip", {"-q", "-d", copy, victim}, home, env};
        Copy(big, copy);
        bench::RunProcess(ours);
        const int left = ZipEntries(copy);
        const auto f = bench::InTurns(rounds, [&](std::size_t) { Copy(big, copy); }, {ours, zipD});
        std::printf("delete-one: pellora %.3f s (processor %.3f s, peak %.1f MiB; %d of %d entries left), zip -d %.3f s\n",
                    f[0].wall, f[0].cpu, f[0].peakMiB, left, int(files.size()), f[1].wall);
        bench::Figure("delete one entry of a large ZIP, whole program, wall",
                      left == files.size() - 1 && f[0].ok ? f[0].wall : -1, "s", f[1].ok ? f[1].wall : -1, "zip -d",
                      bench::Goal::RatioAtMost, 1.0);
        QFile::remove(copy);
    }

    // ---- the SFV list of the same files, as a whole program ----
    {
        QByteArray list;
        for (const QString& f : files) {
            QFile in(home + "/src/" + f);
            in.open(QIODevice::ReadOnly);
            uLong crc = crc32(0L, Z_NULL, 0);
            const QByteArray bytes = in.readAll();
            crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
            list += f.toUtf8() + " " + QByteArray::number(qulonglong(crc), 16).rightJustified(8, '0') + "\r\n";
        }
        QFile out(home + "/src/all.sfv");
        out.open(QIODevice::WriteOnly);
        out.write(list);
    }
    {
        const bench::Command sfv{pellora, {"-sfvtest", home + "/src/all.sfv"}, home, env};
        const auto f = bench::InTurns(rounds, [](std::size_t) {}, {sfv});
        bench::Figure("checksum-list test, whole program", f[0].ok ? double(mib << 20) / f[0].wall / 1e9 : -1, "GB/s", -1,
                      "", bench::Goal::AtLeast, 1.5);
    }
    QDir(home + "/src").removeRecursively();
    QFile::remove(big);

    // ---- many small entries: delete 10,000 (1 % at least) ----
    {
        QDir().mkpath(home + "/many");
        QStringList names;
        for (int i = 0; i < entries; ++i) {
            const QString rel = QString("m%1/e%2.txt").arg(i % 100).arg(i);
            if (i < 100) QDir().mkpath(home + "/many/" + rel.section('/', 0, 0));
            QFile f(home + "/many/" + rel);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray::number(i));
            names << rel;
        }
        const QString many = home + "/many.zip";
        QByteArray all;
        for (const QString& n : names) all += n.toUtf8() + "\n";
        Run("zip", {"-q", "-@", many}, home + "/many", all);
        QDir(home + "/many").removeRecursively();
        const int count = std::min(10000, entries);
        QByteArray chosen;
        for (int i = 0; i < count; ++i) chosen += names[int(qint64(i) * entries / count)].toUtf8() + "\n";
        const QString chosenFile = home + "/chosen.txt";
        {
            QFile f(chosenFile);
            f.open(QIODevice::WriteOnly);
            f.write(chosen);
        }
        const QString copy = home + "/manycopy.zip";
        const bench::Command ours{pellora, {copy}, home, with("PELLORA_BENCH_DELETE", "@" + chosenFile)};
        bench::Command zipD{"zip", {"-q", "-d", copy, "-@"}, home, env};
        zipD.inputFile = chosenFile;
        Copy(many, copy);
        bench::RunProcess(ours);
        const int left = ZipEntries(copy);
        const auto f = bench::InTurns(rounds, [&](std::size_t) { Copy(many, copy); }, {ours, zipD});
        std::printf("delete-many: %d of %d entries; pellora %.3f s (processor %.3f s, peak %.1f MiB; %d entries left), "
                    "zip -d %.3f s\n",
                    count, entries, f[0].wall, f[0].cpu, f[0].peakMiB, left, f[1].wall);
        const QString what = QStringLiteral("delete %1 of the %2 entries of a ZIP, whole program, wall").arg(count).arg(entries);
        bench::Figure(qPrintable(what),
                      left == entries - count && f[0].ok ? f[0].wall : -1, "s", f[1].ok ? f[1].wall : -1, "zip -d",
                      bench::Goal::RatioAtMost, 1.0);
    }
    return bench::EndFigures();
}
