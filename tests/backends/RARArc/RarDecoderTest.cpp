// Pellora's own RAR decoders through TRAR: formats 1.5 to 4 (every method, solid archives,
// volume sets, AES encrypted data and headers) and encrypted format 5 archives, against the
// checksums the archives store.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include "RarTestSupport.h"

using pellora::TRAR;
using namespace rartest;

namespace {

// One corpus archive for the parameterized extraction test. The password answers any password
// request and is also set as the archive password. The entry count is compared with the rows the
// listing records, folders included, before anything is extracted.
struct DecodeCase {
    const char* file;
    const char* password;       // empty: none
    int entries;                // files and folders the extraction must produce
    bool macChecksums = false;  // format 5 with a password keeps MACs, checked inside the library
};

// Names each parameterized instance by its archive file in gtest output instead of by a byte dump
// of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.file; }

// Extracts `c` with the password given up front and checks every entry the listing showed.
void ExtractAndCheck(const DecodeCase& c) {
    // The extraction target; it is removed, with everything extracted into it, when the function
    // returns.
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus(c.file);
    // The handler holds the case by reference, which is fine because the case outlives the local
    // TRAR. It answers any password request made while listing, such as for archives whose headers
    // are encrypted. For cases without a password the answer is an empty string.
    rar.OnReqPassword = [&c](TRAR&, const RARHeaderDataEx&, QString& password) {
        password = QString::fromUtf8(c.password);
    };
    // Listing runs first so that rec.listed holds the names, flags, sizes and checksums that the
    // extracted files are checked against afterwards.
    rar.List();
    ASSERT_TRUE(rec.errors.empty()) << "listing: " << rec.errors.front();
    ASSERT_EQ(static_cast<int>(rec.listed.size()), c.entries);
    // For extraction the password is also given up front, besides the handler set above.
    rar.ArcPassword = QString::fromUtf8(c.password);
    rar.TargetDir = dir.path();
    // A second Recorder on the same object, so its errors cover the extraction alone; the
    // listing's errors stay in rec.
    Recorder extractRec(rar);
    EXPECT_TRUE(rar.Extract());
    EXPECT_TRUE(extractRec.errors.empty()) << extractRec.errors.front();
    // Each listed entry is looked up in the target folder by its listed name. Folders must exist
    // as folders, symbolic links are skipped, and every other entry must have the listed unpacked
    // size.
    for (const auto& e : rec.listed) {
        const QString path = dir.filePath(e.name);
        if (e.flags & RHDF_DIRECTORY) {
            EXPECT_TRUE(QFileInfo(path).isDir()) << e.name.toStdString();
            continue;
        }
        const QFileInfo info(path);
        if (info.isSymLink()) continue;
        EXPECT_EQ(info.size(), static_cast<qint64>(e.unpSize)) << e.name.toStdString();
        // A split entry lists the checksum of its first part; the size says enough there.
        if (!(e.flags & RHDF_SPLITAFTER) && !c.macChecksums) EXPECT_EQ(FileCrc(path), e.crc) << e.name.toStdString();
    }
}

// Fixture for the parameterized test; each DecodeCase in the instantiation below becomes one test
// instance.
class RarOwnDecoders : public ::testing::TestWithParam<DecodeCase> {};

// The test is skipped when the case's archive is not in the corpus. Otherwise the case is listed,
// extracted and checked.
TEST_P(RarOwnDecoders, ExtractsEveryEntryWithItsStoredChecksum) {
    PELLORA_REQUIRE_CORPUS(CorpusName(GetParam().file));
    ExtractAndCheck(GetParam());
}

// The third field is the number of listed rows, folders included. The fourth marks encrypted
// format 5 archives: their stored checksums are MACs, so for them only sizes are compared.
INSTANTIATE_TEST_SUITE_P(
    Corpus, RarOwnDecoders,
    ::testing::Values(
        // 2.9 to 4: LZ, the standard filters, PPMd, mixed blocks, solid
        DecodeCase{"sharpcompress/Rar.rar", "", 6}, DecodeCase{"sharpcompress/Rar4.rar", "", 5},
        DecodeCase{"libarchive/rar_filter.rar", "", 1}, DecodeCase{"libarchive/rar_compress_best.rar", "", 6},
        DecodeCase{"libarchive/rar_ppmd_lzss_conversion.rar", "", 1},
        DecodeCase{"libarchive/rar_multi_lzss_blocks.rar", "", 1}, DecodeCase{"sharpcompress/Rar.solid.rar", "", 6},
        DecodeCase{"phprar/solid.rar", "", 2}, DecodeCase{"ssokolow/testfile.rar3.solid.rar", "", 1},
        // 2.0 (with its audio mode) and 1.5
        DecodeCase{"sharpcompress/Rar2.rar", "", 5}, DecodeCase{"sharpcompress/Rar15.rar", "", 5},
        // volume sets, old and new naming, solid across volumes
        DecodeCase{"sharpcompress/Rar2.multi.rar", "", 5}, DecodeCase{"sharpcompress/Rar4.multi.part01.rar", "", 5},
        DecodeCase{"sharpcompress/Rar.multi.solid.part01.rar", "", 7}, DecodeCase{"rarfile/rar3-vols.part1.rar", "", 2},
        DecodeCase{"pyrescene/winrar2.80.rar", "", 6},
        // AES: data only, data and headers, solid, partly, over volumes
        DecodeCase{"sharpcompress/Rar.encrypted_filesOnly.rar", "test", 6},
        DecodeCase{"sharpcompress/Rar.encrypted_filesAndHeader.rar", "test", 6},
        DecodeCase{"sharpcompress/Rar.Encrypted.rar", "test", 5},
        DecodeCase{"sharpcompress/Rar.EncryptedParts.part01.rar", "test", 5},
        DecodeCase{"libarchive/rar4_solid_encrypted.rar", "password", 4},
        DecodeCase{"libarchive/rar4_solid_encrypted_filenames.rar", "password", 4},
        DecodeCase{"phprar/encrypted_headers.rar", "samplepassword", 2},
        DecodeCase{"phprar/secret-crypted-none.rar", "secret", 2},
        // the cipher of format 2.0
        DecodeCase{"rarfile/rar202-comment-psw.rar", "password", 2},
        // format 5, encrypted (data, headers, solid): the own format 5 decoder
        DecodeCase{"sharpcompress/Rar5.encrypted_filesOnly.rar", "test", 6, true},
        DecodeCase{"sharpcompress/Rar5.encrypted_filesAndHeader.rar", "test", 6, true},
        DecodeCase{"libarchive/rar5_solid_encrypted.rar", "password", 4, true},
        DecodeCase{"libarchive/rar5_solid_encrypted_filenames.rar", "password", 4, true},
        DecodeCase{"rarfile/rar5-hpsw.rar", "password", 2, true},
        DecodeCase{"rarfile/rar5-psw-blake.rar", "password", 2, true},
        DecodeCase{"patool/p.rar", "thereisnotry", 2, true}));

// Extracts only the last file of a solid archive. Its checksum must match, and it must be the only
// file written under the target folder.
TEST(RarOwnDecoders, OneEntryOfASolidArchiveNeedsTheOnesBeforeIt) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.solid.rar");
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("sharpcompress/Rar.solid.rar");
    rar.List();
    // The last file: every file before it in the archive must be unpacked (and not written).
    auto last = std::find_if(rec.listed.rbegin(), rec.listed.rend(),
                             [](const ListedEntry& e) { return !(e.flags & RHDF_DIRECTORY); });
    ASSERT_NE(last, rec.listed.rend());
    // The chosen file must not be the first listed entry. Otherwise no entry comes before it and
    // the test would prove nothing about earlier ones.
    ASSERT_NE(last->name, rec.listed.front().name);
    // Only this name is requested. The check on written files below shows that the earlier entries
    // are not created on disk.
    rar.FilesToExtract = QStringList{last->name};
    rar.TargetDir = dir.path();
    EXPECT_TRUE(rar.Extract());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(FileCrc(dir.filePath(last->name)), last->crc);
    QStringList written;
    // Collects every regular file under the target, relative to it. QDir::Files leaves folders
    // out, so parent folders created for the file do not fail the comparison.
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << QDir(dir.path()).relativeFilePath(it.next());
    EXPECT_EQ(written, QStringList{last->name});
}

