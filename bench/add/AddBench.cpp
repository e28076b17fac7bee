// `pellora -cmdl -a` (new archives without windows) against the command-line tools: a tree of
// mixed files into a new ZIP against `zip -r -q -9` (Pellora's default level), many small files
// into a new TAR against `bsdtar -cf` and into ".tar.gz"... through the favourite kind, adding
// one file to a large ZIP through "-adddrop" against `zip -q`, and a 7-Zip archive against `7za`.
// Usage: bench_add [--mib N] [--files N] [--small N] [--entries N] [--only tree|tar|7z|many]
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
    const QString pellora = QString(PELLORA_BINARY_DIR) + "/bin/pellora";
    // One part alone, for a short run.
    const QString only = args.indexOf("--only") > 0 ? args.value(args.indexOf("--only") + 1) : QString();
    auto runs = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };

    QTemporaryDir dir;
    const QString home = dir.path();
    auto env = bench::HeadlessEnvironment(home);
    env.insert("TMPDIR", home);
    auto remove = [&](const QStringList& names) {
        return [&, names] {
            for (const QString& n : names) QFile::remove(home + "/" + n);
        };
    };
    auto ours = [&](const QStringList& a) { return [&, a] { return bench::TimeProgram(pellora, a, home, env); }; };
    auto theirs = [&](const QString& p, const QStringList& a) {
        return [&, p, a] { return bench::TimeProgram(p, a, home, env); };
    };

    if (runs("tree") || runs("7z")) {
        std::printf("making %lld MiB in %d mixed files ...\n", bytes >> 20, files);
        MakeTree(home + "/tree", bytes, files);
    }
    if (runs("tar")) {
        std::printf("making %d small files ...\n", small);
        MakeTree(home + "/small", qint64(small) * 200, small);
    }

    bench::Timing p, t;
    if (runs("tree")) {
        SetFavourite(home, 3);
        bench::BestInTurns(2, remove({"ours.zip", "theirs.zip"}),
                           ours({"-cmdl", "-a", "-r", "ours.zip", home + "/tree/*.*"}),
                           theirs("zip", {"-r", "-q", "-9", "theirs.zip", "tree"}), p, t);
        bench::Report("tree into a new ZIP", p.wall, t.wall, 1.0);
        // The turns end with zip's run: both archives once more for their sizes.
        remove({"ours.zip", "theirs.zip"})();
        ours({"-cmdl", "-a", "-r", "ours.zip", home + "/tree/*.*"})();
        theirs("zip", {"-r", "-q", "-9", "theirs.zip", "tree"})();
        std::printf("  size: %.3f x zip's\n", double(QFileInfo(home + "/ours.zip").size()) /
                                                  std::max<qint64>(1, QFileInfo(home + "/theirs.zip").size()));
    }

    if (runs("tar")) {
        p = t = {};
        SetFavourite(home, 11);
        bench::BestInTurns(2, remove({"ours.tar", "theirs.tar"}),
                           ours({"-cmdl", "-a", "-r", "ours.tar", home + "/small/*.*"}),
                           theirs("bsdtar", {"-cf", "theirs.tar", "small"}), p, t);
        bench::Report("small files into a new TAR", p.wall, t.wall, 1.2);
    }

    if (runs("7z")) {
        p = t = {};
        SetFavourite(home, 13);
        bench::BestInTurns(2, remove({"ours.7z", "theirs.7z"}),
                           ours({"-cmdl", "-a", "-r", "ours.7z", home + "/tree/*.*"}),
                           theirs("7za", {"a", "-bd", "-mx=7", "-r", "theirs.7z", home + "/tree/*"}), p, t);
        // Wall time carries 7za's own spread (two compressing threads on a busy machine); processor
        // time (Pellora with its 7za against 7za alone) is Pellora's own work without that noise.
        std::printf("7-Zip: Pellora's own time on top of 7za: wall %.2f s, processor %.2f s "
                    "(goal: <= 5%% + 0.3 s = %.2f s): %s\n",
                    p.wall - t.wall, p.cpu - t.cpu, t.wall * 0.05 + 0.3,
                    p.cpu - t.cpu <= t.wall * 0.05 + 0.3 ? "met" : "MISSED");
    }

    if (!runs("many")) return 0;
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
    p = t = {};
    bench::BestInTurns(
        2,
        [&] {
            QFile::remove(home + "/work.zip");
            QFile::copy(home + "/big.zip", home + "/work.zip");
            QDir().mkpath(QFileInfo(shellList).absolutePath());
            QFile::setPermissions(QFileInfo(shellList).absolutePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile l(shellList);
            l.open(QIODevice::WriteOnly);
            l.write((home + "/one.txt\r\n").toUtf8());
        },
        ours({"-adddrop", home + "/work.zip"}), theirs("zip", {"-q", "work.zip", "one.txt"}), p, t);
    bench::Report("one file into a ZIP of many entries", p.wall, t.wall, 1.2);
    return 0;
}
