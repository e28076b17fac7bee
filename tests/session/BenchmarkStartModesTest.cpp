// The start modes for benchmarks run the real program headless on a real archive: each runs one
// command of the window on what it names and ends, and what it did is what the command does.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Outcome of one run of the program: finished is false when the 60-second wait ran out and the
// process was killed; out and err hold everything it printed.
struct Ended {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets a fresh temporary home holding a source tree and a.zip built from it with the
// system zip tool, so a test may change or damage the archive without affecting the others.
class BenchmarkStartModes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        Write("src/top.txt", "top level\n");
        Write("src/docs/b.txt", "the entry to view\n");
        Write("src/docs/c.txt", "another\n");
        Write("src/more/d.bin", QByteArray(5000, 'd'));
        // The entries are stored with paths relative to src because MakeZip runs zip there; d.bin,
        // at 5000 bytes, is the largest entry, which the damage test relies on.
        MakeZip("a.zip", {"top.txt", "docs/b.txt", "docs/c.txt", "more/d.bin"});
    }

    QString Path(const QString& rel) const { return home.filePath(rel); }

    void Write(const QString& rel, const QByteArray& data) {
        // Parent folders are created first so nested paths such as src/docs/b.txt can be opened.
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    void MakeZip(const QString& name, const QStringList& files) {
        QProcess p;
        p.setWorkingDirectory(Path("src"));
        p.start("zip", QStringList{"-q", Path(name)} + files);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
    }

    // Lists the entry names with unzip -Z1, one per line, sorted so the comparisons do not depend
    // on their order inside the archive.
    QStringList ZipNames(const QString& name) {
        QProcess p;
        p.start("unzip", {"-Z1", Path(name)});
        p.waitForFinished(60000);
        QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }

    // Runs the built program with the given arguments and one benchmark variable, e.g.
    // PELLORA_BENCH_VIEW=docs/b.txt; the offscreen platform and the noninteractive flag keep it
    // headless, and config, cache and temp all point into the fixture's home.
    Ended Run(const QStringList& args, const char* variable, const QString& value) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PELLORA_NONINTERACTIVE", "1");
        env.insert("PELLORA_USER_CONFIG", Path("user"));
        env.insert("PELLORA_MACHINE_CONFIG", Path("machine"));
        env.insert("XDG_CACHE_HOME", Path("cache"));
        env.insert("TMPDIR", Path("tmp"));
        // TMPDIR names this folder, and the multi-archive test writes its list below it, so it is
        // created before every run.
        QDir().mkpath(Path("tmp"));
        env.insert(variable, value);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PELLORA_BINARY_DIR "/bin/pellora"), args);
        Ended e;
        e.finished = p.waitForFinished(60000);
        // A hung child is killed so the test still ends; exit code and output are then read from
        // the killed process.
        if (!e.finished) p.kill();
        e.exitCode = p.exitCode();
        e.out = QString::fromUtf8(p.readAllStandardOutput());
        e.err = QString::fromUtf8(p.readAllStandardError());
        return e;
    }

    QTemporaryDir home;
};

TEST_F(BenchmarkStartModes, ViewHandsTheNamedEntryToTheViewerAndEnds) {
    const Ended e = Run({Path("a.zip")}, "PELLORA_BENCH_VIEW", "docs/b.txt");
    ASSERT_TRUE(e.finished);
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    // The program prints "viewed: " followed by the path of the file it handed to the viewer;
    // section takes the text after that marker, so an empty result means the marker was missing.
    const QString file = e.out.trimmed().section("viewed: ", 1);
    ASSERT_FALSE(file.isEmpty()) << e.out.toStdString();
    EXPECT_TRUE(file.endsWith("/b.txt")) << file.toStdString();
    QFile viewed(file);
    ASSERT_TRUE(viewed.open(QIODevice::ReadOnly));
    EXPECT_EQ(viewed.readAll(), QByteArray("the entry to view\n"));
}

TEST_F(BenchmarkStartModes, ViewOfAnEntryNotInTheArchiveFails) {
    const Ended e = Run({Path("a.zip")}, "PELLORA_BENCH_VIEW", "docs/missing.txt");
    ASSERT_TRUE(e.finished);
    EXPECT_EQ(e.exitCode, 1);
    EXPECT_TRUE(e.out.contains("viewed: nothing")) << e.out.toStdString();
}

