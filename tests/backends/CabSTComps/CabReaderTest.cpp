// The reader's extraction rules and notifications, on cabinets written by gcab and by us.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CabIntf.h"
#include "CabNames.h"
#include "CabTestSupport.h"
#include "STCabReader.h"
#include "STCabWriter.h"

using namespace pellora;
using namespace cabtest;

namespace {

// Writes a cabinet from name -> content pairs (names stored as given).
QString MakeCab(const QString& dir, const QString& cabName, const QList<QPair<QString, QByteArray>>& files,
                TSTCabCompressionType type = cctMsZip, bool execute = false) {
    // Each source goes into its own folder src<n> under the fixed name "data", so the name stored
    // in the cabinet comes only from the pair's first element and two entries never share a source
    // file.
    TSTCabWriter writer;
    writer.SetCompressionType(type);
    QString cab = dir + "/" + cabName;
    writer.Open(cab);
    int n = 0;
    for (const auto& f : files) {
        QString src = dir + QString("/src%1/").arg(n++) + "data";
        WriteFile(src, f.second);
        writer.AddFile(src, f.first, execute);
    }
    writer.Close(true);
    return cab;
}

// Clearing dest in OnCopyFile makes the reader skip the file, so this collects the names in
// cabinet order without writing anything; the destination passed is empty as well.
QStringList ListOnly(TSTCabReader& reader, const QString& cab) {
    QStringList names;
    reader.OnCopyFile = [&](TSTCabReader*, const QString& name, int32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            QString& dest, bool&) {
        names << name;
        dest.clear();
    };
    reader.ExtractFiles(cab, QString());
    return names;
}

// Read-only here means the owner's write bit is clear; a failing stat counts as not read-only.
bool IsReadOnly(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

}  // namespace

TEST(CabReaderExtract, ReadsWhatGcabWrites) {
    QTemporaryDir dir;
    QMap<QString, QByteArray> files = MakeSampleTree(dir.path() + "/tree");
    // -c creates the cabinet and -z compresses it; gcab runs in the tree folder, so the stored
    // names are the relative keys of files and the extracted tree can be compared with the map
    // directly.
    QStringList args{"-c", "-z", dir.path() + "/g.cab"};
    for (auto it = files.begin(); it != files.end(); ++it) args << it.key();
    ToolResult made = RunTool("gcab", args, dir.path() + "/tree");
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    TSTCabReader reader;
    reader.ExtractFiles(dir.path() + "/g.cab", dir.path() + "/out");
    EXPECT_EQ(FilesBelow(dir.path() + "/out"), files);
}

TEST(CabReaderExtract, OverwritingALongerFileLeavesExactlyTheNewContent) {
    QTemporaryDir dir;
    QString cab = MakeCab(dir.path(), "o.cab", {{"a.txt", "short"}});
    WriteFile(dir.path() + "/out/a.txt", QByteArray(5000, 'x'));
    TSTCabReader reader;
    reader.ExtractFiles(cab, dir.path() + "/out");
    // 5000 bytes of 'x' must become exactly the 5 new bytes, so the old file is truncated and not
    // just written over.
    EXPECT_EQ(ReadFile(dir.path() + "/out/a.txt"), QByteArray("short"));
}

TEST(CabReaderExtract, ReadOnlyDestinationIsKeptWhenAsked) {
    QTemporaryDir dir;
    QString cab = MakeCab(dir.path(), "r.cab", {{"r.txt", "new content"}, {"n.txt", "next"}});
    QString target = dir.path() + "/out/r.txt";
    WriteFile(target, "old");
    ::chmod(QFile::encodeName(target).constData(), 0444);

    TSTCabReader keep;
    // With the option the read-only r.txt is skipped but the run goes on to n.txt; without it (the
    // second reader) the 0444 file is replaced.
    keep.Options = croDontOverwriteReadOnlyFiles;
    keep.ExtractFiles(cab, dir.path() + "/out");
    EXPECT_EQ(ReadFile(target), QByteArray("old"));
    EXPECT_EQ(ReadFile(dir.path() + "/out/n.txt"), QByteArray("next"));

    TSTCabReader replace;
    replace.ExtractFiles(cab, dir.path() + "/out");
    EXPECT_EQ(ReadFile(target), QByteArray("new content"));
}

// Damaged data stops the run inside a file: that file was written under a temporary name, so
// the file of that name from before stays as it was and nothing half written is left.
TEST(CabReaderExtract, DamagedFileLeavesTheOldFileAndNoTemporary) {
    QTemporaryDir dir;
    const QByteArray big = RandomBytes(400000, 7);
    // Stored (cctNone) so the cabinet's bytes are the file's bytes and the damage below reaches
    // big.bin's data directly.
    QString cab = MakeCab(dir.path(), "d.cab", {{"first.txt", "first"}, {"big.bin", big}}, cctNone);
    QByteArray bytes = ReadFile(cab);
    // The last quarter of the stored data is damaged; its block checksum no longer matches.
    for (qsizetype i = bytes.size() - 20000; i < bytes.size() - 19990; ++i) bytes[i] = char(bytes[i] + 1);
    WriteFile(cab, bytes);
    const QString out = dir.path() + "/out";
    WriteFile(out + "/big.bin", "old content");
    TSTCabReader reader;
    EXPECT_THROW(reader.ExtractFiles(cab, out), ESTCabinet);
    EXPECT_EQ(ReadFile(out + "/big.bin"), QByteArray("old content"));
    EXPECT_EQ(ReadFile(out + "/first.txt"), QByteArray("first"));
    // Exactly the two expected names remain: the temporary under which big.bin was being written
    // is gone.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"big.bin", "first.txt"}));
}

TEST(CabReaderExtract, EmptyDestinationsListWithoutWritingOrError) {
    QTemporaryDir dir;
    QString cab = MakeCab(dir.path(), "l.cab", {{"x\\one.txt", "1"}, {"two.txt", "22"}, {"three.bin", "333"}});
    QString before = QDir::currentPath();
    QDir().mkpath(dir.path() + "/cwd");
    // The working directory is switched to an empty folder to show that an empty destination does
    // not write relative to it.
    QDir::setCurrent(dir.path() + "/cwd");
    TSTCabReader reader;
    QStringList names;
    EXPECT_NO_THROW(names = ListOnly(reader, cab));
    QDir::setCurrent(before);
    // Names come back as stored, backslash included, in the order they were added.
    EXPECT_EQ(names, (QStringList{"x\\one.txt", "two.txt", "three.bin"}));
    EXPECT_TRUE(QDir(dir.path() + "/cwd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(CabReaderExtract, DatesAttributesAndRunFlagReachTheFiles) {
    QTemporaryDir dir;
    QString src = dir.path() + "/ro.txt";
    WriteFile(src, "locked");
    // Ten seconds is even, so the two-second DOS time in the cabinet keeps this value exactly and
    // the equality check at the end can hold.
    QDateTime when(QDate(2004, 5, 6), QTime(7, 8, 10), Qt::LocalTime);
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    ::chmod(QFile::encodeName(src).constData(), 0444);
    TSTCabWriter writer;
    writer.SetCompressionType(cctNone);
    writer.Open(dir.path() + "/d.cab");
    writer.AddFile(src, "ro.txt", true);
    writer.Close(true);

    TSTCabReader reader;
    bool exec = false;
    QString closedDest;
    uint16_t attrs = 0;
    reader.OnCloseFile = [&](TSTCabReader*, const QString&, uint16_t, uint16_t, uint16_t a, uint16_t, bool& anExec,
                             const QString& dest, bool&) {
        exec = anExec;
        attrs = a;
        closedDest = dest;
        anExec = false;
    };
    reader.ExtractFiles(dir.path() + "/d.cab", dir.path() + "/out");
    QString out = dir.path() + "/out/ro.txt";
    EXPECT_TRUE(exec);
    EXPECT_EQ(closedDest, out);
    // Bit 0x01 of the cabinet's attribute word is the read-only attribute, taken from the 0444
    // source.
    EXPECT_EQ(attrs & 0x01, 0x01);
    EXPECT_TRUE(IsReadOnly(out));
    EXPECT_EQ(QFileInfo(out).lastModified(), when);
}

TEST(CabReaderExtract, NamesCannotLeaveTheDestination) {
    QTemporaryDir dir;
    QString cab = MakeCab(dir.path(), "evil.cab",
                          {{"..\\..\\escaped.txt", "a"},
                           {"/abs/path.txt", "b"},
                           {"link\\through.txt", "c"},
                           {"ok\\fine.txt", "d"},
                           {"link\\again.txt", "e"},
                           {"flink.txt", "f"}});
    // The destination sits two levels down so that the checks on box and on the temporary folder
    // can see anything written beside it or above it.
    QString dest = dir.path() + "/box/dest";
    QDir().mkpath(dest);
    QDir().mkpath(dir.path() + "/outside");
    // dest/link is a symbolic link to a folder outside, and dest/flink.txt a link to a file there,
    // both made before extraction.
    QFile::link(dir.path() + "/outside", dest + "/link");
    QFile::link(dir.path() + "/outside/target.txt", dest + "/flink.txt");
    TSTCabReader reader;
    reader.ExtractFiles(cab, dest);
    // The leading "..\..\" is dropped and the leading "/" of the absolute name is removed, so both
    // land inside dest.
    EXPECT_EQ(ReadFile(dest + "/escaped.txt"), QByteArray("a"));
    EXPECT_EQ(ReadFile(dest + "/abs/path.txt"), QByteArray("b"));
    EXPECT_EQ(ReadFile(dest + "/ok/fine.txt"), QByteArray("d"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/outside/through.txt"));
    // again.txt comes after ok\fine.txt, so the check of the linked folder is repeated for each
    // file and not decided once.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/outside/again.txt"));   // the folder is not trusted later
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/outside/target.txt"));  // a link in the file's place
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/escaped.txt"));
    EXPECT_EQ(QDir(dir.path() + "/box").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"dest"});
}

TEST(CabReaderSet, MissingNextCabinetEndsTheListAfterTheCurrentOne) {
    QTemporaryDir dir;
    QStringList all;
    TSTCabWriter writer;
    writer.SetCompressionType(cctNone);
    // Four stored files of 20000 bytes with a 30000-byte limit split the set; the writer names the
    // next cabinet by appending its number, as the set1.cab assertion shows.
    writer.CabinetSizeThreshold = 30000;
    writer.Open(dir.path() + "/set.cab");
    for (int i = 0; i < 4; ++i) {
        QString src = dir.path() + QString("/f%1.bin").arg(i);
        WriteFile(src, RandomBytes(20000, i));
        writer.AddFile(src, QFileInfo(src).fileName());
    }
    writer.Close(true);
    ASSERT_TRUE(QFileInfo::exists(dir.path() + "/set1.cab"));
    QFile::remove(dir.path() + "/set1.cab");

    TSTCabReader reader;
    QStringList infos;
    reader.OnCabinetInfo = [&](TSTCabReader*, const QString& next, const QString&, const QString&, uint16_t,
                               uint16_t no, bool&) { infos << QString("%1:%2").arg(no).arg(next); };
    QStringList names;
    EXPECT_NO_THROW(names = ListOnly(reader, dir.path() + "/set.cab"));
    // Only the first cabinet reports itself; with set1.cab missing the listing ends after it,
    // naming f1.bin, which begins in set.cab, and no later file.
    EXPECT_EQ(infos, QStringList{"0:set1.cab"});
    EXPECT_EQ(names, (QStringList{"f0.bin", "f1.bin"}));

    // Extracting the continued file needs the missing cabinet: the handler is asked, with the
    // library's error on the second try, and cancelling fails the run.
    TSTCabReader extractor;
    QList<int> errors;
    // The first call comes with FDIERROR_NONE and is left alone so the reader looks for the file;
    // the second comes with FDIERROR_CABINET_NOT_FOUND and sets abort, which surfaces as
    // FDIERROR_USER_ABORT.
    extractor.OnNextCabinet = [&](TSTCabReader*, const QString& name, const QString& disk, QString& path,
                                  TFDIERROR error, bool& abort) {
        EXPECT_EQ(name, "set1.cab");
        EXPECT_EQ(disk, "Disk2");
        // The path offered is the folder of the first cabinet, with a trailing slash.
        EXPECT_EQ(path, dir.path() + "/");
        errors << error;
        abort = error != FDIERROR_NONE;
    };
    try {
        extractor.ExtractFiles(dir.path() + "/set.cab", dir.path() + "/out");
        FAIL() << "no exception";
    } catch (const ESTCabinet& e) {
        EXPECT_EQ(e.ErrorCode(), FDIERROR_USER_ABORT);
        EXPECT_EQ(e.Message(), "FDI aborted [0x000B]");
    }
    EXPECT_EQ(errors, (QList<int>{FDIERROR_NONE, FDIERROR_CABINET_NOT_FOUND}));
}

TEST(CabReaderSet, HandlerCanPointToAnotherFolder) {
    QTemporaryDir dir;
    TSTCabWriter writer;
    writer.SetCompressionType(cctMsZip);
    writer.CabinetSizeThreshold = 30000;
    // The template makes the writer put each cabinet in its own folder, disk1, disk2 and so on, so
    // the next cabinet is never beside the first one.
    writer.CabinetPathTemplate = dir.path() + "/disk*";
    writer.Open(dir.path() + "/disk1/moved.cab");
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 3; ++i) {
        QString name = QString("g%1.bin").arg(i);
        files[name] = RandomBytes(25000, 40 + i);
        WriteFile(dir.path() + "/src/" + name, files[name]);
        writer.AddFile(dir.path() + "/src/" + name, name);
    }
    writer.Close(true);
    ASSERT_TRUE(QFileInfo::exists(dir.path() + "/disk2/moved1.cab"));

    TSTCabReader reader;
    QStringList asked;
    reader.OnNextCabinet = [&](TSTCabReader*, const QString& name, const QString& disk, QString& path, TFDIERROR,
                               bool&) {
        asked << name;
        path = dir.path() + "/" + disk.toLower();  // "Disk2" -> the folder disk2
    };
    reader.ExtractFiles(dir.path() + "/disk1/moved.cab", dir.path() + "/out");
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(FilesBelow(dir.path() + "/out"), files);
}

TEST(CabReaderAbort, AbortFromCopyFileStopsWithLibraryText) {
    QTemporaryDir dir;
    QString cab = MakeCab(dir.path(), "a.cab", {{"a.txt", "a"}, {"b.txt", "b"}});
    TSTCabReader reader;
    int calls = 0;
    reader.OnCopyFile = [&](TSTCabReader*, const QString&, int32_t, uint16_t, uint16_t, uint16_t, uint16_t, QString&,
                            bool& abort) {
        ++calls;
        abort = true;
    };
    EXPECT_THROW(reader.ExtractFiles(cab, dir.path() + "/out"), ESTCabinet);
    // Abort from the first OnCopyFile ends the run at once: the handler runs only once and a.txt
    // is never created.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/out/a.txt"));
}

TEST(CabReaderErrors, MissingCabinetAndNonCabinet) {
    QTemporaryDir dir;
    TSTCabReader reader;
    try {
        reader.ExtractFiles(dir.path() + "/none.cab", dir.path() + "/out");
        FAIL();
    } catch (const ESTCabinet& e) {
        EXPECT_EQ(e.ErrorCode(), FDIERROR_CABINET_NOT_FOUND);
        // A missing file gives the library's text and code followed by the system's errno text
        // (ENOENT, 2), joined by ".\r\n".
        EXPECT_EQ(e.Message(), "Cabinet not found [0x0001].\r\nNo such file or directory [0x0002].");
    }
    WriteFile(dir.path() + "/text.cab", "this is not a cabinet at all, just some words");
    try {
        reader.ExtractFiles(dir.path() + "/text.cab", dir.path() + "/out");
        FAIL();
    } catch (const ESTCabinet& e) {
        EXPECT_EQ(e.ErrorCode(), FDIERROR_NOT_A_CABINET);
        EXPECT_EQ(e.Message(), "Cabinet file does not have the correct format [0x0002]");
    }
}

// One error record and the text expected from it: code and flag fill the record, system is the
// errno, and compression picks the writer's (FCI) or the reader's (FDI) texts.
struct MessageCase {
    int code;
    bool flag;
    int system;
    bool compression;
    const char* expected;
};

TEST(CabErrorMessages, BuiltFromTheErrorRecord) {
    // Traced: {8, true, 28, false} is the reader's code 8 "Failure writing to target file" plus
    // errno 28; with flag false only "FCI error" or "FDI error" is given, even with errno 13;
    // codes past a table (FCI 9 and 12, FDI 12) give the generic text with the code.
    const MessageCase cases[] = {
        {5, false, 0, true, "FCI error"},
        {5, false, 0, false, "FDI error"},
        {0, true, 0, true, "No error [0x0000]"},
        {4, true, 0, true, "Could not create a temporary file [0x0004]"},
        {8, true, 0, true, "Failure compressing data [0x0008]"},
        {9, true, 0, true, "FCI error [0x0009]"},
        {12, true, 0, true, "FCI error [0x000C]"},
        {6, true, 0, false, "Unknown compression type in a cabinet folder [0x0006]"},
        {9, true, 0, false, "Cabinets in a set do not have the same RESERVE sizes [0x0009]"},
        {10, true, 0, false, "Cabinet returned on fdintNEXT_CABINET is incorrect [0x000A]"},
        {12, true, 0, false, "FDI error [0x000C]"},
        {8, true, 28, false, "Failure writing to target file [0x0008].\r\nNo space left on device [0x001C]."},
        {6, false, 13, true, "FCI error"},
    };
    for (const MessageCase& c : cases) {
        // ERF is built as code, system error, flag, in that order.
        ERF erf{c.code, c.system, c.flag ? 1 : 0};
        ESTCabinet e(erf, c.compression, c.system);
        EXPECT_EQ(e.Message(), QString(c.expected)) << c.code;
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.IsCompressionError(), c.compression);
    }
}

TEST(CabNames, DecodingAndSafePaths) {
    EXPECT_EQ(DecodeCabName("plain.txt"), "plain.txt");
    EXPECT_EQ(DecodeCabName("\xc3\xa4.txt"), QString::fromUtf8("\xc3\xa4.txt"));
    // Bytes that are not valid UTF-8 are decoded as Windows-1252: 0xE4 becomes "ä" and 0x80
    // becomes "€".
    EXPECT_EQ(DecodeCabName("\xe4\x80.txt"), QString::fromUtf8("\xc3\xa4\xe2\x82\xac.txt"));  // 1252
    EXPECT_EQ(SafeRelativePath("a\\b\\c.txt"), "a/b/c.txt");
    // Backslashes become slashes, leading separators go, and each ".." is dropped rather than
    // resolved, so "server" survives; a name of only ".." parts becomes empty.
    EXPECT_EQ(SafeRelativePath("\\\\server\\..\\..\\x"), "server/x");
    EXPECT_EQ(SafeRelativePath("../.."), "");
}

TEST(CabLibraryLoader, MissingLibraryRaisesTheSystemErrorAndLoadsLaterFromTheRightFolder) {
    PELLORA_REQUIRE_CORPUS("cab/patool/t.cab");
    // Unloading first makes the next extraction load the library again from the folder set here.
    UnloadCabinetLibrary();
    QTemporaryDir empty;
    SetCabinetLibraryFolder(empty.path());
    EXPECT_EQ(CabinetLibraryPath(), empty.path() + "/libplr_cabinet.so");
    TSTCabReader reader;
    try {
        reader.ExtractFiles(CorpusPath("cab/patool/t.cab"), empty.path() + "/out");
        FAIL() << "no exception";
    } catch (const ECabSystemError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_TRUE(e.Message().contains("libplr_cabinet.so")) << e.Message().toStdString();
    }
    // Back to the default: <program folder>/../lib/pellora, where the build puts the library.
    SetCabinetLibraryFolder(QString());
    EXPECT_TRUE(QFileInfo::exists(CabinetLibraryPath())) << CabinetLibraryPath().toStdString();
    reader.ExtractFiles(CorpusPath("cab/patool/t.cab"), empty.path() + "/out");
    EXPECT_EQ(ReadFile(empty.path() + "/out/t/t.txt").size(), 2);
}
