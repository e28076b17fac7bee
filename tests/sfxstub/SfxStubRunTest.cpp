// Self-extractors built from the stub, a script and real cabinets (gcab, the project's cabinet
// writer, hand-made ones for names no tool writes), run without a terminal and in terminal mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "STCabWriter.h"
#include "support/Corpus.h"
#include "SfxTestSupport.h"

using namespace sfxtest;
using namespace cabtest;
using pellora::TSTCabWriter;

namespace {

// Each test gets a fresh temporary root with home and work folders. The stub runs with work as its
// current folder and home as HOME, so relative and home-based destinations land inside the root.
// counter_ keeps gcab outputs and cabextract folders apart within one test.
class SfxRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
        home_ = root_ + "/home";
        work_ = root_ + "/work";
        QDir().mkpath(home_);
        QDir().mkpath(work_);
    }

    // A gcab cabinet of the files below `source` (names relative to it).
    QByteArray Gcab(const QString& source, bool compress) {
        // FilesBelow gives names relative to `source`, and gcab runs inside it, so those relative
        // names are stored.
        QStringList names = FilesBelow(source).keys();
        QString cab = root_ + "/gcab-" + QString::number(counter_++) + ".cab";
        QStringList args{"-c"};
        if (compress) args << "-z";
        args << cab << names;
        ToolResult r = RunTool("gcab", args, source);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return ReadFile(cab);
    }

    // cabextract's result is the reference for the stub's output; each call extracts into a fresh
    // folder.
    QMap<QString, QByteArray> Cabextract(const QString& cab) {
        QString out = root_ + "/cabextract-" + QString::number(counter_++);
        ToolResult r = RunTool("cabextract", {"-q", "-d", out, cab});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return FilesBelow(out);
    }

    // Names that are not UTF-8 are beyond QDir: the folder goes as a whole.
    void TearDown() override { RunTool("rm", {"-rf", root_}); }

    // Every run uses work_ as the current folder and home_ as HOME. `input` gives the answers read
    // in --text mode.
    StubRun Run(const QString& sfx, const QStringList& args = {}, const QByteArray& input = {}) {
        return RunSfx(sfx, work_, args, input, home_);
    }

    QTemporaryDir dir_;
    QString root_, home_, work_;
    int counter_ = 0;
};

// A program the stub started is not waited for: it may still be at work when the stub ends.
bool AppearsSoon(const QString& path) {
    // Polls every 50 ms, up to 100 times (about 5 s), then checks once more.
    for (int i = 0; i < 100 && !QFile::exists(path); ++i) QThread::msleep(50);
    return QFile::exists(path);
}

}  // namespace

TEST_F(SfxRun, CabinetWithoutScriptUnpacksLikeCabextractWithoutATerminal) {
    QMap<QString, QByteArray> files = MakeSampleTree(root_ + "/src");
    // The cabinet is built uncompressed and then compressed, and work_ is emptied before each run
    // so the two passes cannot mix.
    for (bool compress : {false, true}) {
        QByteArray cab = Gcab(root_ + "/src", compress);
        QString cabPath = root_ + "/plain.cab";
        WriteFile(cabPath, cab);
        QString sfx = root_ + "/setup";
        // An empty script puts the cabinet directly after the stub's image.
        WriteSfx(sfx, QByteArray(), cab);
        QDir(work_).removeRecursively();
        QDir().mkpath(work_);

        StubRun r = Run(sfx);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(FilesBelow(work_), files) << "compressed " << compress;
        EXPECT_EQ(FilesBelow(work_), Cabextract(cabPath));
        // The summary on stderr must count every file of the tree.
        EXPECT_TRUE(r.err.contains(QString("%1 file(s) extracted successfully").arg(files.size())))
            << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("password")) << "no protected entry, no password question";
    }
}

