// The RAR lister against a recording host, on corpus archives of versions 2.9, 4 and 5.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <cstring>

#include <QDate>
#include <QLocale>
#include <QTime>

#include "RarLister.h"
#include "RarTestSupport.h"
#include "host/ListerHost.h"
#include "host/UserInterface.h"

using namespace pellora;
using rartest::Corpus;
using rartest::OwnLibrary;

namespace {

struct Row {
    QString name, dir, ratio, dateText, attr, size;
    double date;
};

class RecordingUi : public UserInterface {
public:
    int ShowMessageBox(const QString& text, int kind, int, unsigned) override {
        boxes << text;
        kinds.push_back(kind);
        return 0;
    }
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}

    QStringList boxes;
    std::vector<int> kinds;
};

class RecordingHost : public ListerHost {
public:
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
    void SetCommentText(const QString& text) override { contents << text.split('\n'); }
    void SetColumn(int, const QString&, int) override {}
    void SetCaption(const QString& text) override { caption = text; }
    void SetStatusPanel(int, const QString&) override {}
    void ShowTotals(const QString& sizeText, const QString& ratioText) override {
        totals = {sizeText, ratioText};
    }
    void ShowSelectedCount() override {}
    void SetBusy(bool on) override { busy.push_back(on); }
    void SetCommandsEnabled(bool) override {}
    void SetDropAccepted(bool accepted) override { dropAccepted = accepted; }
    void ProcessEvents() override {}
    void AddLastOutputLine(const QString& line) override { log << line; }
    int RowCount() const override { return int(rows.size()); }
    void StandardEnd() override { ++standardEnds; }

    ArchiveSession session;
    RecordingUi ui;
    std::vector<Row> rows;
    QStringList contents, log;
    QString caption;
    std::pair<QString, QString> totals;
    std::vector<bool> busy;
    bool dropAccepted = true;
    int standardEnds = 0;
};

QString LocalText(int y, int mo, int d, int h, int mi, int s) {
    const QLocale locale;
    return locale.toString(QDate(y, mo, d), QLocale::ShortFormat) + "  " +
           locale.toString(QTime(h, mi, s), QLocale::ShortFormat);
}

void List(RecordingHost& host, const char* file) {
    TRAR rar(OwnLibrary());
    host.session.ArchivePath = Corpus(file);
    host.session.ArchiveKind = akRar;
    ListRar(host, rar);
}

}  // namespace

TEST(RarLister, Rar29RowsFlagsAndTotals) {
    PELLORA_REQUIRE_CORPUS();
    RecordingHost host;
    List(host, "sharpcompress/Rar.rar");
    ASSERT_EQ(host.rows.size(), 3u);  // the three folders make no rows
    const QString when = LocalText(2011, 6, 23, 21, 35, 52);
    EXPECT_EQ(host.rows[0].name, "тест.txt");
    EXPECT_EQ(host.rows[0].dir, "");
    EXPECT_EQ(host.rows[0].size, "15498");
    EXPECT_EQ(host.rows[0].ratio, "18%");
    EXPECT_EQ(host.rows[0].attr, "A");
    EXPECT_EQ(host.rows[0].dateText, when);
    EXPECT_EQ(host.rows[0].date, double(0x3ed7ac7au));
    EXPECT_EQ(host.rows[1].name, "test.exe");
    EXPECT_EQ(host.rows[1].dir, "exe/");
    EXPECT_EQ(host.rows[1].ratio, "40%");
    EXPECT_EQ(host.rows[2].name, "test.jpg");
    EXPECT_EQ(host.rows[2].dir, "jpg/");
    EXPECT_EQ(host.rows[2].ratio, "97%");

    EXPECT_EQ(host.session.TotalSize, 15498 + 45056 + 40372);
    EXPECT_EQ(host.session.TotalPacked, 2714 + 18039 + 38976);
    EXPECT_EQ(host.totals, std::make_pair(QString("100926"), QString("59")));
    EXPECT_TRUE(host.contents.isEmpty());  // no flags, no comment
    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    EXPECT_FALSE(host.dropAccepted);
    EXPECT_EQ(host.busy, std::vector<bool>{false});
    EXPECT_EQ(host.standardEnds, 1);
    EXPECT_TRUE(host.ui.boxes.isEmpty());
}