// One wrong-password scenario: the archive, the password passed as ArcPassword, and the error code
// the recorder must hold first.
struct PasswordCase {
    const char* file;
    const char* password;  // given up front; empty: none
    int error;             // the first error reported
};

// Prints the password in quotes, so the empty-password instances are told apart from the wrong
// ones.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.file << " '" << c.password << "'"; }

class RarPasswords : public ::testing::TestWithParam<PasswordCase> {};

// Wrong and missing passwords are said as such, never as damage; plain entries still come out.
TEST_P(RarPasswords, WrongOrMissingPasswordIsReportedAsSuch) {
    const PasswordCase& c = GetParam();
    PELLORA_REQUIRE_CORPUS(CorpusName(c.file));
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus(c.file);
    // No password handler is set here, so ArcPassword is the only password the extraction gets. An
    // empty one gives the missing-password case.
    rar.ArcPassword = QString::fromUtf8(c.password);
    rar.TargetDir = dir.path();
    // Extraction must fail as a whole. The first recorded error must be the expected password
    // code, not a data error.
    EXPECT_FALSE(rar.Extract());
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(rec.errors.front(), c.error);
    // Nothing half-decrypted is left behind.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    // The iterator's next() is evaluated only for the failure message, where it names the first
    // file left behind.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

// Covers format 4 and format 5 archives, solid and not, and the format 2.0 cipher. Each gets a
// wrong password, and some also get none.
INSTANTIATE_TEST_SUITE_P(
    Corpus, RarPasswords,
    ::testing::Values(PasswordCase{"sharpcompress/Rar.encrypted_filesOnly.rar", "wrong", ERAR_BAD_PASSWORD},
                      PasswordCase{"sharpcompress/Rar.encrypted_filesOnly.rar", "", ERAR_MISSING_PASSWORD},
                      PasswordCase{"libarchive/rar4_solid_encrypted.rar", "wrong", ERAR_BAD_PASSWORD},
                      PasswordCase{"rarfile/rar202-comment-psw.rar", "wrong", ERAR_BAD_PASSWORD},
                      PasswordCase{"sharpcompress/Rar5.encrypted_filesOnly.rar", "wrong", ERAR_BAD_PASSWORD},
                      PasswordCase{"libarchive/rar5_solid_encrypted.rar", "", ERAR_MISSING_PASSWORD}));

// Lists the same archive twice with fresh objects, first answering the password request with a
// wrong password and then with the right one.
TEST(RarPasswords, WrongPasswordForEncryptedHeadersIsSaidWhileListing) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.encrypted_filesAndHeader.rar");
    // A new TRAR and Recorder for each answer, so nothing from the wrong attempt carries over into
    // the right one.
    for (const char* answer : {"wrong", "test"}) {
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        int asked = 0;
        rar.OnReqPassword = [&](TRAR&, const RARHeaderDataEx&, QString& password) {
            ++asked;
            password = QString::fromUtf8(answer);
        };
        rar.ArchiveName = Corpus("sharpcompress/Rar.encrypted_filesAndHeader.rar");
        rar.List();
        // Exactly one request in both runs, so a wrong answer is not asked for again.
        EXPECT_EQ(asked, 1);
        if (std::string(answer) == "wrong") {
            // With the wrong password no entry is listed, and the only error is the bad-password
            // code rather than a damaged-archive code.
            EXPECT_TRUE(rec.listed.empty());
            EXPECT_EQ(rec.errors, std::vector<int>{ERAR_BAD_PASSWORD});
        } else {
            EXPECT_EQ(rec.listed.size(), 6u);
            EXPECT_TRUE(rec.errors.empty());
        }
    }
}