TEST_F(SfxRun, ProjectWriterSetWithASpanningFileUnpacksWhole) {
    QMap<QString, QByteArray> files;
    // Sizes are 90,000-byte text for even i and 71,000 or 73,000 random bytes for odd i. The
    // random files barely compress, so a 60,000-byte threshold needs more than one cabinet.
    for (int i = 0; i < 5; ++i) {
        QString name = QString("part%1.bin").arg(i);
        files[name] = i % 2 ? RandomBytes(70000 + i * 1000, 30 + i) : TextBytes(90000, i);
        WriteFile(root_ + "/src/" + name, files[name]);
    }
    for (auto type : {pellora::cctLzx, pellora::cctMsZip}) {
        QString setDir = root_ + "/set" + QString::number(int(type));
        bool spans = false;
        {
            TSTCabWriter writer;
            writer.SetCompressionType(type);
            writer.SetCompressionLzxLevel(16);
            writer.CabinetSizeThreshold = 60000;
            writer.SetID = 555;
            // Any file placed as a continuation proves that a file spans two cabinets; the
            // assertion after Close needs this.
            writer.OnFilePlaced = [&](TSTCabWriter*, const pellora::TCCAB&, const QString&, int32_t, bool continuation,
                                      bool&) { spans = spans || continuation; };
            writer.Open(setDir + "/data.cab");
            writer.AddFiles(root_ + "/src/*", QString(), false);
            writer.Close(true);
        }
        ASSERT_TRUE(spans) << "the set must hold a file continued in the next cabinet";
        // The writer names the second cabinet data1.cab. The stub has to find it beside the
        // program.
        ASSERT_TRUE(QFile::exists(setDir + "/data1.cab"));
        // The first cabinet travels inside the program; the others lie beside it.
        QString sfx = setDir + "/data.run";
        WriteSfx(sfx, Script({"Title=Set"}), ReadFile(setDir + "/data.cab"));
        QDir(work_).removeRecursively();
        QDir().mkpath(work_);

        StubRun r = Run(sfx);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(FilesBelow(work_), files);
        EXPECT_EQ(FilesBelow(work_), Cabextract(setDir + "/data.cab"));
    }
}

// The later cabinets of the set are moved away, so the stub cannot find them beside itself.
TEST_F(SfxRun, MissingNextCabinetIsAskedForOnTheTerminal) {
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 3; ++i) {
        files[QString("f%1.bin").arg(i)] = RandomBytes(50000, 70 + i);
        WriteFile(root_ + "/src/" + files.lastKey(), files.last());
    }
    QString setDir = root_ + "/set";
    {
        TSTCabWriter writer;
        writer.SetCompressionType(pellora::cctMsZip);
        writer.CabinetSizeThreshold = 60000;
        writer.SetID = 9;
        writer.Open(setDir + "/data.cab");
        writer.AddFiles(root_ + "/src/*", QString(), false);
        writer.Close(true);
    }
    // The rest of the set was moved elsewhere.
    QDir().mkpath(root_ + "/moved");
    // "data?.cab" matches the later cabinets but not data.cab. Sorting by name gives the order in
    // which they are asked for.
    QStringList rest = QDir(setDir).entryList({"data?.cab"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(rest.isEmpty());
    for (const QString& name : rest) ASSERT_TRUE(QFile::rename(setDir + "/" + name, root_ + "/moved/" + name));
    QString sfx = setDir + "/setup";
    WriteSfx(sfx, QByteArray(), ReadFile(setDir + "/data.cab"));

    // Without a terminal nobody can say where it is.
    StubRun lost = Run(sfx);
    // Without a terminal a missing cabinet ends the run with exit code 1 and "Extracting error".
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_TRUE(lost.err.contains("Extracting error")) << lost.err.toStdString();

    QDir(work_).removeRecursively();
    QDir().mkpath(work_);
    QByteArray answers = "\n\n";  // destination, overwrite
    // A path that does not exist comes first, so the stub has to report it and ask again before
    // the right paths.
    answers += root_.toUtf8() + "/nowhere.cab\n";
    for (const QString& name : rest) answers += root_.toUtf8() + "/moved/" + name.toUtf8() + "\n";
    StubRun found = Run(sfx, {"--text"}, answers);
    EXPECT_EQ(found.exitCode, 0) << found.out.toStdString() << found.err.toStdString();
    EXPECT_TRUE(found.out.contains("Brakel SFX needs the next CABinet file 'data1.cab' from disk 'Disk2'."))
        << found.out.toStdString();
    EXPECT_TRUE(found.err.contains("The next CABinet file '" + root_ + "/nowhere.cab' not exists."))
        << found.err.toStdString();
    EXPECT_EQ(FilesBelow(work_), files);
}

TEST_F(SfxRun, TerminalModeAsksForTheDestination) {
    QMap<QString, QByteArray> files = MakeSampleTree(root_ + "/src");
    QByteArray cab = Gcab(root_ + "/src", true);
    QByteArray script = Script({"Title=Tool installer", "Text=First line\\nSecond \\\\ line", "Path=:TEMP\\unpacked"});
    QString sfx = root_ + "/setup";
    WriteSfx(sfx, script, cab);
    struct Case {
        const char* label;
        QByteArray input;
        QString where;
    } cases[] = {
        {"typed folder", "typed/here\n\n", work_ + "/typed/here"},
        {"default from the script", "", home_ + "/tmp/unpacked"},
    };
    for (const auto& c : cases) {
        StubRun r = Run(sfx, {"--text"}, c.input);
        EXPECT_EQ(r.exitCode, 0) << c.label << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(FilesBelow(c.where), files) << c.label;
        EXPECT_TRUE(r.out.contains("Tool installer")) << c.label;
        // The Text escapes reach the terminal already turned into a line break and a single
        // backslash.
        EXPECT_TRUE(r.out.contains("First line\nSecond \\ line")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Extract to: [" + home_ + "/tmp/unpacked]")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Unpacking into \"" + c.where + "\"")) << r.out.toStdString();
    }
}