TEST(RarLister, Rar4AndRar5ListTheSameFiles) {
    PELLORA_REQUIRE_CORPUS();
    for (const char* file : {"sharpcompress/Rar4.rar", "sharpcompress/Rar5.rar"}) {
        RecordingHost host;
        List(host, file);
        ASSERT_EQ(host.rows.size(), 3u) << file;
        QStringList shown;
        for (const Row& r : host.rows) {
            shown << r.dir + r.name + " " + r.size + " " + r.ratio + " " + r.attr;
            EXPECT_FALSE(r.dateText.isEmpty()) << file;
        }
        shown.sort();
        EXPECT_EQ(shown, (QStringList{"exe/test.exe 45056 40% A", "jpg/test.jpg 40372 97% A",
                                      "тест.txt 15498 18% A"}))
            << file;
        EXPECT_EQ(host.session.TotalSize, 100926) << file;
    }
    RecordingHost rar4;
    List(rar4, "sharpcompress/Rar4.rar");
    EXPECT_EQ(rar4.rows[0].dateText, LocalText(2022, 4, 19, 17, 31, 48));
}

TEST(RarLister, FlagsLineComesFirstAndCommentFollows) {
    PELLORA_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        const char* label;
    } cases[] = {
        {"ssokolow/testfile.rar3.locked.rar", "LOCKED"},
        {"ssokolow/testfile.rar5.rr.rar", "RECOVERY RECORDS"},
        {"ssokolow/testfile.rar5.solid.rar", "SOLID"},
        {"sharpcompress/Rar4.multi.part01.rar", "MULTI-VOLUME-ARCHIVE"},
        {"phprar/encrypted_only_files.rar", "PROTECTED"},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        List(host, c.file);
        ASSERT_FALSE(host.contents.isEmpty()) << c.file;
        EXPECT_TRUE(host.contents[0].startsWith("Archive flags : ")) << c.file;
        EXPECT_TRUE(host.contents[0].contains(c.label)) << c.file << " " << host.contents[0].toStdString();
    }

    RecordingHost commented;
    List(commented, "phprar/commented.rar");
    EXPECT_EQ(commented.contents, QStringList{"This is the comment of the file commented.rar."});

    RecordingHost both;
    List(both, "rarfile/rar3-comment-plain.rar");
    EXPECT_EQ(both.contents, QStringList{"RARcomment"});
}

TEST(RarLister, EmptyFilesAreListedFoldersAreNot) {
    PELLORA_REQUIRE_CORPUS();
    RecordingHost host;
    List(host, "phprar/empty_file.rar");
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "empty_file");
    EXPECT_EQ(host.rows[0].size, "0");
    EXPECT_EQ(host.rows[0].ratio, "0%");
    EXPECT_EQ(host.rows[0].attr, "");  // Unix mode 0664: writable, so not read-only

    RecordingHost dirs;
    List(dirs, "rarfile/rar3-subdirs.rar");
    QStringList names;
    for (const Row& r : dirs.rows) names << r.dir + r.name;
    EXPECT_EQ(names, (QStringList{"sub/dir2/file2.txt", "sub/with space/long fn.txt", "sub/üȵĩöḋè/file.txt",
                                  "sub/dir1/file1.txt"}));
}

