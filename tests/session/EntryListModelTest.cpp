#include <gtest/gtest.h>

#include <algorithm>

#include "session/EntryListModel.h"

using namespace pellora;

namespace {

void Add(EntryListModel& m, const QString& name, const QString& size = "1", double date = 0,
         const QString& dateText = "", const QString& dir = "") {
    m.Append(name, dir, date, "", dateText, "", size, m.Count());
}

QStringList Column(const EntryListModel& m, int column) {
    QStringList out;
    for (int r = 0; r < m.Count(); ++r) out << m.Text(r, column);
    return out;
}

}  // namespace

TEST(EntryListModel, RowsKeepEveryFieldAndSequence) {
    EntryListModel m;
    m.Append("Ärger.txt", "docs/", 12345.0, "50%", "01.02.2003  04:05", "AR", "2048", 0);
    m.Append("b", "", 0, "", "", "", "?", 1);
    const TTreeData d = m.Row(0);
    EXPECT_EQ(d.EntryName, "Ärger.txt");
    EXPECT_EQ(d.EntryDir, "docs/");
    EXPECT_EQ(d.SizeText, "2048");
    EXPECT_EQ(d.AttrText, "AR");
    EXPECT_EQ(d.DateText, "01.02.2003  04:05");
    EXPECT_EQ(d.DateValue, 12345.0);
    EXPECT_EQ(d.RatioText, "50%");
    EXPECT_EQ(m.Row(1).Sequence, 1);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), "Ärger.txt");
}

TEST(EntryListModel, ComparisonRules) {
    EntryListModel m;
    Add(m, "apple", " 10", 200, "b");
    Add(m, "APPLE", "9", 100, "a");
    Add(m, "Zebra", "10", 0, "c");
    Add(m, "_under", "4294967296", 0, "A");
    // Column 1: letters compare without case; other characters by code ('_' is above 'Z').
    EXPECT_EQ(m.CompareRows(0, 1, 1), 0);
    EXPECT_LT(m.CompareRows(0, 2, 1), 0);
    EXPECT_GT(m.CompareRows(3, 2, 1), 0);
    // Column 3: numeric, leading blanks allowed: "10" after "9"; equal sizes compare equal.
    EXPECT_GT(m.CompareRows(0, 1, 3), 0);
    EXPECT_EQ(m.CompareRows(0, 2, 3), 0);
    // Sizes of 4 GiB and more keep their order (no 32-bit wrap).
    EXPECT_GT(m.CompareRows(3, 0, 3), 0);
    // Column 5: both dates set: by value; either zero: by date text without case.
    EXPECT_GT(m.CompareRows(0, 1, 5), 0);
    EXPECT_LT(m.CompareRows(0, 2, 5), 0);
    EXPECT_EQ(m.CompareRows(1, 3, 5), 0) << "\"a\" and \"A\" are equal texts";
}

TEST(EntryListModel, HeaderClicksSortAscendingThenReverse) {
    EntryListModel m;
    for (const char* s : {"9", "10", "100", "2", "x"}) Add(m, QString("n") + s, s);
    m.HeaderClick(3);
    EXPECT_EQ(Column(m, 3), (QStringList{"x", "2", "9", "10", "100"}));
    m.HeaderClick(3);
    EXPECT_EQ(Column(m, 3), (QStringList{"100", "10", "9", "2", "x"}));
    m.HeaderClick(1);
    EXPECT_EQ(Column(m, 1), (QStringList{"n2", "n9", "n10", "n100", "nx"}));
}

