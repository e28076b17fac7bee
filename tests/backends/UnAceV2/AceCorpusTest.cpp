// Every intact ACE archive of the corpus lists, tests and extracts through the loaded
// library and the callbacks, and the extracted files match the published checksums.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTextStream>

#include "AceTestSupport.h"

using namespace acetest;

namespace {

// One corpus archive per row, run through three tests: list, test and extract. The files count is
// checked three ways: against listing rows, against "Testing  " log lines, and against regular
// files found after extraction. The password is converted from UTF-8 and given to both test and
// extract. The expected path is relative to expected/ace in the corpus, and the extract test
// checks checksums only when it is non-empty.
struct CorpusCase {
    const char* archive;
    const char* expected;  // checksum list under expected/ace, "" when there is none
    int files;             // rows of the listing (folders get none)
    const char* password;
    bool everyListedFile;  // false: the list names alternatives, one of which is there
};

// Each row becomes three test instances through INSTANTIATE_TEST_SUITE_P. Only the patool row sets
// everyListedFile to false, so only there may listed files be absent after extraction.
const CorpusCase kCases[] = {
    {"ace/patool/t.ace", "patool/t.ace.txt", 1, "", false},
    {"ace/sflock/ace_nested.ace", "", 1, "", true},
    {"ace/sflock/ace_nested2.ace", "", 1, "", true},
    {"ace/sflock/ace_plain.ace", "", 1, "", true},
    {"ace/sharpcompress/Ace.encrypted.ace", "sharpcompress/Ace.encrypted.ace.txt", 3, "test", true},
    {"ace/sharpcompress/Ace.method1-solid.ace", "sharpcompress/Ace.method1-solid.ace.txt", 3, "", true},
    {"ace/sharpcompress/Ace.method1.ace", "sharpcompress/Ace.method1.ace.txt", 3, "", true},
    {"ace/sharpcompress/Ace.method2-solid.ace", "sharpcompress/Ace.method2-solid.ace.txt", 3, "", true},
    {"ace/sharpcompress/Ace.method2.ace", "sharpcompress/Ace.method2.ace.txt", 3, "", true},
    {"ace/sharpcompress/Ace.store.ace", "sharpcompress/Ace.store.ace.txt", 3, "", true},
    {"ace/sharpcompress/Ace.store.largefile.ace", "", 1, "", true},
    {"ace/sharpcompress/Ace.store.split.ace", "", 3, "", true},
    {"ace/unace/ALCHT.ACE", "", 1, "", true},
    {"ace/unace/Patch.ace", "unace/Patch.ace.txt", 1, "", true},
    {"ace/unace/ZGFX2.ace", "unace/ZGFX2.ace.txt", 223, "", true},
    {"ace/unace/dir2.ace", "unace/dir2.ace.txt", 35, "", true},
    {"ace/unace/multivol2.ace", "unace/multivol2.ace.txt", 37, "", true},
    {"ace/unace/multivolume.ace", "unace/multivolume.ace.txt", 77, "", true},
    {"ace/unace/onefile.ace", "unace/onefile.ace.txt", 1, "", true},
    {"ace/unace/passwd2.ace", "unace/passwd2.ace.txt", 1, "1234", true},
    {"ace/unace/trps.ace", "unace/trps.ace.txt", 1, "", true},
    {"ace/unace/zdir.ace", "unace/zdir.ace.txt", 20, "", true},
    {"ace/unarc/license1.ace", "unarc/license1.ace.txt", 1, "", true},
    {"ace/unarc/license2.ace", "unarc/license2.ace.txt", 1, "", true},
};

struct ExpectedFile {
    QString path;
    QByteArray hash;  // md5 (32 hex digits) or sha256 (64)
};

// Reads a checksum list: the first space-separated token is the hash and the last is the path, so
// "0cc1 sub/a.txt" gives path "sub/a.txt" and hash "0cc1". A file that cannot be opened yields an
// empty list, which the extract test rejects with ASSERT_FALSE.
std::vector<ExpectedFile> ReadExpected(const QString& file) {
    std::vector<ExpectedFile> list;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
    QTextStream in(&f);
    bool inDirs = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // A "===" line starts a section, and every line until the next "===" line is skipped when
        // the header names ".dirs".
        if (line.startsWith(QLatin1String("==="))) {
            inDirs = line.contains(QLatin1String(".dirs"));
            continue;
        }
        if (inDirs || line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty()) continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with a single token cannot hold both a hash and a path, so they are dropped.
        if (parts.size() < 2) continue;
        list.push_back({parts.last(), parts.first().toLatin1()});
    }
    return list;
}