// The two entries were made with different passwords, and ArcPassword fits only the first. The
// second must fail as a wrong password while the first is still written intact.
TEST(RarPasswords, EntryWithAnotherPasswordIsAWrongPasswordNotDamage) {
    PELLORA_REQUIRE_CORPUS("rar/phprar/encrypted_only_files.rar");
    QTemporaryDir dir;
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = Corpus("phprar/encrypted_only_files.rar");
    rar.ArcPassword = QStringLiteral("samplepassword");
    rar.TargetDir = dir.path();
    EXPECT_FALSE(rar.Extract());
    // rec.finished holds one name and success flag for each entry the extraction processed.
    ASSERT_EQ(rec.finished.size(), 2u);
    EXPECT_TRUE(rec.finished[0].second);   // its password is the archive's
    EXPECT_FALSE(rec.finished[1].second);  // made with a password of its own
    EXPECT_EQ(rec.errors, std::vector<int>{ERAR_BAD_PASSWORD});
    // The first entry must hold exactly its known text, so the second entry's failure neither
    // stopped it nor spoiled it.
    EXPECT_EQ(ReadAll(dir.filePath(rec.finished[0].first)), QByteArray("Encrypted file 1 contents."));
}

// Truncates five archives of different formats and methods at three points each, then tests every
// truncated copy. Each must fail with at least one recorded error instead of crashing.
TEST(RarDamaged, CutArchivesEndWithAnErrorNotACrash) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar.rar", "rar/sharpcompress/Rar15.rar", "rar/sharpcompress/Rar2.rar",
                           "rar/libarchive/rar_ppmd_lzss_conversion.rar", "rar/sharpcompress/Rar.solid.rar");
    for (const char* file : {"sharpcompress/Rar.rar", "sharpcompress/Rar15.rar", "sharpcompress/Rar2.rar",
                             "libarchive/rar_ppmd_lzss_conversion.rar", "sharpcompress/Rar.solid.rar"}) {
        const QByteArray whole = ReadAll(Corpus(file));
        // Cuts at 30%, 70% and 97% of the size, so the archive ends at different depths. For a
        // 10000-byte archive that is 3000, 7000 and 9700 bytes.
        for (const double share : {0.3, 0.7, 0.97}) {
            QTemporaryDir dir;
            const QString cut = dir.filePath("cut.rar");
            QFile out(cut);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // The product size * share is converted to int, which drops any fraction.
            out.write(whole.left(static_cast<int>(whole.size() * share)));
            out.close();
            TRAR rar(OwnLibrary());
            Recorder rec(rar);
            rar.ArchiveName = cut;
            EXPECT_FALSE(rar.Test()) << file << " " << share;
            EXPECT_FALSE(rec.errors.empty()) << file << " " << share;
        }
    }
}

