// The RAR lister against a recording host, on corpus archives of versions 2.9, 4 and 5.
#include <gtest/gtest.h>

#include "support/Corpus.h"

#include <cstring>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QLocale>
#include <QTime>

#include "RarLister.h"
#include "RarTestSupport.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using pellora::test::RecordingListerHost;
using rartest::Corpus;
using rartest::OwnLibrary;
using Row = RecordingListerHost::Row;

namespace {

// Builds the date text the lister is expected to show: the default locale's short date and short
// time joined by two spaces. The expected strings therefore follow the machine's locale.
QString LocalText(int y, int mo, int d, int h, int mi, int s) {
    const QLocale locale;
    return locale.toString(QDate(y, mo, d), QLocale::ShortFormat) + "  " +
           locale.toString(QTime(h, mi, s), QLocale::ShortFormat);
}

// Lists a corpus archive with a fresh TRAR on the own library. The host's session gets the archive
// path and the RAR kind before ListRar runs.
void List(RecordingListerHost& host, const char* file) {
    TRAR rar(OwnLibrary());
    host.session.ArchivePath = Corpus(file);
    host.session.ArchiveKind = akRar;
    ListRar(host, rar);
}

}  // namespace

// A version 2.9 archive with three files, one at the root and two in folders: checks the rows,
// totals, caption and host calls.
TEST(RarLister, Rar29RowsFlagsAndTotals) {
    PELLORA_REQUIRE_CORPUS();
    RecordingListerHost host;
    List(host, "sharpcompress/Rar.rar");
    ASSERT_EQ(host.rows.size(), 3u);  // the three folders make no rows
    const QString when = LocalText(2011, 6, 23, 21, 35, 52);
    EXPECT_EQ(host.rows[0].name, "тест.txt");
    EXPECT_EQ(host.rows[0].dir, "");
    EXPECT_EQ(host.rows[0].size, "15498");
    // Ratios are packed size over unpacked size, rounded. 2714 / 15498 is 17.5%, shown as 18%;
    // 18039 / 45056 gives 40% and 38976 / 40372 gives 97%.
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

    // The totals are sums over the three files: 15498 + 45056 + 40372 = 100926 unpacked, and 2714
    // + 18039 + 38976 = 59729 packed.
    EXPECT_EQ(host.session.TotalSize, 15498 + 45056 + 40372);
    EXPECT_EQ(host.session.TotalPacked, 2714 + 18039 + 38976);
    EXPECT_EQ(host.totalsSize, "100926");
    // 59729 / 100926 is about 0.592, shown as 59.
    EXPECT_EQ(host.totalsRatio, "59");
    EXPECT_TRUE(host.contents.isEmpty());  // no flags, no comment
    EXPECT_EQ(host.caption, "Pellora v1.94  " + host.session.ArchivePath);
    EXPECT_FALSE(host.dropAccepted);
    // Among the host's calls only one SetBusy(false) is recorded. The standard end runs once, and
    // a readable archive shows no message box.
    EXPECT_EQ(host.CallsOf({"SetBusy"}), QStringList{"SetBusy(false)"});
    EXPECT_EQ(host.standardEnds, 1);
    EXPECT_TRUE(host.ui.boxes.empty());
}

// Versions 4 and 5 of the same three files must give the same rows. The rows are sorted as text
// first, so row order does not matter.
TEST(RarLister, Rar4AndRar5ListTheSameFiles) {
    PELLORA_REQUIRE_CORPUS();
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
        EXPECT_EQ(shown, (QStringList{"exe/test.exe 45056 40% A", "jpg/test.jpg 40372 97% A", "тест.txt 15498 18% A"}))
            << file;
        EXPECT_EQ(host.session.TotalSize, 100926) << file;
    }
    // The exact date is checked for version 4 only; for version 5 the date text merely has to be
    // non-empty.
    RecordingListerHost rar4;
    List(rar4, "sharpcompress/Rar4.rar");
    EXPECT_EQ(rar4.rows[0].dateText, LocalText(2022, 4, 19, 17, 31, 48));
}

// For each archive with a property, the first contents line is the flags line naming that
// property. For the two commented archives the comment text makes up all of the contents.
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

// A zero-byte file still gives a row, with 0% shown for its zero unpacked size. Folder entries
// give no rows.
TEST(RarLister, EmptyFilesAreListedFoldersAreNot) {
    PELLORA_REQUIRE_CORPUS();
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
    // Names are joined as folder plus name and compared in listing order, without sorting.
    for (const Row& r : dirs.rows) names << r.dir + r.name;
    EXPECT_EQ(names, (QStringList{"sub/dir2/file2.txt", "sub/with space/long fn.txt", "sub/üȵĩöḋè/file.txt",
                                  "sub/dir1/file1.txt"}));
}