TEST_F(SfxRun, HostileNamesAndLinksNeverLeadOutOfTheDestination) {
    QString outside = root_ + "/outside";
    QDir().mkpath(outside);
    QString absName = root_ + "/abs-target.txt";
    // A symbolic link inside the destination that points outside it: entries under "link\" must
    // not be written through it.
    ASSERT_TRUE(QFile::link(outside, work_ + "/link"));
    // Two entries are harmless. The other five climb, are absolute, name a drive, or pass through
    // the link, and each must be refused.
    std::vector<StoredEntry> entries = {
        {"good.txt", "fine"},   {"..\\evil1.txt", "x"},    {"sub/../../evil2.txt", "x"},    {absName.toUtf8(), "x"},
        {"C:\\evil3.txt", "x"}, {"link\\inside.txt", "x"}, {".\\dot\\ok.txt", "also fine"},
    };
    QString sfx = root_ + "/setup";
    WriteSfx(sfx, QByteArray(), StoredCabinet(entries));
    StubRun r = Run(sfx);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(ReadFile(work_ + "/good.txt"), QByteArray("fine"));
    EXPECT_EQ(ReadFile(work_ + "/dot/ok.txt"), QByteArray("also fine"));
    EXPECT_FALSE(QFile::exists(root_ + "/evil1.txt"));
    EXPECT_FALSE(QFile::exists(root_ + "/evil2.txt"));
    EXPECT_FALSE(QFile::exists(absName));
    EXPECT_TRUE(QDir(outside).isEmpty());
    // Three entries are left: good.txt, the dot folder and the link made by the test.
    EXPECT_EQ(QDir(work_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 3)
        << QDir(work_).entryList().join(",").toStdString();
    EXPECT_TRUE(r.err.contains("2 file(s) extracted successfully")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("5 file(s) skipped")) << r.err.toStdString();
    EXPECT_EQ(r.out.count("Refused"), 5) << r.out.toStdString();
}

TEST_F(SfxRun, DirectoryEntriesBecomeFolders) {
    QDir().mkpath(work_ + "/existing");
    // Attribute 0x10 marks a folder entry and 0x20 a normal file.
    std::vector<StoredEntry> entries = {
        {"docs", "", 0x10},
        {"docs\\a.txt", "a", 0x20},
        {"empty\\inner", "", 0x10},
        {"existing", "", 0x10},  // already there: passed over without a word
    };
    WriteSfx(root_ + "/setup", QByteArray(), StoredCabinet(entries));
    StubRun r = Run(root_ + "/setup");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(work_ + "/docs").isDir());
    EXPECT_TRUE(QFileInfo(work_ + "/empty/inner").isDir());
    EXPECT_EQ(ReadFile(work_ + "/docs/a.txt"), QByteArray("a"));
    EXPECT_TRUE(r.err.contains("3 file(s) extracted successfully\n3 dir(s) created")) << r.err.toStdString();
    // A folder entry that already exists is not mentioned in the output and does not fail the run.
    EXPECT_FALSE(r.out.contains("\"existing\"")) << r.out.toStdString();
}

