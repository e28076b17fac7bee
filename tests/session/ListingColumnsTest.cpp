// Every column of every row, compared with the listing of the kind's own tool: the archives
// are made in the test by those tools from one tree (a folder, a compressed text, a binary, a
// read-only file, an empty file, two dates), opened in the real window, and each row's name,
// folder, size, date, attributes and ratio must say what the tool says of that entry.
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include "support/Corpus.h"
#include "support/QtApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

#include "host/ArchiveSession.h"
#include "session/EntryListModel.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

// What a tool says of one file entry. A date the tool shows only to the minute has no
// seconds; one it shows without a year has no year.
struct ToolEntry {
    qint64 size = -1;
    int year = 0, month = 0, day = 0, hour = -1, minute = -1;  // 0 / -1: not shown by the tool
    std::optional<int> second;
    std::optional<QString> attributes;  // the text the list's attribute column must show
    std::optional<bool> readOnly;       // whether the attribute letters must hold "R"
    std::optional<int> ratio;           // the percentage the Ratio column must show
};
using ToolListing = QMap<QString, ToolEntry>;  // by path, "/" separated

QString RunTool(const QString& program, const QStringList& args, const QString& cwd = QString()) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(program, args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int MonthOf(const QString& name) {
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return int(months.indexOf(name)) + 1;
}

// The 7-Zip attribute letters as its list shows them: five places D, R, H, S, A.
QString SevenZipAttributeColumn(const QString& letters) {
    QString column = ".....";
    const QString order = "DRHSA";
    for (int i = 0; i < 5; ++i)
        if (letters.contains(order[i])) column[i] = order[i];
    return column;
}

// The list's four attribute places (read-only, hidden, directory, archive) of a file the
// tool shows with a Unix mode: no owner write is read-only, a leading dot hidden.
QString UnixModeAttributes(const QString& mode, const QString& name) {
    QString text = "---a";
    if (mode.size() > 2 && mode[2] != 'w') text[0] = 'r';
    if (name.section('/', -1).startsWith('.')) text[1] = 'h';
    return text;
}

// "unzip -Z -T -l": mode, version, system, size, text/binary (upper case: encrypted), packed
// size, method, yyyymmdd.hhmmss, name.
ToolListing ZipInfo(const QString& archive) {
    ToolListing out;
    static const QRegularExpression row(
        R"(^[-dlrwxs]{10}\s+\S+\s+\S+\s+(\d+)\s+([tbTB])\S\s+(\d+)\s+\S+\s+(\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)(\d\d)\s(.+)$)");
    for (const QString& line : RunTool("unzip", {"-Z", "-T", "-l", archive}).split('\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch() || m.captured(10).endsWith('/')) continue;
        ToolEntry e;
        e.size = m.captured(1).toLongLong();
        e.year = m.captured(4).toInt();
        e.month = m.captured(5).toInt();
        e.day = m.captured(6).toInt();
        e.hour = m.captured(7).toInt();
        e.minute = m.captured(8).toInt();
        e.second = m.captured(9).toInt();
        e.attributes = m.captured(2).at(0).isUpper() ? QStringLiteral("Yes") : QString();
        const qint64 packed = m.captured(3).toLongLong();
        e.ratio = e.size > 0 ? int(std::llround(double(packed) / double(e.size) * 100.0)) : 0;
        out[m.captured(10)] = e;
    }
    return out;
}

// "7za l -slt": one block of "Key = value" lines per entry after the "----------" line.
ToolListing SevenZipTechnical(const QString& archive) {
    ToolListing out;
    const QString text = RunTool("7za", {"l", "-slt", archive});
    QMap<QString, QString> blockOf;
    QMap<QString, qint64> blockSize, blockPacked;
    const qsizetype start = text.indexOf("\n----------\n");
    for (const QString& block : text.mid(start + 12).split("\n\n", Qt::SkipEmptyParts)) {
        QMap<QString, QString> f;
        for (const QString& line : block.split('\n')) {
            const qsizetype eq = line.indexOf(" = ");
            if (eq > 0)
                f[line.left(eq)] = line.mid(eq + 3);
            else if (line.endsWith(" ="))
                f[line.chopped(2)] = QString();
        }
        if (!f.contains("Path") || f.value("Attributes").startsWith('D')) continue;
        ToolEntry e;
        e.size = f["Size"].toLongLong();
        const QDateTime when = QDateTime::fromString(f["Modified"].left(19), "yyyy-MM-dd HH:mm:ss");
        e.year = when.date().year();
        e.month = when.date().month();
        e.day = when.date().day();
        e.hour = when.time().hour();
        e.minute = when.time().minute();
        e.second = when.time().second();
        e.attributes = SevenZipAttributeColumn(f["Attributes"].section(' ', 0, 0));
        out[f["Path"]] = e;
        if (!f["Block"].isEmpty()) {
            blockOf[f["Path"]] = f["Block"];
            blockSize[f["Block"]] += e.size;
            blockPacked[f["Block"]] += f["Packed Size"].toLongLong();
        }
    }
    // A solid block gives its packed size once, for all its files: each shows the block's ratio.
    for (auto it = blockOf.cbegin(); it != blockOf.cend(); ++it)
        if (blockSize[it.value()] > 0)
            out[it.key()].ratio =
                int(std::llround(double(blockPacked[it.value()]) / double(blockSize[it.value()]) * 100.0));
    return out;
}

// "bsdtar -tv": mode, links, owner, group, size, "Mon dd hh:mm" (recent) or "Mon dd  yyyy",
// name. `dosLetters`: the kind shows attribute letters, of which the mode tells read-only.
ToolListing BsdtarVerbose(const QString& archive, bool dosLetters = false) {
    ToolListing out;
    static const QRegularExpression row(
        R"(^([-dlrwxs]{10})\s+\d+\s+\S+\s+\S+\s+(\d+)\s+(\w{3})\s+(\d+)\s+(?:(\d\d):(\d\d)|(\d{4}))\s(.+)$)");
    for (const QString& line : RunTool("bsdtar", {"-tvf", archive}).split('\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch() || m.captured(1).startsWith('d')) continue;
        ToolEntry e;
        e.size = m.captured(2).toLongLong();
        e.month = MonthOf(m.captured(3));
        e.day = m.captured(4).toInt();
        if (m.captured(7).isEmpty()) {
            e.hour = m.captured(5).toInt();
            e.minute = m.captured(6).toInt();
        } else {
            e.year = m.captured(7).toInt();
        }
        QString name = m.captured(8);
        if (name.startsWith("./")) name = name.mid(2);
        if (dosLetters)
            e.readOnly = m.captured(1)[2] != 'w';
        else
            e.attributes = UnixModeAttributes(m.captured(1), name);
        out[name] = e;
    }
    return out;
}

// "lhasa v": permissions (or "[generic]"), packed, size, ratio, method, crc, "Mon dd hh:mm", name.
ToolListing LhasaVerbose(const QString& archive) {
    ToolListing out;
    static const QRegularExpression row(
        R"(^(\S+)\s+(?:\d+/\d+\s+)?(\d+)\s+(\d+)\s+(\S+)%\s+-\w+-\s+\w+\s+(\w{3})\s+(\d+)\s+(\d\d):(\d\d)\s(.+)$)");
    for (const QString& line : RunTool("lhasa", {"v", archive}).split('\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch()) continue;
        ToolEntry e;
        e.size = m.captured(3).toLongLong();
        // The list says 0% for an empty file, where tools differ (100.0%, "******").
        if (e.size > 0) e.ratio = int(m.captured(4).toDouble());
        e.month = MonthOf(m.captured(5));
        e.day = m.captured(6).toInt();
        e.hour = m.captured(7).toInt();
        e.minute = m.captured(8).toInt();
        out[m.captured(9)] = e;
    }
    return out;
}

// "arj v": "001) name", then host, original, compressed, ratio (0.075), "yy-mm-dd hh:mm:ss",
// permissions.
ToolListing ArjVerbose(const QString& archive) {
    ToolListing out;
    static const QRegularExpression head(R"(^\d{3}\) (.+)$)");
    static const QRegularExpression row(
        R"(^\s*\d+\s+\S+\s+(\d+)\s+(\d+)\s+(\d\.\d+)\s+(\d\d)-(\d\d)-(\d\d)\s+(\d\d):(\d\d):(\d\d)\s+(\S+))");
    QString name;
    for (const QString& line : RunTool("arj", {"v", archive}).split('\n')) {
        const auto h = head.match(line);
        if (h.hasMatch()) {
            name = h.captured(1);
            continue;
        }
        const auto m = row.match(line);
        if (!m.hasMatch() || name.isEmpty()) continue;
        ToolEntry e;
        e.size = m.captured(1).toLongLong();
        e.ratio = int(std::lround(m.captured(3).toDouble() * 1000)) / 10;  // tenths, cut to whole
        const int yy = m.captured(4).toInt();
        e.year = yy < 80 ? 2000 + yy : 1900 + yy;
        e.month = m.captured(5).toInt();
        e.day = m.captured(6).toInt();
        e.hour = m.captured(7).toInt();
        e.minute = m.captured(8).toInt();
        e.second = m.captured(9).toInt();
        if (m.captured(10).size() == 10) e.attributes = UnixModeAttributes(m.captured(10), name);
        out[name] = e;
        name.clear();
    }
    return out;
}

// "cabextract -l": size | dd.mm.yyyy hh:mm:ss | name; the attributes from "gcab -l -v".
ToolListing CabextractList(const QString& archive) {
    ToolListing out;
    static const QRegularExpression row(R"(^\s*(\d+) \| (\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d) \| (.+)$)");
    for (const QString& line : RunTool("cabextract", {"-l", archive}).split('\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch()) continue;
        ToolEntry e;
        e.size = m.captured(1).toLongLong();
        e.day = m.captured(2).toInt();
        e.month = m.captured(3).toInt();
        e.year = m.captured(4).toInt();
        e.hour = m.captured(5).toInt();
        e.minute = m.captured(6).toInt();
        e.second = m.captured(7).toInt();
        out[m.captured(8)] = e;
    }
    static const QRegularExpression attr(R"(^(.+) \d+ \S+ \S+ 0x([0-9a-fA-F]+)$)");
    for (const QString& line : RunTool("gcab", {"-l", "-v", archive}).split('\n')) {
        const auto m = attr.match(line);
        if (!m.hasMatch()) continue;
        const QString name = QString(m.captured(1)).replace('\\', '/');
        if (out.contains(name))
            out[name].attributes = AttributeLetters(std::uint8_t(m.captured(2).toUInt(nullptr, 16)));
    }
    return out;
}

class ListingColumnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
        // Recent dates, so that every tool shows them at least to the minute.
        const QDate today = QDate::currentDate();
        MakeFile("docs/readme.txt", QByteArray("readme text ").repeated(30),
                 QDateTime(today.addDays(-20), QTime(9, 41, 22)));
        QByteArray noise;
        for (int i = 0; i < 5000; ++i) noise += char((i * 7919 + i / 7) >> 2);
        MakeFile("docs/img/pic.bin", noise, QDateTime(today.addDays(-40), QTime(17, 5, 48)));
        MakeFile("ro.txt", "read only file", QDateTime(today.addDays(-40), QTime(17, 5, 48)));
        MakeFile("empty.txt", "", QDateTime(today.addDays(-33), QTime(23, 59, 58)));
        QFile::setPermissions(Src("ro.txt"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QString Src(const QString& rel) const { return dir.filePath("src/" + rel); }
    void MakeFile(const QString& rel, const QByteArray& bytes, const QDateTime& when) {
        QDir().mkpath(QFileInfo(Src(rel)).absolutePath());
        QFile f(Src(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        RunTool("touch", {"-d", when.toString("yyyy-MM-dd HH:mm:ss"), Src(rel)});
    }

    // Opens the archive in the window and compares every row with the tool's listing.
    void ExpectRowsAsTheToolLists(const QString& archive, const ToolListing& tool, int files = 4) {
        SCOPED_TRACE(archive.toStdString());
        ASSERT_EQ(tool.size(), files) << "the tool's listing was read: "
                                      << QStringList(tool.keys()).join(',').toStdString();
        Tlumbra w(*store, {});
        w.show();
        w.Controller().HistoryClick(archive);
        const EntryListModel& m = w.Controller().Model();
        QStringList shown;
        for (int r = 0; r < m.Count(); ++r) {
            const TTreeData row = m.Row(r);
            const QString path = row.EntryDir + row.EntryName;
            shown << path;
            SCOPED_TRACE(path.toStdString());
            ASSERT_TRUE(tool.contains(path)) << "a row the tool does not list";
            const ToolEntry& e = tool[path];
            EXPECT_EQ(row.SizeText, QString::number(e.size));
            const auto dos = quint32(row.DateValue);
            EXPECT_EQ(row.DateText, DosDateTimeText(dos)) << "the date text says the date the row sorts by";
            if (e.year) EXPECT_EQ(1980 + int(dos >> 25), e.year);
            EXPECT_EQ(int(dos >> 21 & 15), e.month);
            EXPECT_EQ(int(dos >> 16 & 31), e.day);
            if (e.hour >= 0) EXPECT_EQ(int(dos >> 11 & 31), e.hour);
            if (e.minute >= 0) EXPECT_EQ(int(dos >> 5 & 63), e.minute);
            if (e.second) EXPECT_EQ(int(dos & 31) * 2, *e.second);
            if (e.attributes) EXPECT_EQ(row.AttrText, *e.attributes);
            if (e.readOnly) EXPECT_EQ(row.AttrText.contains('R'), *e.readOnly) << row.AttrText.toStdString();
            if (e.ratio) EXPECT_EQ(row.RatioText.trimmed(), QString::number(*e.ratio) + "%");
        }
        shown.sort();
        QStringList listed = tool.keys();
        listed.sort();
        EXPECT_EQ(shown, listed) << "every file the tool lists is a row, and no other";
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

const QStringList kFiles{"docs/readme.txt", "docs/img/pic.bin", "ro.txt", "empty.txt"};

}  // namespace

TEST_F(ListingColumnsTest, ZipRowsMatchUnzip) {
    RunTool("zip", QStringList{"-q", "-r", dir.filePath("k.zip"), "docs", "ro.txt", "empty.txt"}, dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.zip"), ZipInfo(dir.filePath("k.zip")));
}

TEST_F(ListingColumnsTest, SevenZipRowsMatch7za) {
    RunTool("7za", QStringList{"a", "-bd", "-y", dir.filePath("k.7z"), "docs", "ro.txt", "empty.txt"},
            dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.7z"), SevenZipTechnical(dir.filePath("k.7z")));
}

TEST_F(ListingColumnsTest, TarRowsMatchBsdtar) {
    RunTool("bsdtar", QStringList{"-cf", dir.filePath("k.tar"), "docs", "./ro.txt", "empty.txt"}, dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.tar"), BsdtarVerbose(dir.filePath("k.tar")));
    // A compressed TAR lists as the TAR it holds.
    RunTool("bsdtar", QStringList{"-czf", dir.filePath("k.tar.gz"), "docs", "ro.txt", "empty.txt"},
            dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.tar.gz"), BsdtarVerbose(dir.filePath("k.tar.gz")));
}

TEST_F(ListingColumnsTest, LhaRowsMatchLhasa) {
    RunTool("lha", QStringList{"a", dir.filePath("k.lzh")} + kFiles, dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.lzh"), LhasaVerbose(dir.filePath("k.lzh")));
}

TEST_F(ListingColumnsTest, ArjRowsMatchArj) {
    RunTool("arj", QStringList{"a", "-y", dir.filePath("k.arj")} + kFiles, dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.arj"), ArjVerbose(dir.filePath("k.arj")));
}

TEST_F(ListingColumnsTest, CabinetRowsMatchCabextract) {
    RunTool("gcab", QStringList{"-c", "-z", dir.filePath("k.cab")} + kFiles, dir.filePath("src"));
    ExpectRowsAsTheToolLists(dir.filePath("k.cab"), CabextractList(dir.filePath("k.cab")));
}

// RAR archives of other programs (no tool here makes them): what bsdtar reads of them.
TEST_F(ListingColumnsTest, CorpusRarRowsMatchBsdtar) {
    const struct {
        const char* file;
        int files;
    } cases[] = {
        {"rar/libarchive/rar5_multiple_files.rar", 4},
        {"rar/sharpcompress/Rar.rar", 3},
        {"rar/libarchive/rar5_fileattr.rar", 4},
    };
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(cases, [](const auto& c) { return c.file; }));
    for (const auto& c : cases) {
        const QString archive = pellora::test::CorpusPath(c.file);
        ExpectRowsAsTheToolLists(archive, BsdtarVerbose(archive, true), c.files);
    }
}

// A GZIP file is one row: the name, size and time "gzip -l -v" gives of its member.
TEST_F(ListingColumnsTest, GzipRowMatchesGzip) {
    RunTool("gzip", {"-k", "-N", Src("docs/readme.txt")});
    const QString archive = Src("docs/readme.txt.gz");
    // method crc "Mon dd hh:mm" compressed uncompressed ratio name
    static const QRegularExpression row(
        R"(^\w+\s+[0-9a-f]+\s+(\w{3})\s+(\d+)\s+(\d\d):(\d\d)\s+(\d+)\s+(\d+)\s+\S+%\s+(.+)$)");
    ToolListing tool;
    for (const QString& line : RunTool("gzip", {"-l", "-v", archive}).split('\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch()) continue;
        ToolEntry e;
        e.month = MonthOf(m.captured(1));
        e.day = m.captured(2).toInt();
        e.hour = m.captured(3).toInt();
        e.minute = m.captured(4).toInt();
        e.size = m.captured(6).toLongLong();
        e.ratio = int(std::llround(m.captured(5).toDouble() / double(e.size) * 100.0));
        e.attributes = QString();
        tool[QFileInfo(m.captured(7)).fileName()] = e;
    }
    ASSERT_EQ(tool.size(), 1);
    Tlumbra w(*store, {});
    w.show();
    w.Controller().HistoryClick(archive);
    const EntryListModel& m = w.Controller().Model();
    ASSERT_EQ(m.Count(), 1);
    const TTreeData r = m.Row(0);
    ASSERT_TRUE(tool.contains(r.EntryDir + r.EntryName)) << (r.EntryDir + r.EntryName).toStdString();
    const ToolEntry& e = tool.first();
    EXPECT_EQ(r.SizeText, QString::number(e.size));
    const auto dos = quint32(r.DateValue);
    EXPECT_EQ(r.DateText, DosDateTimeText(dos));
    EXPECT_EQ(int(dos >> 21 & 15), e.month);
    EXPECT_EQ(int(dos >> 16 & 31), e.day);
    EXPECT_EQ(int(dos >> 11 & 31), e.hour);
    EXPECT_EQ(int(dos >> 5 & 63), e.minute);
    EXPECT_EQ(r.RatioText, QString::number(*e.ratio) + "%");
}