// Format 5 keeps a BLAKE2sp digest (as a MAC when encrypted) in place of a CRC when asked to:
// data that does not match the stored digest is an error. The digest of every file header is
// changed by one bit and the header's own CRC made right again.
TEST(RarDamaged, DataThatMissesItsBlake2DigestIsAnError) {
    // Needs the encrypted format 5 archive that stores BLAKE2sp digests.
    PELLORA_REQUIRE_CORPUS("rar/rarfile/rar5-psw-blake.rar");
    QByteArray bytes = ReadAll(Corpus("rarfile/rar5-psw-blake.rar"));
    // Reads one format 5 variable-length integer at `at` and advances past it. Each byte gives
    // seven bits, lowest group first, and a byte with its top bit clear ends the number. For
    // example, the bytes 0x85 0x01 give 5 + (1 << 7) = 133. Reading also stops at the end of the
    // buffer.
    auto vint = [&bytes](int& at) {
        quint64 v = 0;
        for (int shift = 0; at < bytes.size(); shift += 7) {
            const auto b = static_cast<unsigned char>(bytes[at++]);
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    };
    int changed = 0;
    // Walks the headers that follow the 8-byte format 5 signature. Each header is a 4-byte CRC,
    // then a vint size counted from the byte after that vint, then the type and flags. Flag 1 adds
    // an extra-area size and flag 2 adds a data-area size.
    for (int at = 8; at + 7 < bytes.size();) {
        const int start = at;
        int p = at + 4;
        // The size covers the header from body onward, so the header ends at body + size.
        const int size = static_cast<int>(vint(p));
        const int body = p;
        const quint64 type = vint(p);
        const quint64 flags = vint(p);
        // The extra-area size is read only to step past it; the search below scans the whole
        // header body anyway.
        if (flags & 1) vint(p);
        const quint64 data = (flags & 2) ? vint(p) : 0;
        // An extra record "size 34, type 2 (hash), BLAKE2sp" inside a file header.
        const int found = bytes.mid(body, size).indexOf(QByteArray("\x22\x02\x00", 3));
        // Only file headers (type 2) that contain the hash record are changed. The search stays
        // inside the header body and never reaches the packed data.
        if (type == 2 && found >= 0) {
            // The digest starts right after the three matched bytes. Flipping its lowest bit keeps
            // the header readable but makes the digest wrong.
            const int digest = body + found + 3;
            bytes[digest] = static_cast<char>(bytes[digest] ^ 0x01);
            // The header CRC is recomputed with zlib over everything from just after the CRC field
            // to body + size, then stored little-endian at start. The header therefore still
            // passes its own check, and only the digest comparison can fail.
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + start + 4),
                                    static_cast<uInt>(body + size - start - 4));
            for (int i = 0; i < 4; ++i) bytes[start + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
            ++changed;
        }
        // The next header begins after this header's data area; without flag 2, data is 0.
        at = body + size + static_cast<int>(data);
    }
    // Fails when no file header carried the record, because the test would otherwise check an
    // unchanged archive.
    ASSERT_GT(changed, 0);
    QTemporaryDir dir;
    const QString copy = dir.filePath("digest.rar");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    TRAR rar(OwnLibrary());
    Recorder rec(rar);
    rar.ArchiveName = copy;
    // The right password is given, so any failure must come from the changed digests and not from
    // the key.
    rar.ArcPassword = QStringLiteral("password");
    EXPECT_FALSE(rar.Test());
    EXPECT_FALSE(rec.errors.empty());
}