TEST_F(SfxRun, DamagedAppendedCabinetGivesExtractingError) {
    WriteFile(root_ + "/src/big.bin", RandomBytes(200000, 5));
    WriteFile(root_ + "/src/text.txt", TextBytes(100000, 6));
    QByteArray cab = Gcab(root_ + "/src", true);
    QByteArray flipped = cab;
    // XOR with 0x55 changes one byte 5000 from the end, inside the compressed data of a cabinet of
    // more than 300,000 input bytes.
    flipped[flipped.size() - 5000] = char(flipped[flipped.size() - 5000] ^ 0x55);
    // A cabinet written with version 1.2 instead of the 1.3 that EmptyFilesCabinet writes.
    QByteArray oldVersion = StoredCabinet({{"a.txt", "a"}}, false, 2);
    struct Case {
        const char* label;
        QByteArray cabinet;
    } cases[] = {
        {"cut in its data", cab.left(cab.size() / 2)},
        {"cut in its header", cab.left(20)},
        {"cut in its entries", cab.left(60)},
        {"a damaged block", flipped},
        {"version 1.2", oldVersion},
    };
    for (const auto& c : cases) {
        QString sfx = root_ + "/setup";
        WriteSfx(sfx, Script({"Title=x"}), c.cabinet);
        StubRun r = Run(sfx);
        // Every kind of damage ends with exit code 1 and the same "Extracting error".
        EXPECT_EQ(r.exitCode, 1) << c.label << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Extracting error")) << c.label << r.err.toStdString();
    }
}

// An invalid script or appended data ends with exit code 2 and nothing on stdout or stderr, before
// any file is written. This holds even in --text mode with answers ready. WaitDel with nothing
// started and the unknown :WINDOWS token are rejected like grammar errors.
TEST_F(SfxRun, InvalidFileOrScriptEndsWithoutAWord) {
    QByteArray cab = StoredCabinet({{"a.txt", "a"}});
    QByteArray nineRuns = "MBSF\r\n";
    for (int i = 0; i < 9; ++i) nineRuns += "Run=true\r\n";
    struct Case {
        const char* label;
        QByteArray appended;
    } cases[] = {
        {"empty value", "MBSF\r\nTitle=\r\nEND=" + cab},
        {"ninth run entry", nineRuns + "END=" + cab},
        {"waiting without anything started", "MBSF\r\nWaitDel=x\r\nEND=" + cab},
        {"unknown path token", "MBSF\r\nPath=:WINDOWS\r\nEND=" + cab},
        {"neither script nor cabinet", "PK\x03\x04" + cab},
        {"nothing appended", QByteArray()},
    };
    for (const auto& c : cases) {
        QString sfx = root_ + "/setup";
        WriteSfx(sfx, QByteArray(), c.appended);
        StubRun r = Run(sfx, {"--text"}, "\n\n\n");
        EXPECT_EQ(r.exitCode, 2) << c.label;
        EXPECT_TRUE(r.out.isEmpty()) << c.label << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << c.label << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(work_ + "/a.txt")) << c.label;
    }
}

