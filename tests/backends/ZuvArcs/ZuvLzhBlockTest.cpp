// The static-Huffman block decoder shared by LHA (-lh4- to -lh7-) and ARJ (methods 1 to 3)
// on streams that end or lie: a block count of 0, or a header made of bits past the end of
// the data, is damage. Decoding stops there with the damaged message and never writes data
// that no input produced, however large the size the header announces.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "BitInput.h"
#include "Crc.h"
#include "LzhDecoder.h"
#include "ZuvArcApi.h"
#include "ZuvTestUtil.h"

using namespace zuvtest;

namespace {

// Most-significant-bit-first writer, the order the block format is read in.
class Bits {
public:
    Bits& Put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (fUsed % 8 == 0) fBytes.push_back(0);
            if ((value >> i) & 1) fBytes.back() |= static_cast<char>(0x80 >> (fUsed % 8));
            ++fUsed;
        }
        return *this;
    }
    const std::string& Bytes() const { return fBytes; }

private:
    std::string fBytes;
    int fUsed = 0;
};

// One block whose tables each hold a single symbol (no code bits per symbol): `count` times
// the literal `literal`.
std::string SingleLiteralBlock(const zuv::LzhParams& p, unsigned count, unsigned literal) {
    Bits b;
    b.Put(count, 16);
    b.Put(0, 5).Put(0, 5);            // code-length table: one symbol
    b.Put(0, 9).Put(literal, 9);      // character table: one symbol
    b.Put(0, p.pbit).Put(0, p.pbit);  // position table: one symbol
    return b.Bytes();
}

struct Decoded {
    bool ok = false;
    std::string error;
    std::uint64_t produced = 0;
    std::string text;  // the first bytes produced
};

// Decodes `data` with a sink that refuses more than 1 MiB, so a decoder that makes data up
// shows it at once instead of writing for half a minute.
Decoded Decode(const zuv::LzhParams& params, const std::string& data, std::uint64_t size) {
    auto left = std::make_shared<std::size_t>(data.size());
    zuv::BitInput in([&data, left](std::uint8_t* buffer, std::size_t n) -> std::size_t {
        std::size_t take = std::min(n, *left);
        std::memcpy(buffer, data.data() + (data.size() - *left), take);
        *left -= take;
        return take;
    });
    Decoded d;
    zuv::DataSink sink = [&d](const std::uint8_t* p, std::size_t n) {
        if (d.text.size() < 64)
            d.text.append(reinterpret_cast<const char*>(p), std::min<std::size_t>(n, 64 - d.text.size()));
        d.produced += n;
        return d.produced <= (1u << 20);
    };
    d.ok = zuv::LzhDecode(params, in, size, sink, d.error);
    return d;
}

struct Method {
    const char* name;
    zuv::LzhParams params;
};

const Method kMethods[] = {
    {"-lh5-", zuv::kLh5},
    {"-lh6-", zuv::kLh6},
    {"-lh7-", zuv::kLh7},
    {"ARJ 1-3", zuv::kArj},
};

}  // namespace

TEST(ZuvLzhBlock, AWholeBlockDecodes) {
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        Decoded d = Decode(m.params, SingleLiteralBlock(m.params, 3, 'A'), 3);
        EXPECT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.text, "AAA");
    }
}

TEST(ZuvLzhBlock, EmptyOrExhaustedBlocksAreDamageAndMakeNothingUp) {
    const std::uint64_t kHuge = 0x7FFFFFFF;  // what a 43-byte archive may announce
    struct Case {
        const char* what;
        std::string data;
        std::uint64_t size;
        const char* error;
    };
    for (const Method& m : kMethods) {
        std::string shortHeader = SingleLiteralBlock(m.params, 5, 'B').substr(0, 3);
        const Case cases[] = {
            {"no data at all", "", kHuge, "Damaged data (unexpected end)"},
            {"zero bytes: a block of 0 codes", std::string(16, '\0'), kHuge, "Damaged data (empty block)"},
            {"block count, then the data ends", shortHeader, kHuge, "Damaged data (unexpected end)"},
            // The block holds 3 codes; the next header would come from past the end.
            {"more announced than the blocks hold", SingleLiteralBlock(m.params, 3, 'A'), kHuge,
             "Damaged data (unexpected end)"},
            {"a block of 0 codes after a good one", SingleLiteralBlock(m.params, 3, 'A') + std::string(8, '\0'), 10,
             "Damaged data (empty block)"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.what);
            Decoded d = Decode(m.params, c.data, c.size);
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.error, c.error);
            // Nothing beyond the codes really present: at most the three of the good block.
            EXPECT_LE(d.produced, 3u);
        }
    }
}

