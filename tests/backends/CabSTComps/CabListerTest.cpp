// The cabinet lister against a recording host: rows, cabinet lines, totals and the end state.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CabLister.h"
#include "CabTestSupport.h"
#include "STCabWriter.h"
#include "host/UserInterface.h"

using namespace pellora;
using namespace cabtest;

namespace {

struct Row {
    QString name, dir, ratio, dateText, attr, size;
    double date;
};

class RecordingUi : public UserInterface {
public:
    QStringList boxes;
    int ShowMessageBox(const QString& text, int, int, unsigned) override {
        boxes << text;
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return QString(); }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

class RecordingHost : public ListerHost {
public:
    ArchiveSession session;
    RecordingUi ui;
    QList<Row> rows;
    QStringList contents, log, calls;
    QString caption, totalsSize, totalsRatio;
    bool busy = true, dropAccepted = true;
    int events = 0;

    ArchiveSession& Session() override { return session; }
    UserInterface& Ui() override { return ui; }
    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override {
        rows.push_back({name, dir, ratio, dateText, attr, size, date});
    }
    void AddContentsLine(const QString& line) override { contents << line; }
    void InsertContentsLine(int position, const QString& line) override { contents.insert(position, line); }
    void ClearContents() override { contents.clear(); }
    int ContentsLineCount() const override { return int(contents.size()); }
    void SetCommentText(const QString&) override {}
    void SetColumn(int, const QString&, int) override {}
    void SetCaption(const QString& c) override { caption = c; }
    void SetStatusPanel(int, const QString&) override {}
    void ShowTotals(const QString& s, const QString& r) override {
        totalsSize = s;
        totalsRatio = r;
    }
    void ShowSelectedCount() override { calls << "ShowSelectedCount"; }
    void SetBusy(bool on) override {
        busy = on;
        calls << QString("SetBusy(%1)").arg(on);
    }
    void SetCommandsEnabled(bool on) override { calls << QString("SetCommandsEnabled(%1)").arg(on); }
    void SetDropAccepted(bool accepted) override { dropAccepted = accepted; }
    void ProcessEvents() override { ++events; }
    void AddLastOutputLine(const QString& line) override { log << line; }
    int RowCount() const override { return int(rows.size()); }
    void StandardEnd() override { calls << "StandardEnd"; }
};

}  // namespace

TEST(CabLister, ListsCorpusSetWithDatesAndCabinetLines) {
    PELLORA_REQUIRE_CORPUS();
    RecordingHost host;
    host.session.ArchivePath = CorpusPath("cab/cabextract/split-1.cab");
    TSTCabReader reader;
    ListCab(host, reader);

    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    ASSERT_EQ(host.rows.size(), 6);
    EXPECT_EQ(host.rows[0].name, "small1.bin");
    EXPECT_EQ(host.rows[0].dir, "");
    EXPECT_EQ(host.rows[0].size, "2000");
    EXPECT_EQ(host.rows[0].attr, AttributeLetters(0x20));
    // Each file shows the ratio of its folder (the set is stored); a file that began in the
    // cabinet before has no folder of its own to measure.
    for (const Row& r : host.rows) {
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_TRUE(r.ratio.isEmpty() || r.ratio == "100%") << r.ratio.toStdString();
    }
    EXPECT_EQ(host.rows[0].ratio, "100%");
    // makecab wrote these on 17.07.2018: the list's one date form, with the value to sort by.
    const auto dos = uint32_t(host.rows[0].date);
    ASSERT_NE(dos, 0u);
    EXPECT_EQ(QDate(1980 + int(dos >> 25), int(dos >> 21 & 15), int(dos >> 16 & 31)), QDate(2018, 7, 17));
    EXPECT_EQ(host.rows[0].dateText, DosDateTimeText(dos));
    // The lines of the last cabinet of the set stay.
    EXPECT_EQ(host.contents,
              (QStringList{"Cabinet ID : 5988", "Cabinet Number : 4", "Internal Cabinet Name (next Cabinet file) : "}));
    EXPECT_EQ(NextCabinetName(), "");
    EXPECT_EQ(host.session.TotalSize, 2000 + 8000 + 40000 + 50000 + 128 + 40000);
    EXPECT_EQ(host.session.TotalPacked, 30000);  // the first cabinet's file size
    EXPECT_EQ(host.totalsSize, "140128");
    EXPECT_EQ(host.totalsRatio, TotalRatioText(host.session));
    EXPECT_FALSE(host.dropAccepted);
    EXPECT_EQ(host.calls.first(), "SetBusy(0)");
    EXPECT_EQ(host.calls.last(), "StandardEnd");
    EXPECT_TRUE(host.ui.boxes.isEmpty());
    EXPECT_GE(host.events, 1);
    // The reader's own handlers are given back.
    EXPECT_FALSE(reader.OnCopyFile);
}

TEST(CabLister, FoldersRatiosAndDatesInTheListsForm) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/a.txt", QByteArray(100000, 'a'));
    QByteArray noise;
    quint32 x = 12345;
    for (int i = 0; i < 20000; ++i) noise += char((x = x * 1103515245u + 12345u) >> 24);
    WriteFile(dir.path() + "/b.bin", noise);
    TSTCabWriter writer;
    writer.SetID = 77;
    writer.SetCompressionType(cctMsZip);
    writer.Open(dir.path() + "/x.cab");
    writer.AddFile(dir.path() + "/a.txt", "docs\\sub\\a.txt");
    writer.FlushFolder();
    writer.SetCompressionType(cctNone);
    writer.AddFile(dir.path() + "/b.bin", "b.bin");
    writer.Close(true);