// Input lines: the destination, then the overwrite box ("y" replaces without asking, "n" asks for
// each file). Per-file answers are o to overwrite, s to skip, a for all and k to skip all. Without
// a terminal, existing files are kept unless the script has Over=1.
TEST_F(SfxRun, ExistingFilesAreReplacedOnlyWhenAllowed) {
    QByteArray cab = StoredCabinet({{"a.txt", "new a"}, {"b.txt", "new b"}});
    struct Case {
        const char* label;
        QStringList script;
        QStringList args;
        QByteArray input;
        QByteArray a, b;
        int skipped;
    } cases[] = {
        {"no terminal keeps them", {}, {}, "", "old a", "old b", 2},
        {"no terminal, Over=1 replaces", {"Over=1"}, {}, "", "new a", "new b", 0},
        {"ticked box replaces without a question", {}, {"--text"}, "\ny\n", "new a", "new b", 0},
        {"overwrite then skip", {}, {"--text"}, "\nn\no\ns\n", "new a", "old b", 1},
        {"overwrite all", {}, {"--text"}, "\nn\na\n", "new a", "new b", 0},
        {"skip all", {}, {"--text"}, "\nn\nk\n", "old a", "old b", 2},
    };
    for (const auto& c : cases) {
        WriteFile(work_ + "/a.txt", "old a");
        WriteFile(work_ + "/b.txt", "old b");
        QString sfx = root_ + "/setup";
        WriteSfx(sfx, c.script.isEmpty() ? QByteArray() : Script(c.script), cab);
        StubRun r = Run(sfx, c.args, c.input);
        EXPECT_EQ(r.exitCode, 0) << c.label << r.err.toStdString();
        EXPECT_EQ(ReadFile(work_ + "/a.txt"), c.a) << c.label;
        EXPECT_EQ(ReadFile(work_ + "/b.txt"), c.b) << c.label;
        // The skipped count appears in the summary exactly when some file was skipped.
        EXPECT_EQ(r.err.contains(QString("%1 file(s) skipped").arg(c.skipped)), c.skipped > 0)
            << c.label << r.err.toStdString();
    }
}

TEST_F(SfxRun, RenameWritesUnderTheNewNameAndCancelsTheRunStep) {
    WriteFile(work_ + "/a.txt", "old a");
    WriteSfx(root_ + "/setup", Script({"Run=touch ran-marker"}), StoredCabinet({{"a.txt", "new a"}}));
    // Answers: destination, overwrite box left empty, y to the run step, r to rename, and the new
    // name. Renaming leaves the old a.txt and cancels the run step.
    StubRun r = Run(root_ + "/setup", {"--text"}, "\n\ny\nr\nrenamed.txt\n");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(ReadFile(work_ + "/a.txt"), QByteArray("old a"));
    EXPECT_EQ(ReadFile(work_ + "/renamed.txt"), QByteArray("new a"));
    EXPECT_FALSE(QFile::exists(work_ + "/ran-marker"));
    EXPECT_TRUE(r.err.contains("1 file(s) extracted successfully")) << r.err.toStdString();
}

TEST_F(SfxRun, OverwriteQuestionNamesBothFiles) {
    WriteFile(work_ + "/a.txt", QByteArray(1234567, 'o'));
    WriteSfx(root_ + "/setup", QByteArray(), StoredCabinet({{"a.txt", "new a"}}));
    // Answers: destination, n so each file is asked about, then s to skip a.txt.
    StubRun r = Run(root_ + "/setup", {"--text"}, "\nn\ns\n");
    // The existing file is named by its full path, and its size is written with thousands
    // separators: 1234567 becomes "1,234,567".
    EXPECT_TRUE(r.out.contains("Overwrite: \"" + work_ + "/a.txt\"\n       1,234,567 byte(s),  "))
        << r.out.toStdString();
    // The cabinet entry is named as stored, with its 5 bytes and the date and time the entry
    // carries.
    EXPECT_TRUE(r.out.contains("with file: \"a.txt\" ?\n       5 byte(s),  2020-06-15  12:30:20"))
        << r.out.toStdString();
}

