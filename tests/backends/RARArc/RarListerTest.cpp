// The RAR lister against a recording host, on corpus archives of versions 2.9, 4 and 5.
#include <gtest/gtest.h>

#include <cstring>

#include <QDate>
#include <QLocale>
#include <QTime>

#include "RarLister.h"
#include "RarTestSupport.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using rartest::Corpus;
using rartest::OwnLibrary;

namespace {

using pellora::test::RecordingListerHost;
using Row = RecordingListerHost::Row;

QString LocalText(int y, int mo, int d, int h, int mi, int s) {
    const QLocale locale;
    return locale.toString(QDate(y, mo, d), QLocale::ShortFormat) + "  " +
           locale.toString(QTime(h, mi, s), QLocale::ShortFormat);
}

void List(RecordingListerHost& host, const char* file) {
    TRAR rar(OwnLibrary());
    host.session.ArchivePath = Corpus(file);
    host.session.ArchiveKind = akRar;
    ListRar(host, rar);
}

}  // namespace

TEST(RarLister, Rar29RowsFlagsAndTotals) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar");
    RecordingListerHost host;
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
    EXPECT_EQ(host.totalsSize, "100926");
    EXPECT_EQ(host.totalsRatio, "59");
    EXPECT_TRUE(host.contents.isEmpty());  // no flags, no comment
    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    EXPECT_FALSE(host.dropAccepted);
    EXPECT_EQ(host.busy, (std::vector<bool>{false, true}));  // the lister's, then StandardEnd's
    EXPECT_EQ(host.standardEnds, 1);
    EXPECT_TRUE(host.ui.boxes.empty());
}

TEST(RarLister, Rar4AndRar5ListTheSameFiles) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar4.rar", "rar/sharpcompress/Rar5.rar");
    for (const char* file : {"sharpcompress/Rar4.rar", "sharpcompress/Rar5.rar"}) {
        RecordingListerHost host;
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
    RecordingListerHost rar4;
    List(rar4, "sharpcompress/Rar4.rar");
    EXPECT_EQ(rar4.rows[0].dateText, LocalText(2022, 4, 19, 17, 31, 48));
}

TEST(RarLister, FlagsLineComesFirstAndCommentFollows) {
    PELLORA_REQUIRE_CORPUS("rar/ssokolow/testfile.rar3.locked.rar", "rar/ssokolow/testfile.rar5.rr.rar",
                           "rar/ssokolow/testfile.rar5.solid.rar", "rar/sharpcompress/Rar4.multi.part01.rar",
                           "rar/phprar/encrypted_only_files.rar", "rar/phprar/commented.rar",
                           "rar/rarfile/rar3-comment-plain.rar");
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
        RecordingListerHost host;
        List(host, c.file);
        ASSERT_FALSE(host.contents.isEmpty()) << c.file;
        EXPECT_TRUE(host.contents[0].startsWith("Archive flags : ")) << c.file;
        EXPECT_TRUE(host.contents[0].contains(c.label)) << c.file << " " << host.contents[0].toStdString();
    }

    RecordingListerHost commented;
    List(commented, "phprar/commented.rar");
    EXPECT_EQ(commented.contents, QStringList{"This is the comment of the file commented.rar."});

    RecordingListerHost both;
    List(both, "rarfile/rar3-comment-plain.rar");
    EXPECT_EQ(both.contents, QStringList{"RARcomment"});
}

TEST(RarLister, EmptyFilesAreListedFoldersAreNot) {
    PELLORA_REQUIRE_CORPUS("rar/phprar/empty_file.rar", "rar/rarfile/rar3-subdirs.rar");
    RecordingListerHost host;
    List(host, "phprar/empty_file.rar");
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "empty_file");
    EXPECT_EQ(host.rows[0].size, "0");
    EXPECT_EQ(host.rows[0].ratio, "0%");
    EXPECT_EQ(host.rows[0].attr, "");  // Unix mode 0664: writable, so not read-only

    RecordingListerHost dirs;
    List(dirs, "rarfile/rar3-subdirs.rar");
    QStringList names;
    for (const Row& r : dirs.rows) names << r.dir + r.name;
    EXPECT_EQ(names, (QStringList{"sub/dir2/file2.txt", "sub/with space/long fn.txt", "sub/üȵĩöḋè/file.txt",
                                  "sub/dir1/file1.txt"}));
}

TEST(RarLister, DosNamesShowTheirGermanLetters) {
    RecordingListerHost host;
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
    EXPECT_EQ(host.lastOutput, QStringList{"Error in File : schön üäÄöÖÜß.txt"});
}

TEST(RarLister, SelfExtractorCommentStartsWithItsKind) {
    RecordingListerHost host;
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
    PELLORA_REQUIRE_CORPUS("rar/phprar/rar_notrar.rar", "rar/phprar/encrypted_headers.rar");
    RecordingListerHost host;
    List(host, "phprar/rar_notrar.rar");
    EXPECT_TRUE(host.rows.empty());
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, "File is not valid RAR archive");
    EXPECT_EQ(host.ui.boxes[0].kind, mkError);
    EXPECT_EQ(host.standardEnds, 1);

    RecordingListerHost encrypted;
    List(encrypted, "phprar/encrypted_headers.rar");
    ASSERT_EQ(encrypted.ui.boxes.size(), 1u);
    EXPECT_TRUE(encrypted.ui.boxes[0].text.contains("libunrar.so"));
    ASSERT_FALSE(encrypted.contents.isEmpty());
    EXPECT_TRUE(encrypted.contents[0].contains("ENCRYPTED CONTENT"));
}

TEST(RarLister, OwnerHandlersAreGivenBack) {
    PELLORA_REQUIRE_CORPUS("rar/phprar/rar_notrar.rar");
    RecordingListerHost host;
    TRAR rar(OwnLibrary());
    int ownerErrors = 0;
    rar.OnError = [&ownerErrors](TRAR&, int) { ++ownerErrors; };
    rar.OnListFile = [](TRAR&, const RARHeaderDataEx&) {};
    host.session.ArchivePath = Corpus("phprar/rar_notrar.rar");
    ListRar(host, rar);
    EXPECT_EQ(ownerErrors, 1);
    EXPECT_TRUE(host.ui.boxes.empty());
    EXPECT_TRUE(static_cast<bool>(rar.OnListFile));
    EXPECT_FALSE(static_cast<bool>(rar.OnComment));
}

TEST(RarLister, ProgramComponentFindsItsLibraryBesideTheProgram) {
    PELLORA_REQUIRE_CORPUS("rar/ssokolow/testfile.rar3.locked.rar");
    // The test program sits in the build tree's program layout, as pellora itself does.
    EXPECT_TRUE(ProgramRar().LoadedDLL());
    RecordingListerHost host;
    host.session.ArchivePath = Corpus("ssokolow/testfile.rar3.locked.rar");
    ListRarArchive(host);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "testfile.txt");
    ASSERT_FALSE(host.contents.isEmpty());
    EXPECT_TRUE(host.contents[0].contains("LOCKED"));
}