// Flips bit 0x10 in every 7919th byte, from offset 2000 up to 100 bytes before the end. For a
// 20000-byte archive those are bytes 2000, 9919 and 17838.
TEST(RarDamaged, FlippedBitsInPackedDataAreACrcError) {
    PELLORA_REQUIRE_CORPUS("rar/sharpcompress/Rar2.rar", "rar/sharpcompress/Rar15.rar", "rar/sharpcompress/Rar.rar");
    for (const char* file : {"sharpcompress/Rar2.rar", "sharpcompress/Rar15.rar", "sharpcompress/Rar.rar"}) {
        QByteArray bytes = ReadAll(Corpus(file));
        for (int at = 2000; at < bytes.size() - 100; at += 7919) bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        QTemporaryDir dir;
        const QString copy = dir.filePath("flipped.rar");
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        TRAR rar(OwnLibrary());
        Recorder rec(rar);
        rar.ArchiveName = copy;
        EXPECT_FALSE(rar.Test()) << file;
        EXPECT_FALSE(rec.errors.empty()) << file;
        // Every recorded error must be a data error or an archive error; any other code fails the
        // test.
        for (int code : rec.errors)
            EXPECT_TRUE(code == ERAR_BAD_DATA || code == ERAR_BAD_ARCHIVE) << file << " " << code;
    }
}

}  // namespace