TEST_F(SfxRun, CommandsRunOnlyWhenTheUserAgreedToThem) {
    QByteArray cab = StoredCabinet({{"a.txt", "new a"}});
    QByteArray script = Script({"Run=touch ran-marker"});
    struct Case {
        const char* label;
        QStringList args;
        QByteArray input;
        bool existing;
        bool ran;
    } cases[] = {
        {"no terminal never runs", {}, "", false, false},
        {"declined", {"--text"}, "\n\nn\n", false, false},
        {"agreed", {"--text"}, "\n\ny\n", false, true},
        {"agreed, then a file skipped", {"--text"}, "\n\ny\ns\n", true, false},
        {"agreed, then a file overwritten", {"--text"}, "\n\ny\no\n", true, true},
    };
    for (const auto& c : cases) {
        QDir(work_).removeRecursively();
        QDir().mkpath(work_);
        if (c.existing) WriteFile(work_ + "/a.txt", "old");
        WriteSfx(root_ + "/setup", script, cab);
        StubRun r = Run(root_ + "/setup", c.args, c.input);
        EXPECT_EQ(r.exitCode, 0) << c.label << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("run  touch ran-marker")) << "the command is always shown: " << c.label;
        // The stub does not wait for the command, so a marker that should appear is polled for. A
        // single check is enough for the others.
        EXPECT_EQ(c.ran ? AppearsSoon(work_ + "/ran-marker") : QFile::exists(work_ + "/ran-marker"), c.ran)
            << c.label << r.out.toStdString();
        // A run step that went well ends without the success message.
        EXPECT_EQ(r.err.contains("extracted successfully"), !c.ran) << c.label << r.err.toStdString();
        if (c.ran) EXPECT_TRUE(r.out.contains("Running  \"touch ran-marker\" ... OK")) << r.out.toStdString();
    }
}

TEST_F(SfxRun, CommandThatCannotStartIsReported) {
    // RunDel names a program that cannot start. The Run entry after it must not be started, and
    // the deletion that RunDel would bring is skipped too.
    WriteSfx(root_ + "/setup", Script({"RunDel=no-such-program-here --x", "Run=touch later"}),
             StoredCabinet({{"a.txt", "a"}}));
    StubRun r = Run(root_ + "/setup", {"--text"}, "\n\ny\n");
    EXPECT_TRUE(r.err.contains("ERROR running \"no-such-program-here --x\"")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(work_ + "/later")) << "later entries are not started";
    EXPECT_TRUE(QFile::exists(work_ + "/a.txt")) << "nothing is deleted after a failed start";
}

// tool.sh writes its marker one folder up, in root_. After it ends ("Waiting..."), the stub
// deletes only what this run created. keep.txt existed before, so it stays even though it was
// replaced. olddir keeps the user's file and loses only inner.txt, and newdir goes whole.
TEST_F(SfxRun, RunDelDeletesOnlyWhatThisRunUnpacked) {
    WriteFile(work_ + "/keep.txt", "the user's");
    WriteFile(work_ + "/olddir/mine.txt", "the user's too");
    QByteArray cab = StoredCabinet({{"new.txt", "n"},
                                    {"olddir\\inner.txt", "i"},
                                    {"newdir\\deeper\\x.txt", "x"},
                                    {"keep.txt", "replaced"},
                                    {"tool.sh", "#!/bin/sh\necho started > ../started-marker\n"}});
    WriteSfx(root_ + "/setup", Script({"RunDel=tool.sh"}), cab);
    // Answers: destination, y to tick the overwrite box so keep.txt is replaced without a
    // question, y to the run step.
    StubRun r = Run(root_ + "/setup", {"--text"}, "\ny\ny\n");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(root_ + "/started-marker")) << "the unpacked program ran";
    EXPECT_TRUE(r.out.contains("Waiting...")) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(work_ + "/new.txt"));
    EXPECT_FALSE(QFile::exists(work_ + "/tool.sh"));
    EXPECT_FALSE(QFile::exists(work_ + "/olddir/inner.txt"));
    EXPECT_FALSE(QFile::exists(work_ + "/newdir"));
    EXPECT_EQ(ReadFile(work_ + "/olddir/mine.txt"), QByteArray("the user's too"));
    EXPECT_TRUE(QFile::exists(work_ + "/keep.txt")) << "a file that was there before is never deleted";
}