TEST(RarLister, DosNamesShowTheirGermanLetters) {
    RecordingHost host;
    auto header = std::make_unique<RARHeaderDataEx>();
    std::memset(header.get(), 0, sizeof(RARHeaderDataEx));
    std::strcpy(header->FileName, "M\x84rz/sch\x94n \x81\x84\x8E\x94\x99\x9A\xE1.txt");
    header->UnpSize = 10;
    header->PackSize = 5;
    header->FileTime = 0x3ed7ac7a;
    header->FileAttr = 0x21;
    header->HostOS = 0;
    RARListFile(host, *header);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].dir, "März/");
    EXPECT_EQ(host.rows[0].name, "schön üäÄöÖÜß.txt");
    EXPECT_EQ(host.rows[0].attr, "AR");
    EXPECT_EQ(host.rows[0].ratio, "50%");

    // A header whose date cannot be a date makes no row, only a log line.
    header->FileTime = 0;
    RARListFile(host, *header);
    EXPECT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.log, QStringList{"Error in File : schön üäÄöÖÜß.txt"});
}

TEST(RarLister, SelfExtractorCommentStartsWithItsKind) {
    RecordingHost host;
    host.session.ArchivePath = "/home/u/setup.EXE";
    host.contents << "old line";
    auto comment = std::make_unique<TComment>();
    const char text[] = "first\r\nsecond\r\n";
    std::memcpy(comment->CmtBuf, text, sizeof text);
    comment->CmtSize = sizeof text;
    RARComment(host, *comment);
    EXPECT_EQ(host.contents, (QStringList{"Rar SFX archive", "first", "second"}));
}

TEST(RarLister, ErrorsReachTheUserWhenTheOwnerHasNoHandler) {
    PELLORA_REQUIRE_CORPUS();
    RecordingHost host;
    List(host, "phprar/rar_notrar.rar");
    EXPECT_TRUE(host.rows.empty());
    ASSERT_EQ(host.ui.boxes.size(), 1);
    EXPECT_EQ(host.ui.boxes[0], "File is not valid RAR archive");
    EXPECT_EQ(host.ui.kinds, std::vector<int>{mkError});
    EXPECT_EQ(host.standardEnds, 1);

    RecordingHost encrypted;
    List(encrypted, "phprar/encrypted_headers.rar");
    ASSERT_EQ(encrypted.ui.boxes.size(), 1);
    EXPECT_TRUE(encrypted.ui.boxes[0].contains("password needed") || encrypted.ui.boxes[0].contains("password is needed"))
        << encrypted.ui.boxes[0].toStdString();
    ASSERT_FALSE(encrypted.contents.isEmpty());
    EXPECT_TRUE(encrypted.contents[0].contains("ENCRYPTED CONTENT"));
}

TEST(RarLister, OwnerHandlersAreGivenBack) {
    RecordingHost host;
    TRAR rar(OwnLibrary());
    int ownerErrors = 0;
    rar.OnError = [&ownerErrors](TRAR&, int) { ++ownerErrors; };
    rar.OnListFile = [](TRAR&, const RARHeaderDataEx&) {};
    host.session.ArchivePath = Corpus("phprar/rar_notrar.rar");
    ListRar(host, rar);
    EXPECT_EQ(ownerErrors, 1);
    EXPECT_TRUE(host.ui.boxes.isEmpty());
    EXPECT_TRUE(static_cast<bool>(rar.OnListFile));
    EXPECT_FALSE(static_cast<bool>(rar.OnComment));
}

TEST(RarLister, ProgramComponentFindsItsLibraryBesideTheProgram) {
    PELLORA_REQUIRE_CORPUS();
    // The test program sits in the build tree's program layout, as pellora itself does.
    TRAR rar;
    EXPECT_TRUE(rar.LoadedDLL());
    RecordingHost host;
    host.session.ArchivePath = Corpus("ssokolow/testfile.rar3.locked.rar");
    ListRar(host, rar);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "testfile.txt");
    ASSERT_FALSE(host.contents.isEmpty());
    EXPECT_TRUE(host.contents[0].contains("LOCKED"));
}
