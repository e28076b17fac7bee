// The ACE lister against a recording stand-in for the main window.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <QStringList>

#include "AceLister.h"
#include "AceTestSupport.h"
#include "host/UserInterface.h"

using namespace acetest;

namespace {

class RecordingUi : public pellora::UserInterface {
public:
    QStringList boxes;
    int ShowMessageBox(const QString& text, int, int, unsigned) override {
        boxes << text;
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

class RecordingListerHost : public pellora::ListerHost {
public:
    struct Row {
        QString name, dir;
        double date;
        QString ratio, dateText, attr, size;
    };
    pellora::ArchiveSession& Session() override { return session; }
    pellora::UserInterface& Ui() override { return ui; }
    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override {
        rows.push_back({name, dir, date, ratio, dateText, attr, size});
    }
    void AddContentsLine(const QString& line) override { contents << line; }
    void InsertContentsLine(int position, const QString& line) override { contents.insert(position, line); }
    void ClearContents() override { contents.clear(); }
    int ContentsLineCount() const override { return int(contents.size()); }
    void SetCommentText(const QString& text) override { contents << text; }
    void SetColumn(int, const QString&, int) override {}
    void SetCaption(const QString& text) override { caption = text; }
    void SetStatusPanel(int, const QString&) override {}
    void ShowTotals(const QString& sizeText, const QString& ratioText) override { totals = {sizeText, ratioText}; }
    void ShowSelectedCount() override {}
    void SetBusy(bool on) override { calls << (on ? "SetBusy(true)" : "SetBusy(false)"); }
    void SetCommandsEnabled(bool) override {}
    void SetDropAccepted(bool accepted) override { dropAccepted = accepted; }
    void ProcessEvents() override {}
    void AddLastOutputLine(const QString& line) override { lastOutput << line; }
    int RowCount() const override { return int(rows.size()); }
    void StandardEnd() override { calls << "StandardEnd"; }

    pellora::ArchiveSession session;
    RecordingUi ui;
    std::vector<Row> rows;
    QStringList calls, contents, lastOutput, totals;
    QString caption;
    bool dropAccepted = true;
};

class AceListerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        pellora::AceState().AceLibraryReady = false;
        ASSERT_TRUE(temp.isValid());
    }
    void List(const QString& corpusFile) {
        host.session.ArchivePath = Corpus(corpusFile);
        pellora::ListAce(host, LibraryFolder(), temp.path());
    }
    RecordingListerHost host;
    QTemporaryDir temp;
};

TEST_F(AceListerTest, Ace2ArchiveShowsEntriesAvLineAndComment) {
    PELLORA_REQUIRE_CORPUS();
    List(QStringLiteral("ace/unace/passwd2.ace"));
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("passwd2.m4"));
    EXPECT_EQ(host.rows[0].dir, QString());
    EXPECT_EQ(host.rows[0].size, QStringLiteral("15859"));
    EXPECT_EQ(host.rows[0].ratio, QStringLiteral("0%"));
    EXPECT_FALSE(host.rows[0].dateText.isEmpty());
    EXPECT_EQ(host.rows[0].attr, pellora::AttributeLetters(0x20));
    ASSERT_EQ(host.contents.size(), 3);
    EXPECT_EQ(host.contents[0], QStringLiteral("Archive AV signature : *UNREGISTERED VERSION*"));
    EXPECT_TRUE(host.contents[1].startsWith(QLatin1String("Archive flags : ")));  // password protected
    EXPECT_EQ(host.contents[2], QStringLiteral("main comm xx"));
    EXPECT_TRUE(host.session.Flags.PasswordProtected);
    EXPECT_EQ(host.caption, QStringLiteral("Pellora v1.94  ") + host.session.ArchivePath);
    EXPECT_EQ(host.totals, (QStringList{QStringLiteral("15859"), QStringLiteral("0")}));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("SetBusy(false)"), QStringLiteral("StandardEnd")}));
    EXPECT_TRUE(host.ui.boxes.isEmpty());
}

TEST_F(AceListerTest, FoldersGetNoRowsAndTotalsAddUp) {
    PELLORA_REQUIRE_CORPUS();
    List(QStringLiteral("ace/sharpcompress/Ace.method2.ace"));
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows[0].name, QStringLiteral("test.exe"));
    EXPECT_EQ(host.rows[0].dir, QStringLiteral("exe/"));  // stored with a backslash, shown in the one form
    EXPECT_EQ(host.session.TotalSize, 45056 + 40372 + 15498);
    EXPECT_EQ(host.session.TotalPacked, 18268 + 38964 + 2736);
    EXPECT_EQ(host.totals.value(0), QString::number(45056 + 40372 + 15498));
    EXPECT_EQ(host.contents.size(), 1);  // AV line only: no flags, no comment
}

TEST_F(AceListerTest, MultiVolumeFlagLineIsTheSecondLine) {
    PELLORA_REQUIRE_CORPUS();
    List(QStringLiteral("ace/unace/multivolume.ace"));
    EXPECT_EQ(host.rows.size(), 77u);
    EXPECT_TRUE(host.session.Flags.MultiVolume);
    ASSERT_GE(host.contents.size(), 2);
    EXPECT_EQ(host.contents[1], QStringLiteral("Archive flags : ") + pellora::ArchiveFlagsText(host.session.Flags));
    EXPECT_TRUE(host.dropAccepted);
}

TEST_F(AceListerTest, MissingLibraryListsNothing) {
    host.session.ArchivePath = Corpus(QStringLiteral("ace/unace/onefile.ace"));
    pellora::ListAce(host, temp.path() + QStringLiteral("/nowhere"), temp.path());
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.ui.boxes, QStringList{QStringLiteral("Unace.dll not found")});
    EXPECT_FALSE(host.calls.contains(QStringLiteral("StandardEnd")));
}

}  // namespace
