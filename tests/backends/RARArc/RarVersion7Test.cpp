// Format 5 archives written by RAR 7: compression version 1 (80 distance codes, a dictionary
// with a fraction). No free tool writes them, so the archives here are built byte by byte: a
// block of Huffman tables and a few codes, packed for either table layout, in an archive whose
// file header says version 0 or 1. The version 0 build is unpacked by libarchive, which shows
// that the hand-made stream is right; the version 1 build by Pellora's own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include "RarCompressionInfo.h"
#include "RarTestSupport.h"

using pellora::TRAR;
using plr_unrar::ParseRar5CompressionInfo;
using namespace rartest;

namespace {

constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

// The compression field: version, method, dictionary exponent (128 KiB << n) and fraction.
std::uint64_t Field(unsigned version, unsigned method, unsigned exponent, unsigned fraction) {
    return version | (std::uint64_t(method) << 7) | (std::uint64_t(exponent) << 10) | (std::uint64_t(fraction) << 15);
}

struct FieldCase {
    std::uint64_t field;
    unsigned version;
    std::uint64_t dictionary;
    unsigned distanceCodes;
    bool known;
};

TEST(Rar5CompressionInfo, DictionaryOfEachVersion) {
    const FieldCase cases[] = {
        {Field(0, 3, 0, 0), 0, 128 * KiB, 64, true},
        {Field(0, 3, 8, 0), 0, 32 * MiB, 64, true},
        {Field(0, 3, 15, 0), 0, 4 * GiB, 64, true},
        // Version 0 has four bits of exponent: the fifth is not read. A fraction (RAR 5 writes
        // none) only makes the window larger.
        {Field(0, 3, 3, 0) | (1u << 14), 0, MiB, 64, true},
        {Field(0, 3, 3, 5), 0, MiB + 5 * MiB / 32, 64, true},
        {Field(1, 3, 5, 0), 1, 4 * MiB, 80, true},
        {Field(1, 3, 3, 5), 1, MiB + 5 * MiB / 32, 80, true},
        {Field(1, 3, 15, 16), 1, 6 * GiB, 80, true},
        {Field(1, 3, 14, 31), 1, 2 * GiB + 31 * (2 * GiB / 32), 80, true},
        {Field(1, 3, 31, 31), 1, (128 * KiB << 31) + 31 * ((128 * KiB << 31) / 32), 80, true},
        {Field(2, 3, 5, 0), 2, 4 * MiB, 64, false},
        // Version 1 with a flag beyond the fraction: not described, so not guessed at.
        {Field(1, 3, 5, 0) | (1u << 20), 1, 4 * MiB, 80, false},
    };
    for (const FieldCase& c : cases) {
        const auto info = ParseRar5CompressionInfo(c.field);
        EXPECT_EQ(info.version, c.version) << std::hex << c.field;
        EXPECT_EQ(info.method, 3u) << std::hex << c.field;
        EXPECT_EQ(info.dictionarySize, c.dictionary) << std::hex << c.field;
        EXPECT_EQ(info.DistanceCodes(), c.distanceCodes) << std::hex << c.field;
        EXPECT_EQ(info.Known(), c.known) << std::hex << c.field;
    }
    EXPECT_TRUE(ParseRar5CompressionInfo(Field(0, 0, 0, 0) | 0x40).solid);
    EXPECT_EQ(plr_unrar::DictionaryKiBForRecord(6 * GiB), 6u * 1024 * 1024);
    EXPECT_EQ(plr_unrar::DictionaryKiBForRecord(128 * KiB << 31), 0xFFFFFFFFu);  // saturated, not wrapped
}

// Bits, most significant first, as the decoder reads them.
class BitWriter {
public:
    void Put(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80 >> (count_ % 8)));
            ++count_;
        }
    }
    std::size_t Count() const { return count_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

const QByteArray kPlain("abababc");

// One last block with tables for `distanceCodes` (64 or 80) distance codes that unpacks to
// kPlain: 'a', 'b', a match of 2 at distance 2, the same distance again for 2, and 'c'. Every
// table the codes use sits at a place that moves with the number of distance codes, so read
// with the other layout the stream gives other bytes.
QByteArray PackedBlock(unsigned distanceCodes) {
    BitWriter t;
    // Code lengths of the code-length alphabet: 0, 1, 3 (lengths) and 18, 19 (runs of zeros),
    // three bits each: codes 000, 001, 010, 011, 100 in that order.
    for (unsigned i = 0; i < 20; ++i) t.Put((i == 0 || i == 1 || i == 3 || i == 18 || i == 19) ? 3 : 0, 4);
    auto length0 = [&t] { t.Put(0b000, 3); };
    auto length1 = [&t] { t.Put(0b001, 3); };
    auto length3 = [&t] { t.Put(0b010, 3); };
    auto zeros = [&t](unsigned n) {  // runs of 3 to 10 and 11 to 138
        while (n > 0) {
            const unsigned run = std::min(n, 138u);
            if (run >= 11) {
                t.Put(0b100, 3);
                t.Put(run - 11, 7);
            } else {
                t.Put(0b011, 3);
                t.Put(run - 3, 3);
            }
            n -= run;
        }
    };
    // Main table (306): 'a', 'b', 'c', 258 (last distance again), 262 (length 2): length 3 each.
    zeros(97);
    length3(), length3(), length3();  // 97 to 99
    zeros(158);
    length3();  // 258
    zeros(3);
    length3();  // 262
    zeros(43);
    // Distance table: slot 1 (distance 2) only. Then the low-distance table (16, none) and
    // the length table (44): slot 0 (length 2) only.
    length0();
    length1();
    zeros(distanceCodes - 2 + 16);
    length1();
    zeros(43);
    // Codes, in canonical order: 'a' 000, 'b' 001, 'c' 010, 258 011, 262 100; one-code tables: 0.
    t.Put(0b000, 3);                 // a
    t.Put(0b001, 3);                 // b
    t.Put(0b100, 3), t.Put(0, 1);    // length 2, distance slot 1
    t.Put(0b011, 3), t.Put(0, 1);    // last distance, length slot 0
    t.Put(0b010, 3);                 // c

    const std::size_t blockSize = t.Bytes().size();
    const unsigned lastBits = static_cast<unsigned>(t.Count() - (blockSize - 1) * 8);
    const unsigned flags = (lastBits - 1) | 0x40 /* last block */ | 0x80 /* tables */;  // one size byte
    QByteArray out;
    out.append(static_cast<char>(flags));
    out.append(static_cast<char>((0x5A ^ flags ^ blockSize) & 0xFF));
    out.append(static_cast<char>(blockSize));
    out.append(reinterpret_cast<const char*>(t.Bytes().data()), static_cast<int>(blockSize));
    return out;
}

void PutVint(QByteArray& to, std::uint64_t v) {
    do {
        const unsigned char b = (v & 0x7F) | (v > 0x7F ? 0x80 : 0);
        to.append(static_cast<char>(b));
        v >>= 7;
    } while (v != 0);
}

void Put32(QByteArray& to, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) to.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t Crc(const QByteArray& bytes) {
    return crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
}

// A header block: CRC of the size and body, the size, the body.
QByteArray Block(const QByteArray& body) {
    QByteArray sized;
    PutVint(sized, static_cast<std::uint64_t>(body.size()));
    sized += body;
    QByteArray out;
    Put32(out, Crc(sized));
    return out + sized;
}

// A format 5 archive of one file "seven.txt" of kPlain, its data `packed`.
QByteArray Archive(std::uint64_t compression, const QByteArray& packed) {
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    QByteArray main;
    PutVint(main, 1), PutVint(main, 0), PutVint(main, 0);  // type, header flags, archive flags
    out += Block(main);
    QByteArray file;
    PutVint(file, 2), PutVint(file, 0x02);  // type, header flags: data follows
    PutVint(file, static_cast<std::uint64_t>(packed.size()));
    PutVint(file, 0x04);  // file flags: CRC present
    PutVint(file, static_cast<std::uint64_t>(kPlain.size()));
    PutVint(file, 0100644);  // attributes: the Unix mode, a regular file
    Put32(file, Crc(kPlain));
    PutVint(file, compression);
    PutVint(file, 1);  // Unix
    PutVint(file, 9);
    file += "seven.txt";
    out += Block(file) + packed;
    QByteArray end;
    PutVint(end, 5), PutVint(end, 0), PutVint(end, 0);
    return out + Block(end);
}

struct Outcome {
    std::vector<int> errors;
    QStringList messages;
    unsigned dictKiB = 0;
    QByteArray extracted;
    bool written = false;
};

Outcome Extract(const QByteArray& archive) {
    QTemporaryDir dir;
    const QString path = dir.filePath("seven.rar");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(archive);
    f.close();
    Outcome o;
    TRAR rar(OwnLibrary());
    rar.ArchiveName = path;
    rar.OnListFile = [&o](TRAR&, const RARHeaderDataEx& h) { o.dictKiB = h.DictSize; };
    rar.OnError = [&o](TRAR& sender, int code) {
        o.errors.push_back(code);
        o.messages << sender.ErrorMessage(code);
    };
    rar.List();
    EXPECT_TRUE(o.errors.empty());
    rar.TargetDir = dir.filePath("out");
    QDir().mkpath(rar.TargetDir);
    rar.Extract();
    const QString file = dir.filePath("out/seven.txt");
    o.written = QFileInfo::exists(file);
    o.extracted = ReadAll(file);
    return o;
}

TEST(RarVersion7, TheHandMadeStreamIsRightForVersion0) {
    const Outcome o = Extract(Archive(Field(0, 3, 3, 0), PackedBlock(64)));
    EXPECT_TRUE(o.errors.empty()) << o.messages.join('\n').toStdString();
    EXPECT_EQ(o.extracted, kPlain);
    EXPECT_EQ(o.dictKiB, 1024u);
}

TEST(RarVersion7, Version1WithAFractionalDictionaryUnpacks) {
    const Outcome o = Extract(Archive(Field(1, 3, 3, 5), PackedBlock(80)));
    EXPECT_TRUE(o.errors.empty()) << o.messages.join('\n').toStdString();
    EXPECT_EQ(o.extracted, kPlain);
    EXPECT_EQ(o.dictKiB, 1024u + 160u);  // 1 MiB and 5/32 of it
}

// The layout matters: each stream read with the other version's tables is a CRC error.
TEST(RarVersion7, EachVersionReadsItsOwnTableLayout) {
    for (const auto& [field, codes] : {std::pair{Field(1, 3, 3, 0), 64u}, std::pair{Field(0, 3, 3, 0), 80u}}) {
        const Outcome o = Extract(Archive(field, PackedBlock(codes)));
        EXPECT_FALSE(o.errors.empty()) << codes;
        EXPECT_NE(o.extracted, kPlain) << codes;
    }
}

TEST(RarVersion7, DictionaryBeyond4GiBIsRefusedWithItsSize) {
    const Outcome o = Extract(Archive(Field(1, 3, 15, 16), PackedBlock(80)));
    ASSERT_EQ(o.errors, std::vector<int>{ERAR_LARGE_DICT});
    EXPECT_EQ(o.dictKiB, 6u * 1024 * 1024);
    EXPECT_TRUE(o.messages.front().contains(QStringLiteral("6 GiB"))) << o.messages.front().toStdString();
    EXPECT_FALSE(o.written);  // refused before the output file is made
}

TEST(RarVersion7, StoredDataNeedsNoDictionary) {
    const Outcome o = Extract(Archive(Field(1, 0, 15, 16), kPlain));
    EXPECT_TRUE(o.errors.empty()) << o.messages.join('\n').toStdString();
    EXPECT_EQ(o.extracted, kPlain);
}

// A later version, or version 1 with a flag not described: refused, not decoded wrong.
TEST(RarVersion7, WhatIsNotDescribedIsNotGuessed) {
    for (const std::uint64_t field : {Field(2, 3, 3, 0), Field(1, 3, 3, 0) | (1u << 20)}) {
        const Outcome o = Extract(Archive(field, PackedBlock(80)));
        EXPECT_EQ(o.errors, std::vector<int>{ERAR_UNKNOWN_FORMAT}) << std::hex << field;
        EXPECT_FALSE(o.written) << std::hex << field;
    }
}

}  // namespace
