// A killed add: the program is started headless on an add into an existing archive and ended
// with SIGKILL while it writes. The archive it adds to must stay byte for byte as it was, and
// nothing left behind may pass for the archive.
#include "AddFixture.h"

#include <QElapsedTimer>
#include <cstdio>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <unistd.h>

using namespace pellora;

namespace {

// Incompressible bytes: the writer compresses them slowly enough to be caught while it writes.
void WriteNoise(const QString& path, qint64 bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QRandomGenerator rng(18);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        rng.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        ASSERT_EQ(f.write(block), block.size());
    }
}

// The files process `pid` holds open below `folder` (its sources in "data" aside) that are not
// the archive under its own name: what it writes, named or unnamed ("#123 (deleted)").
QStringList FilesBeingWritten(qint64 pid, const QString& folder, const QString& archive) {
    QStringList found;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + "/" + fd).constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        const QString path = QFile::decodeName(QByteArray(target, int(n)));
        if (!path.startsWith(folder + "/") || path.startsWith(folder + "/data/") || QFileInfo(path).isDir()) continue;
        if (QFileInfo(path).fileName() == QFileInfo(archive).fileName()) continue;  // read, or linked to be replaced
        found << path;
    }
    return found;
}

}  // namespace

class AddKilledTest : public AddTest {};

TEST_F(AddKilledTest, AKilledAddLeavesTheArchiveAsItWas) {
    struct Case {
        const char* name;
        int favourite;      // the kind "-cmdl -a" makes (filter of the New archive dialog)
        QString archive;    // in the work folder
        QStringList make;   // the real tool that makes the archive there first
        QStringList check;  // the real tool's test of it afterwards
    };
    const Case cases[] = {
        {"zip", 3, "old.zip", {"zip", "-q", "old.zip", "a.txt"}, {"unzip", "-tq", "old.zip"}},
        {"gzip", 6, "old.gz", {"gzip", "-k", "-S", ".gz", "old"}, {"gzip", "-t", "old.gz"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString work = Path(QStringLiteral("work-%1").arg(k.name));
        const QString config = Path(QStringLiteral("config-%1").arg(k.name));
        QDir().mkpath(work + "/data");
        QDir().mkpath(config + "/home");
        QDir().mkpath(config + "/tmp");
        Write(QDir(Path(".")).relativeFilePath(work + "/a.txt"), "hello archive\n");
        Write(QDir(Path(".")).relativeFilePath(work + "/old"), QByteArray("an older file\n").repeated(50));
        ASSERT_TRUE(Tool(k.make.front(), k.make.mid(1), work));
        ASSERT_TRUE(QFile::remove(work + "/a.txt"));
        ASSERT_TRUE(QFile::remove(work + "/old"));
        WriteNoise(work + "/data/big.bin", qint64(96) << 20);
        {
            SettingsStore settings(config + "/machine", config + "/user");
            for (SettingsRoot* root : {&settings.Machine(), &settings.User()})
                root->WriteInteger(PelloraKey(), QStringLiteral("favor"), k.favourite - 1);
        }
        const QString archive = work + "/" + k.archive;
        const QByteArray before = FileBytes(archive);
        ASSERT_FALSE(before.isEmpty());

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLORA_NONINTERACTIVE", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PELLORA_USER_CONFIG", config + "/user");
        env.insert("PELLORA_MACHINE_CONFIG", config + "/machine");
        env.insert("HOME", config + "/home");
        env.insert("XDG_CONFIG_HOME", config + "/home/.config");
        env.insert("XDG_CACHE_HOME", config + "/home/.cache");
        env.insert("XDG_DATA_HOME", config + "/home/.local/share");
        env.insert("TMPDIR", config + "/tmp");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Relative names: the command line is read as text, and no path of it may look like a switch.
        p.start(PELLORA_BINARY_DIR "/bin/pellora", {"-cmdl", "-a", k.archive, "data/big.bin"});
        ASSERT_TRUE(p.waitForStarted(10000));

        // Killed as soon as it holds a file open beside the archive: then it is writing.
        QStringList writing;
        QElapsedTimer patience;
        patience.start();
        while (p.state() == QProcess::Running && patience.elapsed() < 120000) {
            writing = FilesBeingWritten(p.processId(), QFileInfo(work).canonicalFilePath(), archive);
            if (!writing.isEmpty()) break;
            QThread::msleep(2);
        }
        ASSERT_FALSE(writing.isEmpty()) << "the add ended before it was seen writing: " << p.readAll().toStdString();
        ASSERT_EQ(::kill(pid_t(p.processId()), SIGKILL), 0);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "the add was over before the kill";

        EXPECT_TRUE(FileBytes(archive) == before) << "the archive changed";
        EXPECT_TRUE(Tool(k.check.front(), k.check.mid(1), work));
        // What the kill left may stay, but never where or as what it passes for an archive of the
        // kind: beside the archive under another extension, or inside a hidden folder.
        const QString suffix = QFileInfo(archive).suffix();
        QDirIterator left(work, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (left.hasNext()) {
            const QString path = QDir(work).relativeFilePath(left.next());
            if (path == k.archive || path.startsWith("data/")) continue;
            std::printf("[ left by the kill ] %s\n", qPrintable(path));
            if (path.contains('/'))
                EXPECT_TRUE(path.startsWith('.')) << path.toStdString();
            else
                EXPECT_NE(QFileInfo(path).suffix().toLower(), suffix) << path.toStdString();
        }
        QDir(work).removeRecursively();
    }
}
