// Testing and deleting against their peers.
//   test-zip:   a ZIP of mixed files (default 256 MiB, "--gib" for 1 GiB) tested by Pellora's ZIP
//               test; goal: at most 1.0x the faster of `unzip -tq` and `7za t`.
//   delete-many: 10,000 entries deleted from a ZIP of 100,000 entries ("--entries N", 1,000,000
//               for the full figure); goal: at most 1.0x `zip -d` given the same names.
//   delete-one: one entry deleted from the large ZIP; goal: at most 1.0x `zip -d`.
//   sfv:        `pellora -sfvtest` on an SFV list of the same files (cached) as a whole program;
//               goal: at least 1.5 GB/s.
// The ZIP test and the deletions have no start mode: they run inside this process (the work
// alone); the peers and the SFV test run as whole processes.
// Usage: bench_deltest [--gib | --mib N] [--entries N] [--rounds N]
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <zlib.h>

#include "BenchTools.h"
#include "DeleteOperation.h"
#include "TestOperation.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"

namespace {

class SilentUi : public pellora::UserInterface {
public:
    QStringList texts;
    int ShowMessageBox(const QString& text, int, int, unsigned) override {
        texts << text;
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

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

double Seconds(const std::function<bool()>& f) {
    QElapsedTimer t;
    t.start();
    return f() ? t.nsecsElapsed() / 1e9 : -1;
}

struct Pellora {
    explicit Pellora(const QString& home) : store(home + "/machine", home + "/user"), c(ui, store) {
        pellora::RegisterListers(c);
        c.TempFolder = home + "/tmp/";
        QDir().mkpath(c.TempFolder);
        test = std::make_unique<pellora::TestOperation>(c, c.Back());
        del = std::make_unique<pellora::DeleteOperation>(c, c.Back());
    }
    void Open(const QString& path) {
        c.Session().ArchivePath = path;
        c.OperationConfirmed = true;
        c.Open();
    }
    SilentUi ui;
    pellora::SettingsStore store;
    pellora::MainController c;
    std::unique_ptr<pellora::TestOperation> test;
    std::unique_ptr<pellora::DeleteOperation> del;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    Pellora p(home);

    // ---- the large ZIP: test and delete one ----
    const QStringList files = MakeFiles(home + "/src", mib << 20, 400);
    const QString big = home + "/big.zip";
    Run("zip", QStringList{"-q", "-1", big} + files, home + "/src");
    const QString bigCopy = home + "/bigcopy.zip";
    double ours = -1, unzipT = -1, sevenT = -1;
    for (int r = 0; r < rounds; ++r) {
        p.Open(big);
        const double s = Seconds([&] {
            p.ui.texts.clear();
            p.test->menutestClick();
            return p.ui.texts == QStringList{"Archive is OK"};
        });
        if (s >= 0 && (ours < 0 || s < ours)) ours = s;
        const double u = bench::TimeCommand("unzip", {"-tq", big});
        if (u >= 0 && (unzipT < 0 || u < unzipT)) unzipT = u;
        const double z = bench::TimeCommand("7za", {"t", "-bd", big});
        if (z >= 0 && (sevenT < 0 || z < sevenT)) sevenT = z;
    }
    const double peer = unzipT < 0 ? sevenT : sevenT < 0 ? unzipT : std::min(unzipT, sevenT);
    std::printf("test-zip %lld MiB (unzip -tq %.2f s, 7za t %.2f s)\n", mib, unzipT, sevenT);
    bench::Report("test-zip", ours, peer, 1.0);

    double oneOurs = -1, oneZip = -1;
    const QString victim = files[files.size() / 2];
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(bigCopy);
        QFile::copy(big, bigCopy);
        p.Open(bigCopy);
        int row = -1;
        for (int i = 0; i < p.c.Model().Count() && row < 0; ++i)
            if (p.c.Model().Row(i).EntryDir + p.c.Model().Row(i).EntryName == victim) row = i;
        p.c.selectedRows = [row] { return QList<int>{row}; };
        p.c.selectedCount = [] { return 1; };
        p.del->askDelete = [](const pellora::DeleteWindowSetup&, pellora::DeleteChoice& ch,
                              const std::function<bool(const QString&)>& confirm) {
            ch.files = pellora::DeleteFiles::Selected;
            return confirm("Delete files ?");
        };
        const double s = Seconds([&] {
            p.del->deletearchiveClick();
            return p.c.Model().Count() == files.size() - 1;
        });
        if (s >= 0 && (oneOurs < 0 || s < oneOurs)) oneOurs = s;
        QFile::remove(bigCopy);
        QFile::copy(big, bigCopy);
        const double z = Seconds([&] { return Run("zip", {"-q", "-d", bigCopy, victim}, home); });
        if (z >= 0 && (oneZip < 0 || z < oneZip)) oneZip = z;
    }
    bench::Report("delete-one", oneOurs, oneZip, 1.0);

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
    const QString pellora = PELLORA_BINARY_DIR "/bin/pellora";
    const QProcessEnvironment env = bench::HeadlessEnvironment(home);
    double sfv = -1;
    for (int r = 0; r < rounds; ++r) {
        const double s = bench::TimeCommand(pellora, {"-sfvtest", home + "/src/all.sfv"}, home, env);
        if (s >= 0 && (sfv < 0 || s < sfv)) sfv = s;
    }
    if (sfv > 0)
        std::printf("sfv: %.2f GB/s over %lld MiB (goal: >= 1.50 GB/s)\n", double(mib << 20) / sfv / 1e9, mib);
    else
        std::printf("sfv: failed to run (goal: >= 1.50 GB/s)\n");
    QDir(home + "/src").removeRecursively();
    QFile::remove(big);
    QFile::remove(bigCopy);

    // ---- many small entries: delete 10,000 (1 % at least) ----
    {
        QDir().mkpath(home + "/many");
        QStringList names;
        for (int i = 0; i < entries; ++i) {
            const QString rel = QString("m%1/e%2.txt").arg(i % 100).arg(i);
            QDir().mkpath(home + "/many/" + rel.section('/', 0, 0));
            QFile f(home + "/many/" + rel);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray::number(i));
            names << rel;
        }
        const QString many = home + "/many.zip";
        QByteArray all;
        for (const QString& n : names) all += n.toUtf8() + "\n";
        Run("zip", {"-q", "-@", many}, home + "/many", all);
        const int count = std::min(10000, entries);
        QByteArray chosen;
        QList<int> picked;
        for (int i = 0; i < count; ++i) {
            const int k = int(qint64(i) * entries / count);
            chosen += names[k].toUtf8() + "\n";
        }
        const QString copy = home + "/manycopy.zip";
        double manyOurs = -1, manyZip = -1;
        for (int r = 0; r < rounds; ++r) {
            QFile::remove(copy);
            QFile::copy(many, copy);
            p.Open(copy);
            QList<int> rows;
            QSet<QString> want;
            for (const QByteArray& n : chosen.split('\n'))
                if (!n.isEmpty()) want.insert(QString::fromUtf8(n));
            for (int i = 0; i < p.c.Model().Count(); ++i)
                if (want.contains(p.c.Model().Row(i).EntryDir + p.c.Model().Row(i).EntryName)) rows << i;
            p.c.selectedRows = [rows] { return rows; };
            p.c.selectedCount = [n = int(rows.size())] { return n; };
            const double s = Seconds([&] {
                p.del->deletearchiveClick();
                return p.c.Model().Count() == entries - count;
            });
            if (s >= 0 && (manyOurs < 0 || s < manyOurs)) manyOurs = s;
            QFile::remove(copy);
            QFile::copy(many, copy);
            const double z = Seconds([&] { return Run("zip", {"-q", "-d", copy, "-@"}, home, chosen); });
            if (z >= 0 && (manyZip < 0 || z < manyZip)) manyZip = z;
        }
        std::printf("delete-many: %d of %d entries\n", count, entries);
        bench::Report("delete-many", manyOurs, manyZip, 1.0);
    }
    return 0;
}
