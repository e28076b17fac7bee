// The cabinet lister against a recording host: rows, cabinet lines, totals and the end state.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>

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
    std::vector<int> kinds;
    std::vector<unsigned> buttons;
    QList<int> answers;        // per box, from the front; 0 (the first button) when it runs out
    QStringList openAnswers;   // per Open dialog; "" (Cancel) when it runs out
    QStringList openFolders;   // the folder each Open dialog started in
    std::function<void()> onBox;  // what the user does while a box is open
    int ShowMessageBox(const QString& text, int kind, int, unsigned button) override {
        boxes << text;
        kinds.push_back(kind);
        buttons.push_back(button);
        if (onBox) onBox();
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    QString AskOpenArchive(const QString& folder, int&) override {
        openFolders << folder;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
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

namespace {

// The five cabinets of the corpus set, copied into `folder`, without the numbers in `missing`.
void CopySet(const QString& folder, std::initializer_list<int> missing) {
    for (int n = 1; n <= 5; ++n) {
        if (std::find(missing.begin(), missing.end(), n) != missing.end()) continue;
        ASSERT_TRUE(QFile::copy(CorpusPath(QString("cab/cabextract/split-%1.cab").arg(n)),
                                folder + QString("/split-%1.cab").arg(n)));
    }
}

// Lists split-1.cab of `folder` with the window's next-cabinet handler attached.
void ListWithHandler(RecordingHost& host, const QString& folder, bool unattended) {
    host.session.ArchivePath = folder + "/split-1.cab";
    TSTCabReader reader;
    reader.OnNextCabinet = [&host, unattended](TSTCabReader*, const QString& name, const QString&, QString& path,
                                               TFDIERROR, bool& abort) {
        cabreaderNextCabinet(host.ui, unattended, name, path, abort);
    };
    ListCab(host, reader);
}

QString Question(const QString& file) {
    return "Next Volume file not found: " + file + "\r\nPlease change Disk";
}

}  // namespace

// A set whose third cabinet is missing: the question names the file the set asks for, and
// Cancel stops the listing quietly with what was read.
TEST(CabLister, MissingNextCabinetAsksAndCancelStopsCleanly) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QTemporaryDir dir;
    CopySet(dir.path(), {3});
    RecordingHost host;
    host.ui.answers = {1};  // Cancel
    ListWithHandler(host, dir.path(), false);
    ASSERT_EQ(host.ui.boxes.size(), 1) << host.ui.boxes.join("|").toStdString();
    EXPECT_EQ(host.ui.boxes[0], Question(dir.path() + "/Split-3.CAB"));
    EXPECT_EQ(host.ui.kinds[0], mkWarning);
    EXPECT_EQ(host.ui.buttons[0], unsigned(mbOKCancel));
    EXPECT_TRUE(host.ui.openFolders.isEmpty());
    EXPECT_FALSE(host.rows.isEmpty());
    EXPECT_LT(host.rows.size(), 6);
    EXPECT_EQ(host.calls.last(), "StandardEnd");
}

// OK, and the user names the cabinet where it really is (under another name): the listing
// goes on with that file and shows the whole set.
TEST(CabLister, MissingNextCabinetGoesOnWithTheFileTheUserGives) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QTemporaryDir dir;
    CopySet(dir.path(), {3, 4, 5});
    // The rest of the set is in another folder, its first file renamed.
    QDir(dir.path()).mkdir("elsewhere");
    CopySet(dir.path() + "/elsewhere", {1, 2, 3});
    const QString moved = dir.path() + "/elsewhere/third part.cab";
    ASSERT_TRUE(QFile::copy(CorpusPath("cab/cabextract/split-3.cab"), moved));
    RecordingHost host;
    host.ui.answers = {0};  // OK
    host.ui.openAnswers = {moved};
    ListWithHandler(host, dir.path(), false);
    EXPECT_EQ(host.ui.boxes, QStringList{Question(dir.path() + "/Split-3.CAB")});
    ASSERT_EQ(host.ui.openFolders.size(), 1);
    EXPECT_EQ(host.ui.openFolders[0], dir.path() + "/");
    EXPECT_EQ(host.rows.size(), 6);
    EXPECT_EQ(host.session.TotalSize, 140128);
}

// OK after the file was put in place (the disk was changed): no Open dialog, the listing goes
// on. A run without a user asks once and never again: the same answer would change nothing.
TEST(CabLister, MissingNextCabinetIsLookedForOnceMoreThenUnattendedStops) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab");
    QTemporaryDir dir;
    CopySet(dir.path(), {3});
    const QString third = dir.path() + "/split-3.cab";
    RecordingHost changed;
    changed.ui.onBox = [&] { QFile::copy(CorpusPath("cab/cabextract/split-3.cab"), third); };
    ListWithHandler(changed, dir.path(), false);
    EXPECT_EQ(changed.ui.boxes.size(), 1);
    EXPECT_TRUE(changed.ui.openFolders.isEmpty());
    EXPECT_EQ(changed.rows.size(), 6);
    ASSERT_TRUE(QFile::remove(third));

    RecordingHost unattended;
    ListWithHandler(unattended, dir.path(), true);
    EXPECT_EQ(unattended.ui.boxes, QStringList{Question(dir.path() + "/Split-3.CAB")});
    EXPECT_TRUE(unattended.ui.openFolders.isEmpty());
    EXPECT_LT(unattended.rows.size(), 6);
    EXPECT_EQ(unattended.calls.last(), "StandardEnd");

    // A user who answers OK and then names no file: one question, one dialog, the end.
    RecordingHost gaveNothing;
    ListWithHandler(gaveNothing, dir.path(), false);
    EXPECT_EQ(gaveNothing.ui.boxes.size(), 1);
    EXPECT_EQ(gaveNothing.ui.openFolders.size(), 1);
    EXPECT_EQ(gaveNothing.calls.last(), "StandardEnd");
}
