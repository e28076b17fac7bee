// `pellora -cmdl -a` (new archives without windows) against the command-line tools: a tree of
// mixed files into a new ZIP against `zip -r -q -9` (Pellora's default level), many small files
// into a new TAR against `bsdtar -cf` and into ".tar.gz"... through the favourite kind, adding
// one file to a large ZIP through "-adddrop" against `zip -q`, and a 7-Zip archive against `7za`.
// Each side is a whole process in the same environment, in turns, medians of "--rounds N" (default 3).
// Usage: bench_add [--mib N] [--files N] [--small N] [--entries N] [--rounds N] [--only tree|tar|7z|many]
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <unistd.h>

#include "BenchTools.h"
#include "settings/SettingsStore.h"

namespace {

void MakeTree(const QString& root, qint64 totalBytes, int files) {
    QDir().mkpath(root);
    QRandomGenerator rng(7);
    const qint64 each = std::max<qint64>(1, totalBytes / files);
    QByteArray block(int(std::min<qint64>(each, 1 << 20)), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QString("/d%1").arg(i % 100);
        QDir().mkpath(folder);
        QFile f(folder + QString("/f%1.bin").arg(i));
        f.open(QIODevice::WriteOnly);
        // Half of the files compress well, half hardly at all.
        const bool text = i % 2 == 0;
        for (qint64 left = each; left > 0;) {
            for (int k = 0; k + 4 <= block.size(); k += 4) {
                const quint32 v = text ? 0x20657468u + quint32((k / 4) % 7) : rng.generate();
                memcpy(block.data() + k, &v, 4);
            }
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
    }
}

// The favourite kind (1-based filter of the New archive dialog) in both settings roots.
void SetFavourite(const QString& home, int filter) {
    pellora::SettingsStore store(home + "/machine", home + "/user");
    store.User().WriteInteger(pellora::PelloraKey(), "favor", filter - 1);
    store.Machine().WriteInteger(pellora::PelloraKey(), "favor", filter - 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto number = [&](const char* name, qint64 fallback) {
        const int at = int(args.indexOf(name));
        return at > 0 ? args.value(at + 1).toLongLong() : fallback;
    };
    const qint64 bytes = number("--mib", 1024) << 20;
    const int files = int(number("--files", 10000));
    const int small = int(number("--small", 100000));
    const int entries = int(number("--entries", 1000000));
    const int rounds = int(std::max<qint64>(1, number("--rounds", 3)));
    const QString pellora = QString(PELLORA_BINARY_DIR) + "/bin/pellora";
    // One part alone, for a short run.
    const QString only = args.indexOf("--only") > 0 ? args.value(args.indexOf("--only") + 1) : QString();
    auto runs = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };

    QTemporaryDir dir;
    const QString home = dir.path();
    QProcessEnvironment env = bench::SameEnvironment(bench::HeadlessEnvironment(home));
    env.insert("TMPDIR", home);
    // Before each run, the output of that run's side is removed (the other side's stays for its size).
    auto remove = [&](const QStringList& names) {
        return [&, names](std::size_t k) { QFile::remove(home + "/" + names.value(qsizetype(k))); };
    };
    auto ours = [&](const QStringList& a) { return bench::Command{pellora, a, home, env}; };
    auto theirs = [&](const QString& p, const QStringList& a) { return bench::Command{p, a, home, env}; };
    std::printf("%d rounds in turn, medians; %s\n", rounds, qPrintable(bench::LoadText()));

    if (runs("tree") || runs("7z")) {
        std::printf("making %lld MiB in %d mixed files ...\n", bytes >> 20, files);
        MakeTree(home + "/tree", bytes, files);
    }
    if (runs("tar")) {
        std::printf("making %d small files ...\n", small);
        MakeTree(home + "/small", qint64(small) * 200, small);
    }

    if (runs("tree")) {
        SetFavourite(home, 3);
        const auto f = bench::InTurns(rounds, remove({"ours.zip", "theirs.zip"}),
                                      {ours({"-cmdl", "-a", "-r", "ours.zip", home + "/tree/*.*"}),
                                       theirs("zip", {"-r", "-q", "-9", "theirs.zip", "tree"})});
        std::printf(
            "  tree into a ZIP: pellora processor %.3f s, zip processor %.3f s; size %.3f x zip's\n", f[0].cpu,
            f[1].cpu,
            double(QFileInfo(home + "/ours.zip").size()) / std::max<qint64>(1, QFileInfo(home + "/theirs.zip").size()));
        bench::Figure("tree into a new ZIP, whole program, wall", f[0].ok ? f[0].wall : -1, "s",
                      f[1].ok ? f[1].wall : -1, "zip -r -9", bench::Goal::RatioAtMost, 1.0);
    }

    if (runs("tar")) {
        SetFavourite(home, 11);
        const auto f = bench::InTurns(rounds, remove({"ours.tar", "theirs.tar"}),
                                      {ours({"-cmdl", "-a", "-r", "ours.tar", home + "/small/*.*"}),
                                       theirs("bsdtar", {"-cf", "theirs.tar", "small"})});
        std::printf("  small files into a TAR: pellora processor %.3f s, bsdtar processor %.3f s\n", f[0].cpu,
                    f[1].cpu);
        bench::Figure("small files into a new TAR, whole program, wall", f[0].ok ? f[0].wall : -1, "s",
                      f[1].ok ? f[1].wall : -1, "bsdtar -cf", bench::Goal::RatioAtMost, 1.2);
    }

    if (runs("7z")) {
        SetFavourite(home, 13);
        const auto f = bench::InTurns(rounds, remove({"ours.7z", "theirs.7z"}),
                                      {ours({"-cmdl", "-a", "-r", "ours.7z", home + "/tree/*.*"}),
                                       theirs("7za", {"a", "-bd", "-mx=7", "-r", "theirs.7z", home + "/tree/*"})});
        // Wall time carries 7za's own spread (two compressing threads on a busy machine); processor
        // time (Pellora with its 7za against 7za alone) is Pellora's own work without that noise.
        const bool ok = f[0].ok && f[1].ok;
        const double goal = ok ? f[1].wall * 0.05 + 0.3 : 0.3;
        std::printf(
            "  7-Zip: Pellora with its 7za: wall %.3f s, processor %.3f s; 7za alone: wall %.3f s, processor "
            "%.3f s\n",
            f[0].wall, f[0].cpu, f[1].wall, f[1].cpu);
        bench::Figure("7-Zip archive: Pellora's own time on top of 7za, wall",
                      ok ? std::max(0.0, f[0].wall - f[1].wall) : -1, "s", -1, "", bench::Goal::AtMost, goal);
        bench::Figure("7-Zip archive: Pellora's own time on top of 7za, processor",
                      ok ? std::max(0.0, f[0].cpu - f[1].cpu) : -1, "s", -1, "", bench::Goal::AtMost, goal);
    }

    if (runs("many")) {
        // One file into a ZIP of many entries.
        std::printf("making a ZIP of %d entries ...\n", entries);
        {
            QDir().mkpath(home + "/many");
            for (int i = 0; i < entries; ++i) {
                QFile f(home + QString("/many/e%1").arg(i));
                f.open(QIODevice::WriteOnly);
            }
            bench::TimeCommand("zip", {"-q", "-r", "-0", "big.zip", "many"}, home);
            QDir(home + "/many").removeRecursively();
            QFile one(home + "/one.txt");
            one.open(QIODevice::WriteOnly);
            one.write("one more file\n");
        }
        const QString shellList = home + QString("/pellora-%1/shell.lst").arg(geteuid());
        const auto f =
            bench::InTurns(rounds,
                           [&](std::size_t) {
                               QFile::remove(home + "/work.zip");
                               QFile::copy(home + "/big.zip", home + "/work.zip");
                               QDir().mkpath(QFileInfo(shellList).absolutePath());
                               QFile::setPermissions(QFileInfo(shellList).absolutePath(),
                                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                               QFile l(shellList);
                               l.open(QIODevice::WriteOnly);
                               l.write((home + "/one.txt\r\n").toUtf8());
                           },
                           {ours({"-adddrop", home + "/work.zip"}), theirs("zip", {"-q", "work.zip", "one.txt"})});
        bench::Figure("one file into a ZIP of many entries, whole program, wall", f[0].ok ? f[0].wall : -1, "s",
                      f[1].ok ? f[1].wall : -1, "zip -q", bench::Goal::RatioAtMost, 1.2);
    }
    return bench::EndFigures();
}
