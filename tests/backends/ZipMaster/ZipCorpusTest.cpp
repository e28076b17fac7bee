/*
 * Runs the ZIP reader over the test corpus. One test walks every file under the zip folder,
 * test-extracting each and then extracting it into a folder of its own. It then checks the results
 * for links and leftover temporary files. Another test checks entry and pass counts for named
 * archives. The last extracts an archive with escaping names and expects only its one good file on
 * disk.
 */
#include <gtest/gtest.h>

#include <QDirIterator>

#include "ZipTestSupport.h"

using namespace pellora;
using namespace ziptest;

// Every ZIP of the corpus (damaged and hostile ones included) is read, tested and extracted
// without a crash, a hang, a link or a file outside its target.
TEST(ZipCorpus, EveryArchiveExtractsSafely) {
    PELLORA_REQUIRE_CORPUS("zip");
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("target"));
    QDirIterator it(Corpus(QStringLiteral("zip")), QDir::Files, QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        const QString archive = it.next();
        TZipMaster zip;
        zip.SetZipFileName(archive);
        zip.Password = QStringLiteral("test");
        zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
        zip.ExtrOptions = ExtrTest;
        zip.Extract();
        // Whatever the archive, the number of entries that passed may not exceed the number of
        // entries.
        EXPECT_LE(zip.SuccessCnt(), zip.Count()) << archive.toStdString();
        // Each archive gets its own numbered folder under target.
        zip.ExtrBaseDir = target + QLatin1Char('/') + QString::number(n++);
        zip.ExtrOptions = ExtrDirNames | ExtrOverWrite;
        zip.Extract();
    }
    EXPECT_GT(n, 100);
    // Only target may be left in the temporary folder, so no work file was written beside it.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("target")});
    QDirIterator all(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QFileInfo info(all.next());
        EXPECT_FALSE(info.isSymLink()) << info.filePath().toStdString();
        EXPECT_FALSE(info.fileName().startsWith(QLatin1String(".plr")))
            << "temporary file left: " << info.filePath().toStdString();
    }
}

TEST(ZipCorpus, KnownArchivesGiveKnownResults) {
    // A count of -1 skips the entry count check; a tested value of -1 means every entry must pass.
    struct Case {
        const char* file;
        const char* password;
        int count;
        int tested;
    } cases[] = {
        {"zip/libzip/hmac-error.zip", "1234", 1, 0},  // a changed AES entry is caught
        {"zip/libzip/encrypt-aes128.zip", "foofoofoo", 2, 2},
        {"zip/libzip/encrypt-aes192.zip", "foofoofoo", 2, 2},
        {"zip/libzip/encrypt-aes256.zip", "foofoofoo", 2, 2},
        {"zip/libzip/encrypt.zip", "foo", 2, 2},
        {"zip/libzip/encrypt-1234.zip", "1234", 1, 1},
        {"zip/sharpcompress/Zip.deflate.WinzipAES.zip", "test", -1, -1},
        {"zip/sharpcompress/zipcrypto.zip", "test", -1, -1},
        {"zip/libzip/zip64-in-archive-comment.zip", "", 1, 1},  // a fake end record in the comment
        {"zip/libzip/zip-in-archive-comment.zip", "", 1, 1},
        {"zip/libzip/junk-at-start.zip", "", 3, 3},
        {"zip/libzip/junk-at-end.zip", "", 3, 3},
        {"zip/libzip/test-cp437-comment-utf-8.zip", "", 16, 16},
    };
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(cases, &Case::file));
    for (const Case& c : cases) {
        TZipMaster zip;
        zip.SetZipFileName(Corpus(QString::fromUtf8(c.file)));
        zip.Password = QString::fromUtf8(c.password);
        zip.ExtrOptions = ExtrTest;
        zip.Extract();
        if (c.count >= 0) EXPECT_EQ(zip.Count(), c.count) << c.file;
        EXPECT_EQ(zip.SuccessCnt(), c.tested >= 0 ? c.tested : zip.Count()) << c.file;
    }
}

TEST(ZipCorpus, EvilNamesAreSkippedAndNamed) {
    PELLORA_REQUIRE_CORPUS("zip/sharpcompress/Zip.Evil.zip");
    QTemporaryDir tmp;
    // The target lies four levels below the temporary folder. A name climbing a few levels out of
    // it still lands inside, where the count below sees it.
    const QString target = tmp.filePath(QStringLiteral("a/b/c/target"));
    TZipMaster zip;
    EventLog log;
    log.Attach(zip);
    zip.SetZipFileName(Corpus(QStringLiteral("zip/sharpcompress/Zip.Evil.zip")));
    zip.ExtrBaseDir = target;
    zip.ExtrOptions = ExtrDirNames;
    EXPECT_EQ(zip.Extract(), 1);
    EXPECT_EQ(TreeContents(tmp.path()).size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/good.txt")));
    EXPECT_EQ(log.messages.filter(QStringLiteral("leaves the target folder")).size(), 1);
}
