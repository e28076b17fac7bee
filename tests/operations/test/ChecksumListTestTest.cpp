// The SFV and MD5 list test: verdicts in the list, the summary, the folder question, Esc,
// lower-case digits, unreadable files and the unattended start mode.
#include "TestFixture.h"

#include <QCryptographicHash>
#include <zlib.h>

using namespace pellora;

namespace {

// The zlib CRC-32 starts from crc32(0, Z_NULL, 0), the initial value. It is formatted as exactly 8
// lower-case hex digits padded with zeros, so a CRC of 0x1a2b gives "00001a2b".
QString CrcOf(const QByteArray& bytes) {
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

}  // namespace

// The checksum-list fixture adds a builder for an SFV list and a reader for the verdict column.
class ChecksumListTest : public TestOpFixture {
protected:
    // Files one.txt, two.txt, three.txt in `folder` and an SFV list of them at `list`, with
    // the CRCs in lower case as several tools write them.
    void MakeList(const QString& folder, const QString& list) {
        // The list opens with two lines starting with ';'. The tests expect three rows, so these
        // lines must not become entries.
        QByteArray text = "; made by a tool\r\n;\r\n";
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            // Each file holds its own name repeated 1000 times, so the three files and their CRCs
            // differ.
            const QByteArray bytes = QByteArray(name).repeated(1000);
            Write(folder + "/" + name, bytes);
            // One "name crc" line per file, ending in CRLF, in the order one, two, three, which is
            // the order of the rows.
            text += QByteArray(name) + " " + CrcOf(bytes).toLatin1() + "\r\n";
        }
        Write(list, text);
    }
    // AttrText holds each row's verdict: "OK", "ERROR", "not found", or "?" for a row that was not
    // tested.
    QStringList Verdicts() {
        QStringList out;
        for (int r = 0; r < c->Model().Count(); ++r) out << c->Model().Row(r).AttrText;
        return out;
    }
};

TEST_F(ChecksumListTest, LowerCaseDigitsOfIntactFilesAreOk) {
    MakeList(Path("files"), Path("files/all.sfv"));
    OpenArchive(Path("files/all.sfv"));
    ASSERT_EQ(c->Model().Count(), 3);
    Test();
    EXPECT_EQ(Verdicts(), (QStringList{"OK", "OK", "OK"}));
    EXPECT_EQ(ui.Texts(), QStringList{"Archive is OK"});
    // The files sit next to the list, so no folder is asked for. The log alternates each file's
    // full path with its verdict.
    EXPECT_TRUE(folderQuestions.isEmpty());
    EXPECT_EQ(c->LastOutput(), (QStringList{Path("files/one.txt"), "file is OK", Path("files/two.txt"), "file is OK",
                                            Path("files/three.txt"), "file is OK"}));
}

TEST_F(ChecksumListTest, OneChangedOneMissingGivesTheVerdictsAndTheSummary) {
    MakeList(Path("files"), Path("files/all.sfv"));
    Write(Path("files/one.txt"), "changed");
    QFile::remove(Path("files/three.txt"));
    OpenArchive(Path("files/all.sfv"));
    Test();
    // The rewritten one.txt gives ERROR and the deleted three.txt gives "not found". The summary
    // box counts each kind instead of saying OK.
    EXPECT_EQ(Verdicts(), (QStringList{"ERROR", "OK", "not found"}));
    EXPECT_EQ(ui.Texts(), QStringList{"1 File(s) CRC-Error,  1 File(s) not found"});
    EXPECT_EQ(c->LastOutput(), (QStringList{Path("files/one.txt"), "CRC-Error", Path("files/two.txt"), "file is OK",
                                            Path("files/three.txt"), "not found"}));
    EXPECT_TRUE(c->Busy());
}

// Only rows 1 and 2 are selected, so row 0 keeps "?" although its file was changed, and the
// summary is OK.
TEST_F(ChecksumListTest, OnlyTheSelectedEntriesAreTested) {
    MakeList(Path("files"), Path("files/all.sfv"));
    Write(Path("files/one.txt"), "changed");
    OpenArchive(Path("files/all.sfv"));
    selected = {1, 2};
    Test();
    EXPECT_EQ(Verdicts(), (QStringList{"?", "OK", "OK"}));
    EXPECT_EQ(ui.Texts(), QStringList{"Archive is OK"});
}

// The listed files are not beside the list, so the user is asked for a folder, starting at the
// list's folder with a trailing slash. The default empty folderAnswer acts as a cancel.
TEST_F(ChecksumListTest, FilesInAnotherFolderAreLookedForWhereTheUserSays) {
    MakeList(Path("elsewhere"), Path("lists/all.sfv"));
    OpenArchive(Path("lists/all.sfv"));
    // Cancel: nothing is tested.
    Test();
    EXPECT_EQ(folderQuestions, QStringList{Path("lists") + "/"});
    EXPECT_EQ(Verdicts(), (QStringList{"?", "?", "?"}));
    EXPECT_TRUE(ui.Texts().isEmpty());
    // A folder chosen: its files are tested.
    folderAnswer = Path("elsewhere");
    Test();
    EXPECT_EQ(Verdicts(), (QStringList{"OK", "OK", "OK"}));
    EXPECT_EQ(ui.Texts(), QStringList{"Archive is OK"});
}