TEST_F(SfxRun, ProtectedCabinetNeedsTheRightPassword) {
    QMap<QString, QByteArray> files = MakeSampleTree(root_ + "/src");
    QByteArray cab = Gcab(root_ + "/src", true);
    // A password with characters of the Windows code page: hashed in their Windows-1252 form.
    Protect(cab,
            "Gr\xFC\xDF"
            "e");
    QString sfx = root_ + "/setup";
    WriteSfx(sfx, QByteArray(), cab);
    // The password literals are split before "e" because a C++ hex escape takes every following
    // hex digit, and e is one. The right password is typed in UTF-8 and must match the
    // Windows-1252 bytes that the cabinet was protected with.
    struct Case {
        const char* label;
        QStringList args;
        QByteArray input;
        bool ok;
    } cases[] = {
        {"right password",
         {"--text"},
         "\n\nGr\xC3\xBC\xC3\x9F"
         "e\n",
         true},
        {"wrong password", {"--text"}, "\n\ngruesse\n", false},
        {"cancelled", {"--text"}, "\n\n", false},
        {"no terminal", {}, "", false},
    };
    for (const auto& c : cases) {
        QDir(work_).removeRecursively();
        QDir().mkpath(work_);
        StubRun r = Run(sfx, c.args, c.input);
        // A wrong password, an empty answer at the end of input, or no terminal all end with exit
        // code 1.
        EXPECT_EQ(r.exitCode, c.ok ? 0 : 1) << c.label << r.out.toStdString() << r.err.toStdString();
        if (c.ok)
            EXPECT_EQ(FilesBelow(work_), files) << c.label;
        else
            EXPECT_TRUE(r.err.contains("Extracting error")) << c.label << r.err.toStdString();
    }
}

TEST_F(SfxRun, ProtectedSetAsksThePasswordOnce) {
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 4; ++i) {
        files[QString("p%1.bin").arg(i)] = i % 2 ? RandomBytes(40000, 90 + i) : TextBytes(70000, 90 + i);
        WriteFile(root_ + "/src/" + files.lastKey(), files.last());
    }
    QString setDir = root_ + "/set";
    {
        TSTCabWriter writer;
        writer.SetCompressionType(pellora::cctMsZip);
        writer.CabinetSizeThreshold = 60000;
        writer.SetID = 31;
        writer.Open(setDir + "/data.cab");
        writer.AddFiles(root_ + "/src/*", QString(), false);
        writer.Close(true);
    }
    // With a 60,000-byte threshold the set has at least two cabinets, and every one is protected
    // with the same password.
    QStringList cabs = QDir(setDir).entryList({"*.cab"}, QDir::Files, QDir::Name);
    ASSERT_GE(cabs.size(), 2);
    for (const QString& name : cabs) {
        QByteArray bytes = ReadFile(setDir + "/" + name);
        Protect(bytes, "secret");
        WriteFile(setDir + "/" + name, bytes);
    }
    WriteSfx(setDir + "/setup", QByteArray(), ReadFile(setDir + "/data.cab"));
    StubRun r = Run(setDir + "/setup", {"--text"}, "\n\nsecret\n");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // The password is asked once and reused for the following cabinets of the set.
    EXPECT_EQ(r.out.count("Enter password:"), 1) << r.out.toStdString();
    EXPECT_EQ(FilesBelow(work_), files);
}