    RecordingHost host;
    host.session.ArchivePath = dir.path() + "/x.cab";
    TSTCabReader reader;
    ListCab(host, reader);
    ASSERT_EQ(host.rows.size(), 2);
    EXPECT_EQ(host.rows[0].name, "a.txt");
    EXPECT_EQ(host.rows[0].dir, "docs/sub/") << "one folder form for every kind";
    EXPECT_EQ(host.rows[1].dir, "");
    // The folders' own ratios: 100,000 equal bytes pack to almost nothing, stored noise is 100%.
    ASSERT_TRUE(host.rows[0].ratio.endsWith('%')) << host.rows[0].ratio.toStdString();
    EXPECT_LT(host.rows[0].ratio.chopped(1).toInt(), 5);
    EXPECT_EQ(host.rows[1].ratio, "100%");
    EXPECT_EQ(CabFolderRatios(host.session.ArchivePath), (std::vector<QString>{host.rows[0].ratio, "100%"}));
    // The file's time as the cabinet keeps it (DOS: even seconds), in the list's one form.
    const QDateTime written = QFileInfo(dir.path() + "/a.txt").lastModified();
    const QTime t = written.time();
    const uint32_t dos = uint32_t(written.date().year() - 1980) << 25 | uint32_t(written.date().month()) << 21 |
                         uint32_t(written.date().day()) << 16 | uint32_t(t.hour()) << 11 | uint32_t(t.minute()) << 5 |
                         uint32_t(t.second() / 2);
    EXPECT_EQ(uint32_t(host.rows[0].date), dos);
    EXPECT_EQ(host.rows[0].dateText, DosDateTimeText(dos));
    EXPECT_EQ(host.contents.first(), "Cabinet ID : 77");
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/docs"));  // nothing extracted
    EXPECT_EQ(CabDateText((44 << 9) | (3 << 5) | 9, (7 << 11) | (5 << 5)),
              DosDateTimeText(uint32_t((44 << 9) | (3 << 5) | 9) << 16 | ((7 << 11) | (5 << 5))));
    EXPECT_EQ(CabDateText(0, 0), "?");
}

TEST(CabLister, FolderRatiosOfDamagedOrForeignFilesStayBounded) {
    QTemporaryDir dir;
    WriteFile(dir.path() + "/not.cab", "no cabinet at all");
    EXPECT_TRUE(CabFolderRatios(dir.path() + "/not.cab").empty());
    EXPECT_TRUE(CabFolderRatios(dir.path() + "/missing.cab").empty());
    // A header that promises many folders and blocks beyond the end of the file.
    QByteArray cab("MSCF", 4);
    cab += QByteArray(22, '\0');
    cab += char(0xFF);
    cab += char(0xFF);  // 65535 folders
    cab += QByteArray(8, '\0');
    for (int i = 0; i < 3; ++i) cab += QByteArray::fromHex("00010000ffff0000");  // data far away, 65535 blocks
    WriteFile(dir.path() + "/hostile.cab", cab);
    EXPECT_LE(CabFolderRatios(dir.path() + "/hostile.cab").size(), 3u);
}

TEST(CabLister, BrokenCabinetIsReportedAndTheListEnds) {
    PELLORA_REQUIRE_CORPUS();
    RecordingHost host;
    host.session.ArchivePath = CorpusPath("cab/libmspack/bad_signature.cab");
    TSTCabReader reader;
    ListCab(host, reader);
    EXPECT_TRUE(host.rows.isEmpty());
    ASSERT_EQ(host.ui.boxes.size(), 1);
    EXPECT_EQ(host.ui.boxes[0], "Cabinet file does not have the correct format [0x0002]");
    EXPECT_EQ(host.calls.last(), "StandardEnd");
    EXPECT_EQ(host.totalsSize, "0");
}