class AceCorpus : public ::testing::TestWithParam<CorpusCase> {
protected:
    // The checksum list is required as well only when the case names one. The session is reset
    // before the fake host is attached, and the library is loaded into the fixture's temporary
    // folder.
    void SetUp() override {
        const CorpusCase& c = GetParam();
        if (*c.expected)
            PELLORA_REQUIRE_CORPUS(c.archive, QStringLiteral("expected/ace/") + QLatin1String(c.expected));
        else
            PELLORA_REQUIRE_CORPUS(c.archive);
        ResetSession();
        pellora::SetAceHost(&host);
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(pellora::EnsureAceLibrary(host, LibraryFolder(), temp.path()));
    }
    // Detaches the host, because the FakeAceHost member is destroyed with the fixture and must not
    // receive later callbacks.
    void TearDown() override { pellora::SetAceHost(nullptr); }

    FakeAceHost host;
    QTemporaryDir temp;
};

TEST_P(AceCorpus, ListsEveryFileWithSizesAndAvLine) {
    const CorpusCase& c = GetParam();
    EXPECT_EQ(pellora::AceList(Corpus(c.archive)), 0);
    EXPECT_EQ(int(host.rows.size()), c.files);
    ASSERT_FALSE(host.contents.empty());
    EXPECT_TRUE(host.contents.front().startsWith(QLatin1String("Archive AV signature : ")));
    std::int64_t total = 0;
    for (const auto& row : host.rows) {
        EXPECT_FALSE(row.name.isEmpty());
        EXPECT_TRUE(row.ratioText.endsWith(QLatin1Char('%')));
        // Each row's size text is summed, and the total must equal TotalSize as accumulated by the
        // listing.
        total += row.sizeText.toLongLong();
    }
    EXPECT_EQ(pellora::AceState().TotalSize, total);
    // The streamed text is built only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text.toStdString();
}

TEST_P(AceCorpus, TestsWithoutCrcErrors) {
    const CorpusCase& c = GetParam();
    EXPECT_EQ(pellora::AceTest(Corpus(c.archive), QString::fromUtf8(c.password)), 0);
    EXPECT_EQ(pellora::AceState().AceCrcErrors, 0);
    int tested = 0;
    // Note the two spaces after "Testing", which must match the log prefix exactly.
    for (const QString& line : host.log) tested += line.startsWith(QLatin1String("Testing  ")) ? 1 : 0;
    EXPECT_EQ(tested, c.files);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text.toStdString();
}

TEST_P(AceCorpus, ExtractsFilesMatchingTheirChecksums) {
    const CorpusCase& c = GetParam();
    const QString dest = temp.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(dest));
    EXPECT_EQ(pellora::AceExtract(Corpus(c.archive), dest, QString::fromUtf8(c.password), QString(), false), 0);
    EXPECT_EQ(pellora::AceState().AceCrcErrors, 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text.toStdString();

    int extracted = 0;
    // QDir::Files counts only regular files, which matches the rule that folders get no listing
    // row.
    QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++extracted;
    }
    EXPECT_EQ(extracted, c.files);

    if (!*c.expected) return;
    const auto expected = ReadExpected(Corpus(QStringLiteral("expected/ace/") + QLatin1String(c.expected)));
    ASSERT_FALSE(expected.empty());
    int matched = 0;
    for (const ExpectedFile& e : expected) {
        const QString path = dest + QLatin1Char('/') + e.path;
        if (!QFile::exists(path)) {
            // When the list names alternatives, a missing one is allowed, but at least one entry
            // must match (checked below).
            EXPECT_FALSE(c.everyListedFile) << "missing " << e.path.toStdString();
            continue;
        }
        // The hash length picks the algorithm (32 hex digits means MD5, anything else SHA-256),
        // and the comparison is lowercase.
        auto algorithm = e.hash.size() == 32 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256;
        EXPECT_EQ(FileHash(path, algorithm), e.hash.toLower()) << e.path.toStdString();
        ++matched;
    }
    EXPECT_GT(matched, 0);
}

// gtest parameter names may contain only letters, digits and underscores, so "ace/unace/ZGFX2.ace"
// becomes "ace_unace_ZGFX2_ace". The cast to unsigned char keeps isalnum defined for bytes above
// 127.
std::string CaseName(const ::testing::TestParamInfo<CorpusCase>& info) {
    std::string name = info.param.archive;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, AceCorpus, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