// Needs no corpus: a header filled in by hand goes straight to RARListFile. The name has bytes
// outside ASCII, and HostOS is 0; the rows must show the letters given in the expected strings.
TEST(RarLister, DosNamesShowTheirGermanLetters) {
    RecordingListerHost host;
    auto header = std::make_unique<RARHeaderDataEx>();
    // Every field not set below stays zero.
    std::memset(header.get(), 0, sizeof(RARHeaderDataEx));
    std::strcpy(header->FileName, "M\x84rz/sch\x94n \x81\x84\x8E\x94\x99\x9A\xE1.txt");
    header->UnpSize = 10;
    header->PackSize = 5;
    header->FileTime = 0x3ed7ac7a;
    // The attribute value 0x21 is expected to show as "AR". Unpacked 10 and packed 5 give 50%.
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
    // The same host gets the second call. The row count stays at 1, and lastOutput holds only the
    // error line with the converted name.
    RARListFile(host, *header);
    EXPECT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.lastOutput, QStringList{"Error in File : schön üäÄöÖÜß.txt"});
}

// A path ending in .EXE makes the comment start with the SFX line. The line already in contents is
// replaced, and the buffer's CR LF ends split the comment into lines.
TEST(RarLister, SelfExtractorCommentStartsWithItsKind) {
    RecordingListerHost host;
    host.session.ArchivePath = "/home/u/setup.EXE";
    host.contents << "old line";
    auto comment = std::make_unique<TComment>();
    const char text[] = "first\r\nsecond\r\n";
    std::memcpy(comment->CmtBuf, text, sizeof text);
    // The size counts the terminating zero byte, because sizeof includes it. The expected contents
    // show no extra line for it.
    comment->CmtSize = sizeof text;
    RARComment(host, *comment);
    EXPECT_EQ(host.contents, (QStringList{"Rar SFX archive", "first", "second"}));
}

// When the owner has no OnError, a non-RAR file gives exactly one error box with the library's
// message, and the standard end still runs once.
TEST(RarLister, ErrorsReachTheUserWhenTheOwnerHasNoHandler) {
    PELLORA_REQUIRE_CORPUS();
    RecordingListerHost host;
    List(host, "phprar/rar_notrar.rar");
    EXPECT_TRUE(host.rows.empty());
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, "File is not valid RAR archive");
    EXPECT_EQ(host.ui.boxes[0].kind, mkError);
    EXPECT_EQ(host.standardEnds, 1);

    // Encrypted names and nobody to give the password: one message that says what is missing.
    RecordingListerHost encrypted;
    // With no password callback passed to ListRar, encrypted names give one box saying the
    // password is absent. The first contents line still marks the content as encrypted.
    List(encrypted, "phprar/encrypted_headers.rar");
    ASSERT_EQ(encrypted.ui.boxes.size(), 1u);
    const QString box = encrypted.ui.boxes[0].text;
    EXPECT_TRUE(box.contains("without its password")) << box.toStdString();
    ASSERT_FALSE(encrypted.contents.isEmpty());
    EXPECT_TRUE(encrypted.contents[0].contains("ENCRYPTED CONTENT"));
}

// The owner's OnError receives the error, so no box is shown. After listing, the OnListFile the
// owner set is still in place, and OnComment, which was never set, is still empty.
TEST(RarLister, OwnerHandlersAreGivenBack) {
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

// A default-constructed TRAR must find and load its library without a path. Listing a locked
// archive then shows that the library works.
TEST(RarLister, ProgramComponentFindsItsLibraryBesideTheProgram) {
    PELLORA_REQUIRE_CORPUS();
    // The test program sits in the build tree's program layout, as pellora itself does.
    TRAR rar;
    EXPECT_TRUE(rar.LoadedDLL());
    RecordingListerHost host;
    host.session.ArchivePath = Corpus("ssokolow/testfile.rar3.locked.rar");
    ListRar(host, rar);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].name, "testfile.txt");
    ASSERT_FALSE(host.contents.isEmpty());
    EXPECT_TRUE(host.contents[0].contains("LOCKED"));
}

namespace {

// An archive for the library with encrypted names: its password and the code it gives for a
// wrong one.
QString EncryptedNamesArchive(const QTemporaryDir& dir, const char* password, int wrongCode) {
    // The file holds one text line naming the password and the wrong-password code. It lives in
    // dir, so it goes with the temporary folder. The QFile closes on return, so its contents are
    // written before the path is used.
    const QString path = dir.filePath("names.rar");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("password=") + password + " wrong=" + QByteArray::number(wrongCode));
    return path;
}

// A scripted user for ListRar's password callbacks. ask counts its calls and returns the scripted
// answer, reporting false when the answer is empty. forget only counts its calls.
struct PasswordScript {
    QString answer;  // empty: the user cancels the password window
    int asks = 0;
    int forgets = 0;
    RarListPassword Password() {
        RarListPassword p;
        // Both lambdas capture this, so the script must outlive the returned RarListPassword. In
        // the tests it lives through the whole ListRar call.
        p.ask = [this](QString& out) {
            ++asks;
            out = answer;
            return !out.isEmpty();
        };
        p.forget = [this] { ++forgets; };
        return p;
    }
};

}  // namespace