TEST_F(SfxRun, LargeEntryCountIsUnpackedWhole) {
    std::vector<StoredEntry> entries;
    // 65,540 entries, more than a 16-bit count (65,535) can hold, in folders of 1000 names each.
    // The last entry, 65539, lands in d65, and every 997th entry has one byte of content.
    const int count = 65540;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.push_back(
            {QString("d%1/f%2").arg(i / 1000).arg(i).toUtf8(), i % 997 == 0 ? QByteArray("x") : QByteArray()});
    WriteSfx(root_ + "/setup", QByteArray(), StoredCabinet(entries, true));
    StubRun r = Run(root_ + "/setup");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString("%1 file(s) extracted successfully").arg(count))) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(work_ + "/d65/f65539"));
}

TEST_F(SfxRun, CorpusCabinetsOfEveryMethodUnpackLikeCabextract) {
    const QStringList names{"cab/cabextract/mixed.cab", "cab/cabextract/dir.cab", "cab/cabextract/case-utf8.cab"};
    PELLORA_REQUIRE_CORPUS(names);
    for (const QString& name : names) {
        QByteArray cab = ReadFile(pellora::test::CorpusPath(name));
        WriteFile(root_ + "/copy.cab", cab);
        WriteSfx(root_ + "/setup", QByteArray(), cab);
        QDir(work_).removeRecursively();
        QDir().mkpath(work_);
        StubRun r = Run(root_ + "/setup");
        EXPECT_EQ(r.exitCode, 0) << name.toStdString() << r.err.toStdString();
        QMap<QString, QByteArray> theirs = Cabextract(root_ + "/copy.cab");
        EXPECT_FALSE(theirs.isEmpty());
        // Each corpus cabinet must give a non-empty result identical to cabextract's.
        EXPECT_EQ(FilesBelow(work_), theirs) << name.toStdString();
    }
}

TEST_F(SfxRun, CorpusSetMadeByMakecabUnpacksFromTheFirstCabinet) {
    QStringList names;
    for (int i = 1; i <= 5; ++i) names << QString("cab/cabextract/split-%1.cab").arg(i);
    PELLORA_REQUIRE_CORPUS(names);
    // The headers name "Split-2.CAB" and so on; the files beside the program are in lower case.
    QString setDir = root_ + "/set";
    // Only the later cabinets need to lie beside the program. split-1.cab is written there as
    // well, so cabextract can read the set, while the stub reads its own appended copy.
    for (int i = 2; i <= 5; ++i)
        WriteFile(setDir + QString("/split-%1.cab").arg(i), ReadFile(pellora::test::CorpusPath(names[i - 1])));
    QByteArray first = ReadFile(pellora::test::CorpusPath(names[0]));
    WriteFile(setDir + "/split-1.cab", first);
    WriteSfx(setDir + "/setup", Script({"Title=Split set"}), first);
    StubRun r = Run(setDir + "/setup");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    QMap<QString, QByteArray> theirs = Cabextract(setDir + "/split-1.cab");
    // The whole set holds six files, all of which must come from the first cabinet onwards.
    EXPECT_EQ(theirs.size(), 6);
    EXPECT_EQ(FilesBelow(work_), theirs);
}

TEST_F(SfxRun, CorpusDirectoryWalkNamesStayInside) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/dirwalk-vulns.cab");
    QByteArray cab = ReadFile(pellora::test::CorpusPath("cab/cabextract/dirwalk-vulns.cab"));
    QString deep = work_ + "/a/b/c";
    QDir().mkpath(deep);
    WriteSfx(root_ + "/setup", QByteArray(), cab);
    // The stub runs three folders deep, so a name that climbs a few levels would still land inside
    // root_ and show up in the listings below.
    StubRun r = RunSfx(root_ + "/setup", deep, {}, {}, home_);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Refused")) << r.out.toStdString();
    // Nothing lands above the folder it was unpacked into.
    QStringList above = QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    above.sort();
    // Hidden and system entries are listed too, so nothing else may have appeared in the root.
    EXPECT_EQ(above, (QStringList{"home", "setup", "work"}));
    EXPECT_EQ(QDir(work_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"a"});
    EXPECT_EQ(QDir(work_ + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"b"});
    EXPECT_EQ(QDir(work_ + "/a/b").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"c"});
    EXPECT_FALSE(QDir("/absolute").exists());
}