TEST(EntryListModel, NamesFoldersAndRatiosSortNaturally) {
    const struct {
        int column;
        QStringList given, sorted;
    } cases[] = {
        {1, {"f10", "f2", "F1", "f", "f1a", "g0"}, {"f", "F1", "f1a", "f2", "f10", "g0"}},
        {1, {"img007.png", "img10.png", "IMG8.png"}, {"img007.png", "IMG8.png", "img10.png"}},
        // Past the prepared prefix of 24 bytes the digits still count by value.
        {1,
         {"a_very_long_common_prefix_part10.txt", "a_very_long_common_prefix_part9.txt",
          "a_very_long_common_prefix_part9.txs"},
         {"a_very_long_common_prefix_part9.txs", "a_very_long_common_prefix_part9.txt",
          "a_very_long_common_prefix_part10.txt"}},
        {2, {"dir10/", "dir9/", "Dir1/", ""}, {"", "Dir1/", "dir9/", "dir10/"}},
        // Ratios by their number, also when right-aligned with blanks; chapter ranges too.
        {6, {"100%", "2%", "37%", " 5%", "0% "}, {"0% ", "2%", " 5%", "37%", "100%"}},
        {6, {"2-3", "10-12", "1"}, {"1", "2-3", "10-12"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.given.join(',').toStdString());
        EntryListModel m;
        for (const QString& text : tc.given) {
            const QString name = tc.column == 1 ? text : QStringLiteral("x");
            const QString dir = tc.column == 2 ? text : QString();
            const QString ratio = tc.column == 6 ? text : QString();
            m.Append(name, dir, 0, ratio, "", "", "1", m.Count());
        }
        m.SetDirection(EntryListModel::Direction::Descending);
        m.HeaderClick(tc.column);
        EXPECT_EQ(Column(m, tc.column), tc.sorted);
        // The pairwise rule agrees with the sort.
        for (int r = 0; r + 1 < m.Count(); ++r)
            EXPECT_LE(m.CompareRows(std::uint32_t(m.Row(r).Sequence), std::uint32_t(m.Row(r + 1).Sequence), tc.column),
                      0);
        m.HeaderClick(tc.column);
        QStringList reversed = tc.sorted;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(Column(m, tc.column), reversed);
    }
}

TEST(EntryListModel, AutomaticSortingHappensWhenTheBatchEnds) {
    EntryListModel m;
    m.SetDirection(EntryListModel::Direction::Ascending);
    m.SetSortColumn(1);
    m.SetAutoSort(true);
    m.BeginUpdate();
    for (const char* n : {"c", "a", "b"}) Add(m, n);
    EXPECT_EQ(m.rowCount(), 0) << "rows of a batch are not shown until it ends";
    m.EndUpdate();
    EXPECT_EQ(Column(m, 1), (QStringList{"a", "b", "c"}));
    // Sorting off keeps the order on screen and lists the next archive unsorted.
    m.SetAutoSort(false);
    m.SetSortColumn(0);
    EXPECT_EQ(Column(m, 1), (QStringList{"a", "b", "c"}));
    m.Clear();
    m.BeginUpdate();
    for (const char* n : {"c", "a", "b"}) Add(m, n);
    m.EndUpdate();
    EXPECT_EQ(Column(m, 1), (QStringList{"c", "a", "b"}));
}

TEST(EntryListModel, MixedDateValuesSortWithoutFailing) {
    // Some rows with a date value and some without: the rule is not a strict order, and
    // the sort must still finish with every row present.
    EntryListModel m;
    for (int i = 0; i < 2000; ++i)
        Add(m, QString::number(i), "1", (i % 3) ? double((i * 7919) % 1000 + 1) : 0, QString::number((i * 31) % 97));
    m.HeaderClick(5);
    QStringList names = Column(m, 1);
    names.sort();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 2000);
}

TEST(EntryListModel, FolderColumnSortsByFolderText) {
    EntryListModel m;
    Add(m, "1", "1", 0, "", "b/");
    Add(m, "2", "1", 0, "", "A/");
    Add(m, "3", "1", 0, "", "a/");
    Add(m, "4", "1", 0, "", "");
    m.HeaderClick(2);
    EXPECT_EQ(Column(m, 2), (QStringList{"", "A/", "a/", "b/"}));
}

TEST(EntryListModel, IncrementalSearchStartsAtTheLastHitAndIgnoresCase) {
    EntryListModel m;
    for (const char* n : {"alpha", "README", "read.me", "Real", "zeta"}) Add(m, n);
    EXPECT_EQ(m.FindIncremental("rea", 0), 1);
    EXPECT_EQ(m.FindIncremental("rea", 2), 2);
    EXPECT_EQ(m.FindIncremental("real", 2), 3);
    EXPECT_EQ(m.FindIncremental("rea", 4), 1) << "the search wraps around";
    EXPECT_EQ(m.FindIncremental("q", 0), -1);
}