namespace {

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A level-0 LHA archive of one entry: its data is `packed`, its size is `size`.
std::string LhaArchive(const std::string& method, const std::string& packed, std::uint32_t size) {
    const std::string name = "bomb.txt";
    std::string body = method + Le32(static_cast<std::uint32_t>(packed.size())) + Le32(size) + Le32(0x21210000) +
                       std::string(1, '\x20') + std::string(1, '\0') + std::string(1, static_cast<char>(name.size())) +
                       name + Le16(0);
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    return std::string(1, static_cast<char>(body.size())) + std::string(1, static_cast<char>(sum & 0xFF)) + body +
           packed + std::string(1, '\0');
}

// One ARJ header block: mark, size, the basic header, its CRC-32, no extended header.
std::string ArjHeader(int fileType, int method, std::uint32_t packed, std::uint32_t size, const std::string& name) {
    std::string basic;
    basic += '\x1E';  // size of the fixed part: 30
    basic += '\x0B';  // archiver version
    basic += '\x01';  // needed to extract
    basic += '\x02';  // host: Unix
    basic += '\0';    // flags
    basic += static_cast<char>(method);
    basic += static_cast<char>(fileType);
    basic += '\0';                                                // garble modifier
    basic += Le32(0x21210000);                                    // DOS date and time
    basic += Le32(packed) + Le32(size) + Le32(0);                 // sizes, CRC
    basic += Le16(0) + Le16(0644) + Le16(0);                      // name position, access mode, host data
    basic += name + std::string(1, '\0') + std::string(1, '\0');  // name, empty comment
    const auto* p = reinterpret_cast<const std::uint8_t*>(basic.data());
    return std::string("\x60\xEA", 2) + Le16(static_cast<unsigned>(basic.size())) + basic +
           Le32(zuv::Crc32(0, p, basic.size())) + Le16(0);
}

std::string ArjArchive(int method, const std::string& packed, std::uint32_t size) {
    return ArjHeader(2, 0, 0, 0, "bomb.arj") +
           ArjHeader(0, method, static_cast<std::uint32_t>(packed.size()), size, "bomb.txt") + packed +
           std::string("\x60\xEA\0\0", 4);
}

}  // namespace

// The whole path through the library: the entry ends with the damaged-data code and its
// message, and no file of made-up data is left behind.
TEST(ZuvLzhBlock, TinyArchiveAnnouncingMuchEndsAsDamaged) {
    pellora::TZuvLha lha(true, true, LibraryDir());
    pellora::TZuvArj arj(true, true, LibraryDir());
    const std::string zeros(16, '\0');
    const std::uint32_t kSize = 4u << 20;  // large enough to see, small enough if it comes back
    struct Case {
        std::string what;
        bool isArj;
        std::string archive;
    };
    std::vector<Case> cases;
    for (const char* method : {"-lh5-", "-lh6-", "-lh7-"})
        cases.push_back({method, false, LhaArchive(method, zeros, kSize)});
    for (int method : {1, 2, 3})
        cases.push_back({"ARJ method " + std::to_string(method), true, ArjArchive(method, zeros, kSize)});
    ASSERT_LT(cases[0].archive.size(), 64u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const std::string path = work / (c.isArj ? "bomb.arj" : "bomb.lzh");
        WriteFile(path, c.archive);
        pellora::TZuvArchive& lib = c.isArj ? static_cast<pellora::TZuvArchive&>(arj) : lha;
        const std::string v = c.isArj ? "-v " : "";

        std::vector<Listed> listed = ListArchive(lib, path);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].size, kSize);

        std::string output;
        EXPECT_EQ(RunCommand(lib, "t " + v + "\"" + path + "\"", &output), ZUV_ERROR_BROKEN_DATA) << output;
        EXPECT_NE(output.find("bomb.txt  Damaged data (empty block)"), std::string::npos) << output;

        EXPECT_EQ(RunCommand(lib, "x " + v + "\"" + path + "\" \"" + work / "out" + "/\" *.*\r\n", &output),
                  ZUV_ERROR_BROKEN_DATA)
            << output;
        EXPECT_NE(output.find("Damaged data (empty block)"), std::string::npos) << output;
        EXPECT_FALSE(Exists(work / "out/bomb.txt"));
    }
}