// Names encrypted (archive flag 0x80): the password is asked before the first header is read
// and handed to the library, which then lists the entries.
TEST(RarLister, EncryptedNamesAskThePasswordBeforeTheHeaders) {
    QTemporaryDir dir;
    // Loads the library named by ENCRYPTED_NAMES_UNRAR instead of the own library; the assertion
    // below requires that it loads.
    TRAR rar(QStringList{ENCRYPTED_NAMES_UNRAR});
    ASSERT_TRUE(rar.LoadedDLL());
    RecordingListerHost host;
    host.session.ArchivePath = EncryptedNamesArchive(dir, "open-sesame", ERAR_BAD_PASSWORD);
    PasswordScript user{"open-sesame"};
    ListRar(host, rar, user.Password());
    // An accepted answer is asked for once and never forgotten.
    EXPECT_EQ(user.asks, 1);
    EXPECT_EQ(user.forgets, 0);
    EXPECT_TRUE(host.ui.boxes.empty()) << host.ui.Texts().join('|').toStdString();
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].dir + host.rows[0].name, "docs/secret.txt");
    EXPECT_EQ(host.rows[0].size, "5");
    ASSERT_FALSE(host.contents.isEmpty());
    EXPECT_TRUE(host.contents[0].contains("ENCRYPTED CONTENT"));
    // After listing, OnReqPassword is empty again, as the owner left it.
    EXPECT_FALSE(static_cast<bool>(rar.OnReqPassword)) << "the owner's (empty) handler is given back";
}

// A refused or missing password is told in one message; a password the archive refused is
// forgotten so it is not offered again.
TEST(RarLister, EncryptedNamesRefusedGiveOneMessage) {
    // Each case holds the user's answer, the library's code for a wrong password, text the box
    // must contain, and the expected number of forgets. Both ERAR_BAD_PASSWORD and ERAR_BAD_DATA
    // must read as a wrong password, while an empty answer forgets nothing.
    struct Case {
        const char* answer;
        int wrongCode;
        const char* says;
        int forgets;
    } cases[] = {
        {"guess", ERAR_BAD_PASSWORD, "the password is wrong", 1},
        {"guess", ERAR_BAD_DATA, "the password is wrong", 1},
        {"", ERAR_BAD_PASSWORD, "without its password", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + std::to_string(c.wrongCode));
        QTemporaryDir dir;
        TRAR rar(QStringList{ENCRYPTED_NAMES_UNRAR});
        RecordingListerHost host;
        host.session.ArchivePath = EncryptedNamesArchive(dir, "open-sesame", c.wrongCode);
        PasswordScript user{QString::fromUtf8(c.answer)};
        ListRar(host, rar, user.Password());
        EXPECT_EQ(user.asks, 1);
        EXPECT_EQ(user.forgets, c.forgets);
        EXPECT_TRUE(host.rows.empty());
        ASSERT_EQ(host.ui.boxes.size(), 1u);
        const QString box = host.ui.boxes[0].text;
        EXPECT_TRUE(box.contains(c.says)) << box.toStdString();
        // The single box must not blame the comment for the failure.
        EXPECT_FALSE(box.contains("comment")) << box.toStdString();
        EXPECT_EQ(host.standardEnds, 1);
    }
}

// Real archives with encrypted names, through Pellora's own library: the password is asked
// once, and the listing either shows the entries or says in one message why it cannot;
// never the comment message, which belongs to an unreadable comment.
TEST(RarLister, CorpusEncryptedNamesAskOnceAndNeverBlameTheComment) {
    struct Case {
        const char* file;
        const char* password;
    } cases[] = {
        {"phprar/encrypted_headers.rar", "samplepassword"},
        {"sharpcompress/Rar5.encrypted_filesAndHeader.rar", "test"},
        {"rarfile/rar3-comment-hpsw.rar", "password"},
        {"sharpcompress/Rar.encrypted_filesAndHeader.rar", "wrong one"},
    };
    // Builds the list of required corpus names from the cases themselves, so the list cannot drift
    // from them.
    PELLORA_REQUIRE_CORPUS(
        pellora::test::CorpusFiles(cases, [](const Case& c) { return rartest::CorpusName(c.file); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TRAR rar(OwnLibrary());
        RecordingListerHost host;
        host.session.ArchivePath = Corpus(c.file);
        PasswordScript user{QString::fromUtf8(c.password)};
        ListRar(host, rar, user.Password());
        EXPECT_EQ(user.asks, 1);
        // Every case must mark the session as having encrypted headers, whatever the outcome.
        EXPECT_TRUE(host.session.Flags.EncryptedHeaders);
        EXPECT_LE(host.ui.boxes.size(), 1u);
        for (const QString& box : host.ui.Texts()) {
            EXPECT_FALSE(box.contains("comment", Qt::CaseInsensitive)) << box.toStdString();
            EXPECT_TRUE(box.startsWith("The names in this archive are encrypted")) << box.toStdString();
        }
        // The last case gives a wrong password. An empty listing must be explained by exactly one
        // box, while a successful listing may show none.
        if (host.rows.empty()) EXPECT_EQ(host.ui.boxes.size(), 1u);
    }
}