TEST(EntryListModel, IconsAreLookedUpOncePerExtension) {
    EntryListModel m;
    Add(m, "a.txt");
    Add(m, "b.TXT");
    Add(m, "c.png");
    Add(m, "noext");
    EXPECT_EQ(m.Row(0).ImageIndex, m.Row(1).ImageIndex);
    EXPECT_NE(m.Row(0).ImageIndex, m.Row(2).ImageIndex);
    EXPECT_EQ(m.Row(3).ImageIndex, 0);
}

TEST(EntryListModel, OverlongFieldsAreCutAtACharacterBoundary) {
    EntryListModel m;
    const QString longName = QString(70000, QChar(0x00E9));  // two UTF-8 bytes each
    Add(m, longName);
    const QString stored = m.Text(0, 1);
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_TRUE(longName.startsWith(stored));
}

TEST(EntryListModel, OneFolderFormForEveryKind) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"img/", "img/"},
        {"./img/", "img/"},
        {"././img/", "img/"},
        {".//img/", "img/"},
        {"./", ""},
        {".", ""},
        {"dir1\\", "dir1/"},
        {"a\\b\\", "a/b/"},
        {"img", "img/"},
        {".hidden/", ".hidden/"},
        {"../up/", "../up/"},  // the path check still sees the step up
        {"/abs/", "/abs/"},
        {"..\\..\\x\\", "../../x/"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(EntryFolderText(QString::fromUtf8(tc.stored)), QString::fromUtf8(tc.shown)) << tc.stored;
}

// Rows whose attribute, date and ratio repeat share those bytes; every row must still read back
// its own texts, also when the texts of distinct rows collide in the table of recent ones and
// when the rows' texts run over several of the arena's chunks.
TEST(EntryListModel, RowsSharingTextsReadBackTheirOwn) {
    EntryListModel m;
    const int rows = 60000;
    m.Reserve(rows);
    auto attr = [](int i) { return i % 3 == 0 ? QString("AR") : QString(); };
    auto date = [](int i) { return i % 7 == 0 ? QString("date %1").arg(i) : QString("01.02.2003  04:0%1").arg(i % 5); };
    auto ratio = [](int i) { return QString("%1%").arg(i % 11); };
    auto name = [](int i) { return QString("file_%1_%2.txt").arg(i).arg(QString(i % 13, QChar('x'))); };
    m.BeginUpdate();
    for (int i = 0; i < rows; ++i) m.Append(name(i), "d/", i, ratio(i), date(i), attr(i), QString::number(i), i);
    m.EndUpdate();
    ASSERT_EQ(m.Count(), rows);
    for (int i = 0; i < rows; ++i) {
        const TTreeData d = m.Row(i);
        ASSERT_EQ(d.EntryName, name(i)) << i;
        ASSERT_EQ(d.SizeText, QString::number(i)) << i;
        ASSERT_EQ(d.AttrText, attr(i)) << i;
        ASSERT_EQ(d.DateText, date(i)) << i;
        ASSERT_EQ(d.RatioText, ratio(i)) << i;
        ASSERT_EQ(d.Sequence, i) << i;
    }
    m.HeaderClick(5);  // by date: the shared texts move with their rows
    for (int r = 0; r < rows; ++r) {
        const TTreeData d = m.Row(r);
        ASSERT_EQ(d.DateText, date(d.Sequence)) << r;
        ASSERT_EQ(d.EntryName, name(d.Sequence)) << r;
    }
}

// A row keeps the sequence number its lister gave, also when the numbers do not count up
// from the first row's.
TEST(EntryListModel, SequenceNumbersAreKeptAsGiven) {
    struct Case {
        std::vector<int> given;
    };
    const Case cases[] = {{{0, 1, 2, 3}}, {{5, 6, 7}}, {{3, 4, 100, 6, 2}}, {{-1, 0, 0, 1}}};
    for (const Case& c : cases) {
        EntryListModel m;
        m.Append("stale", "", 0, "", "", "", "1", 42);
        m.Clear();
        for (std::size_t i = 0; i < c.given.size(); ++i)
            m.Append(QString("n%1").arg(i), "", 0, "", "", "", "1", c.given[i]);
        for (std::size_t i = 0; i < c.given.size(); ++i) EXPECT_EQ(m.Row(int(i)).Sequence, c.given[i]) << i;
    }
}