TEST_F(BenchmarkStartModes, DeleteRemovesExactlyTheNamedEntries) {
    // "top.txt" at the top and "docs/c.txt" in a folder; "docs/b.txt" shares the folder and stays.
    Write("names.txt", "top.txt\ndocs/c.txt\n");
    // A leading "@" passes a file that lists the names, one per line, instead of a single name.
    const Ended e = Run({Path("a.zip")}, "PELLORA_BENCH_DELETE", "@" + Path("names.txt"));
    ASSERT_TRUE(e.finished);
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_TRUE(e.out.contains("entries deleted: 2")) << e.out.toStdString();
    EXPECT_TRUE(e.out.contains("rows listed: 2")) << e.out.toStdString();
    EXPECT_EQ(ZipNames("a.zip"), (QStringList{"docs/b.txt", "more/d.bin"}));
}

TEST_F(BenchmarkStartModes, DeleteOfNothingLeavesTheArchiveAlone) {
    const Ended e = Run({Path("a.zip")}, "PELLORA_BENCH_DELETE", "no/such.txt");
    ASSERT_TRUE(e.finished);
    EXPECT_EQ(e.exitCode, 1);
    // Sorted names, exactly as the fixture built them, show the archive was not rewritten without
    // an entry.
    EXPECT_EQ(ZipNames("a.zip"), (QStringList{"docs/b.txt", "docs/c.txt", "more/d.bin", "top.txt"}));
}

TEST_F(BenchmarkStartModes, TestGivesTheVerdictOfTheTest) {
    const Ended good = Run({Path("a.zip")}, "PELLORA_BENCH_TEST", "1");
    ASSERT_TRUE(good.finished);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_TRUE(good.err.contains("Archive is OK")) << good.err.toStdString();
    // A byte of the largest entry's packed data changed: the same command finds the damage.
    QFile zip(Path("a.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    // In a ZIP local header the entry name follows the fixed 30-byte part, so the name's position
    // minus 30 is the header start, confirmed by its PK\3\4 signature.
    const qsizetype header = bytes.indexOf("more/d.bin") - 30;  // its local header
    ASSERT_GE(header, 0);
    ASSERT_EQ(bytes.mid(header, 4), QByteArray("PK\x03\x04", 4));
    // Bytes 28 and 29 of the header hold the little-endian length of the extra field.
    const int extra = quint8(bytes[header + 28]) | quint8(bytes[header + 29]) << 8;
    // Packed data starts after the 30-byte header, the 10-byte name "more/d.bin" and the extra
    // field; with an extra field of 28 bytes the changed byte is at header+71, inside the
    // compressed data.
    const qsizetype at = header + 30 + 10 + extra + 3;
    // XOR with 0x55 always changes the byte, so the stored checksum no longer matches what
    // unpacks.
    bytes[at] = char(bytes[at] ^ 0x55);
    zip.seek(0);
    zip.write(bytes);
    zip.close();
    const Ended bad = Run({Path("a.zip")}, "PELLORA_BENCH_TEST", "1");
    ASSERT_TRUE(bad.finished);
    EXPECT_FALSE(bad.err.contains("Archive is OK")) << bad.err.toStdString();
}

TEST_F(BenchmarkStartModes, MultiArchiveExtractsEveryArchiveOfTheShellList) {
    MakeZip("second.zip", {"more/d.bin"});
    // The shell list is written to a folder named pellora-<effective uid> under the run's TMPDIR,
    // with owner-only permissions.
    const QString privateDir = Path("tmp") + QString("/pellora-%1").arg(::geteuid());
    QDir().mkpath(privateDir);
    QFile::setPermissions(privateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile list(privateDir + "/shell.lst");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(QFile::encodeName(Path("a.zip")) + "\r\n" + QFile::encodeName(Path("second.zip")) + "\r\n");
    }
    // With this trailing-slash target, each archive is extracted into a folder named after it, a/
    // and second/.
    const QString target = Path("out") + "/";
    const Ended e = Run({"-multiarchive", Path("a.zip")}, "PELLORA_BENCH_MULTI", target);
    ASSERT_TRUE(e.finished);
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_TRUE(e.out.contains("archives: 2")) << e.out.toStdString();
    EXPECT_TRUE(e.out.contains("failed: 0")) << e.out.toStdString();
    QFile viewed(target + "a/docs/b.txt");
    ASSERT_TRUE(viewed.open(QIODevice::ReadOnly));
    EXPECT_EQ(viewed.readAll(), QByteArray("the entry to view\n"));
    // second.zip holds only more/d.bin, so its 5000 bytes arriving show the second archive was
    // extracted as well.
    EXPECT_EQ(QFileInfo(target + "second/more/d.bin").size(), 5000);
}

}  // namespace