// The -sfvtest command line never asks for a folder. It looks in the list's own folder, where all
// three files are missing, so the summary counts 3 not found.
TEST_F(ChecksumListTest, TheStartModeTestsTheListsOwnFolderWithoutAsking) {
    MakeList(Path("elsewhere"), Path("lists/all.sfv"));
    c->RunCommandLine({"-sfvtest", Path("lists/all.sfv")});
    EXPECT_TRUE(folderQuestions.isEmpty());
    EXPECT_EQ(Verdicts(), (QStringList{"not found", "not found", "not found"}));
    EXPECT_EQ(ui.Texts(), QStringList{"0 File(s) CRC-Error,  3 File(s) not found"});
}

// onProcessEvents runs whenever the controller pumps events. Once row 0 shows OK, it scripts "Yes"
// to the cancel question and presses Esc once, so rows 1 and 2 stay "?".
TEST_F(ChecksumListTest, EscStopsAfterTheCurrentFile) {
    MakeList(Path("files"), Path("files/all.sfv"));
    OpenArchive(Path("files/all.sfv"));
    bool asked = false;
    ui.onProcessEvents = [&] {
        if (!asked && c->Model().Row(0).AttrText == "OK") {
            asked = true;
            ui.answers = {0};  // "Cancel operation ?" Yes
            c->EscPressed();
        }
    };
    Test();
    ui.onProcessEvents = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_EQ(Verdicts(), (QStringList{"OK", "?", "?"}));
    // The question box text, trailing space included, is the only box; no summary follows.
    EXPECT_EQ(ui.Texts(), QStringList{"Cancel operation ? "});
    EXPECT_TRUE(c->Busy());
}

// A folder named like the listed file counts as "not found". An empty file's CRC is zero, so a
// listed 00000000 is OK.
TEST_F(ChecksumListTest, AFolderInPlaceOfTheFileIsNotFoundAndAnEmptyFileMatchesZeros) {
    Write(Path("files/empty.sfv"), "locked.bin 00000000\r\n");
    QDir().mkpath(Path("files/locked.bin"));  // exists, but is no file that can be read
    Write(Path("files/real.bin"), "");
    OpenArchive(Path("files/empty.sfv"));
    Test();
    EXPECT_EQ(Verdicts(), QStringList{"not found"});
    // An empty file has the all-zero CRC and is OK.
    Write(Path("files/empty.sfv"), "real.bin 00000000\r\n");
    OpenArchive(Path("files/empty.sfv"));
    Test();
    EXPECT_EQ(Verdicts(), QStringList{"OK"});
}

TEST_F(ChecksumListTest, Md5ListInLowerCaseAndAChangedFile) {
    const QByteArray bytes = QByteArray("iso image").repeated(5000);
    Write(Path("md/a.iso"), bytes);
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    // The MD5 list uses the "MD5 (name) = digest" form, and toHex writes the digest in lower case.
    Write(Path("md/a.md5"), "MD5 (a.iso) = " + digest + "\n");
    OpenArchive(Path("md/a.md5"));
    ASSERT_EQ(c->Model().Count(), 1);
    Test();
    EXPECT_EQ(Verdicts(), QStringList{"OK"});
    EXPECT_EQ(ui.Texts(), QStringList{"Archive is OK"});
    // One extra byte appended to a.iso changes its digest, so the same list now gives ERROR and
    // the summary counts one error.
    Write(Path("md/a.iso"), bytes + "x");
    Test();
    EXPECT_EQ(Verdicts(), QStringList{"ERROR"});
    EXPECT_EQ(ui.Texts(), QStringList{"1 File(s) CRC-Error,  0 File(s) not found"});
}

// The built program is run as a separate process with an offscreen platform, the non-interactive
// flag, and both config files in the temporary folder. It must end by itself within 60 seconds.
TEST_F(ChecksumListTest, HeadlessStartModeRunsTheTestAndEnds) {
    MakeList(Path("files"), Path("files/all.sfv"));
    Write(Path("files/one.txt"), "changed");
    QFile::remove(Path("files/three.txt"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PELLORA_NONINTERACTIVE", "1");
    env.insert("PELLORA_USER_CONFIG", Path("user"));
    env.insert("PELLORA_MACHINE_CONFIG", Path("machine"));
    p.setProcessEnvironment(env);
    p.start(PELLORA_BINARY_DIR "/bin/pellora", {"-sfvtest", Path("files/all.sfv")});
    ASSERT_TRUE(p.waitForFinished(60000));  // it ends by itself
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // In this mode the summary goes to standard error after a ": ". The changed and the missing
    // file are both counted, and no OK is reported.
    EXPECT_TRUE(err.contains(": 1 File(s) CRC-Error,  1 File(s) not found\n")) << err.toStdString();
    EXPECT_FALSE(err.contains("Archive is OK"));
}
