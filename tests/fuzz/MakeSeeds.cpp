// Writes the binary seeds of the archive fuzz targets: small archives of every kind built
// here byte by byte (or with Pellora's own LHA writer), including the damaged ones whose
// faults were mended, so that the short runs start from inputs that reach deep.
//   fuzz_make_seeds OUTPUT-FOLDER   ->   OUTPUT-FOLDER/{ace,arj,cab,lha,rar,tar,zip}/...
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Crc.h"
#include "LhaFormat.h"
#include "LhaModify.h"
#include "ZuvLibrary.h"

namespace {

// Absolute output root set once by main; each seed goes into a subfolder named after its kind.
std::filesystem::path gOut;

// The process environment, handed on unchanged to spawned tools.
extern "C" char** environ;

// Runs a Debian archiver when it is installed (its seeds hold real compressed streams); false
// when it is not there or fails. Output goes nowhere; no shell is involved.
bool RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so a tool that asks a question reads end of
    // file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The tool runs in cwd, so relative names such as text.txt resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]; when it fails, rc is nonzero and the wait below is
    // skipped.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Only a normal exit with status 0 counts; a signal or a nonzero status gives false.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A text with enough variety for a compressor to use many codes.
std::string VariedText() {
    std::string text;
    // i * 7919 % 1013 scatters the numbers over 0 to 1012, e.g. i = 1 gives 828; lines where i is
    // a multiple of 3 get the bracket tail instead of the sentence.
    for (int i = 0; i < 300; ++i)
        text +=
            "line " + std::to_string(i * 7919 % 1013) + (i % 3 ? " of a text that repeats itself\n" : " \t{}[]()<>\n");
    return text;
}

void Write(const std::string& kind, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(gOut / kind);
    // The folder is made first; a seed of the same name is overwritten.
    std::ofstream(gOut / kind / name, std::ios::binary) << bytes;
}

// Little-endian encoders: Le16(0x1234) gives the bytes 34 12, and Le32 and Le64 join two halves,
// low half first.
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Le64(std::uint64_t v) {
    return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
}
std::string Byte(unsigned v) { return std::string(1, static_cast<char>(v)); }

// zlib's CRC-32 from a zero start, i.e. the standard CRC-32 of the whole string.
std::uint32_t Crc32(const std::string& s) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Bytes that look like compressed data to a decoder: they drive it through its tables.
std::string Noise(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        // A linear congruential step; seed >> 23 keeps the top nine bits and the char cast keeps
        // the low eight of them, so each byte is bits 23 to 30 of the state, and the same seed
        // always gives the same bytes.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return s;
}

std::string RawDeflate(const std::string& text) {
    z_stream z{};
    // Window bits of -15 make zlib write a raw deflate stream with no zlib header or checksum,
    // which the cabinet seeds wrap in their own blocks.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // compressBound plus a margin leaves room for one Z_FINISH call to finish the whole stream.
    std::string out(compressBound(static_cast<uLong>(text.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // total_out is the length of the stream; the buffer is cut down to it.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The short text that most seeds store uncompressed; each format works out its own CRC of it.
const std::string kText = "Pellora seed text, Pellora seed text, Pellora seed text.\n";

// ---------------------------------------------------------------- LHA

std::string LhaLevel0(const std::string& method, const std::string& name, const std::string& packed, std::uint32_t size,
                      std::uint16_t crc) {
    // Level-0 body: method, packed and original sizes, a time word, the bytes 0x20 and 0 (the
    // header level), then the name with a length byte and the CRC-16.
    std::string body = method + Le32(static_cast<std::uint32_t>(packed.size())) + Le32(size) + Le32(0x5A210000) +
                       Byte(0x20) + Byte(0) + Byte(static_cast<unsigned>(name.size())) + name + Le16(crc);
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    // The header size byte and the low byte of the plain sum of the body bytes go in front, e.g.
    // bytes summing to 0x1234 give 0x34.
    return Byte(static_cast<unsigned>(body.size())) + Byte(sum & 0xFF) + body + packed;
}

std::string LhaLevel1(const std::string& name, const std::string& data) {
    const std::string dir = Byte(0x02) + "sub\xFF" + Le16(0);  // folder extension, last one
    // Each extension ends with the size of the next one, so the name extension carries dir.size()
    // and the folder extension carries 0.
    const std::string ext = Byte(0x01) + name + Le16(static_cast<unsigned>(dir.size()));
    const std::uint16_t crc = zuv::Crc16(0, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    // At level 1 the packed size counts both extensions as well as the data, and the base header
    // ends with the size of the first extension.
    std::string body = std::string("-lh0-") + Le32(static_cast<std::uint32_t>(data.size() + ext.size() + dir.size())) +
                       Le32(static_cast<std::uint32_t>(data.size())) + Le32(0x5A210000) + Byte(0x20) + Byte(1) +
                       Byte(0) + Le16(crc) + Byte('U') + Le16(static_cast<unsigned>(ext.size()));
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    return Byte(static_cast<unsigned>(body.size())) + Byte(sum & 0xFF) + body + ext + dir + data;
}

std::string LhaLevel2(const std::string& method, const std::string& name, const std::string& packed, std::uint32_t size,
                      std::uint16_t crc) {
    // A Unix-mode extension 0x50 holding the mode 0100644, with a next size of 0 that ends the
    // chain.
    const std::string unixMode = Byte(0x50) + Le16(0100644) + Le16(0);
    const std::string ext = Byte(0x01) + name + Le16(static_cast<unsigned>(unixMode.size()));
    // Level 2 begins with the total header size: 26 fixed bytes plus both extensions, e.g. name
    // c.txt gives 8 + 5 + 26 = 39.
    const unsigned total = 26 + static_cast<unsigned>(ext.size() + unixMode.size());
    return Le16(total) + method + Le32(static_cast<std::uint32_t>(packed.size())) + Le32(size) + Le32(1600000000) +
           Byte(0x20) + Byte(2) + Le16(crc) + Byte('U') + Le16(static_cast<unsigned>(ext.size())) + ext + unixMode +
           packed;
}

void LhaSeeds() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(kText.data());
    const std::uint16_t crc = zuv::Crc16(0, p, kText.size());
    // The trailing 0 byte is a header of size zero, which ends each archive.
    Write("lha", "level0-stored.lzh",
          LhaLevel0("-lh0-", "a.txt", kText, static_cast<std::uint32_t>(kText.size()), crc) + Byte(0));
    Write("lha", "level1-folder.lzh", LhaLevel1("b.txt", kText) + Byte(0));
    Write("lha", "level2-unix.lzh",
          LhaLevel2("-lh0-", "c.txt", kText, static_cast<std::uint32_t>(kText.size()), crc) + Byte(0));
    // A folder entry: method -lhd-, no data, size 0 and CRC 0.
    Write("lha", "folder.lzh", LhaLevel2("-lhd-", "dir/", "", 0, 0) + Byte(0));
    int n = 0;
    // Each method gets its own noise seed (17, 18, ...) and 300 noise bytes standing for 4000
    // output bytes with a CRC of 0.
    for (const char* method : {"-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lzs-", "-lz5-"}) {
        Write("lha", std::string("noise") + method + ".lzh",
              LhaLevel0(method, "n.bin", Noise(300, 17 + n++), 4000, 0) + Byte(0));
    }
    // An announced size far beyond the data: a block of 0 codes made the decoder write it all.
    Write("lha", "empty-block-lh5.lzh", LhaLevel0("-lh5-", "bomb.txt", std::string(16, '\0'), 0x7FFFFFFF, 0) + Byte(0));
    // The same case at level 2 with -lh7- and four zero bytes.
    Write("lha", "empty-block-lh7.lzh", LhaLevel2("-lh7-", "bomb.txt", std::string(4, '\0'), 0x7FFFFFFF, 0) + Byte(0));

    // A real -lh5- stream from Pellora's own writer, and -lh6-, -lh7- from Debian's lha.
    const std::filesystem::path work = gOut / "lha-work";
    std::filesystem::create_directories(work);
    std::ofstream(work / "text.txt", std::ios::binary) << VariedText();
    for (const char* level : {"6", "7"}) {
        const std::string name = std::string("tool-lh") + level + ".lzh";
        // Removed first, so an archive left by an earlier run is never added to; when the tool is
        // missing the seed is simply absent.
        std::filesystem::remove(gOut / "lha" / name);
        RunTool({"lha", std::string("-ao") + level, (gOut / "lha" / name).string(), "text.txt"}, work);
    }
    // The same LHA library set-up as the LHA fuzz target, used here to write an archive with the a
    // command.
    static zuv::LhaFormat format;
    static zuv::Library lib{format, &zuv::ModifyLhaArchive, 260};
    const std::string archive = (gOut / "lha" / "written-lh5.lzh").string();
    // Removed first so that the a command starts a new archive.
    std::filesystem::remove(archive);
    const std::string command = "a \"" + archive + "\" \"" + (work / "text.txt").string() + "\"\r\n";
    // The library writes its message text here; it is printed only when the command fails, and the
    // other seeds go on.
    std::vector<char> output(65536);
    if (zuv::LibCommand(lib, command.c_str(), output.data(), static_cast<DWORD>(output.size())) != 0)
        std::fprintf(stderr, "seeds: the LHA writer failed: %s\n", output.data());
    // The work folder with its text file is not a seed, so it goes once every tool has run.
    std::filesystem::remove_all(work);
}

// ---------------------------------------------------------------- ARJ

std::string ArjHeader(int fileType, int flags, int method, const std::string& data, std::uint32_t size,
                      std::uint32_t crc, const std::string& name) {
    // The first byte gives the size of the fixed part, 30: eight single bytes, four 32-bit fields
    // and three 16-bit ones; the name then ends in a zero byte and an empty comment ends in
    // another.
    std::string basic = Byte(30) + Byte(11) + Byte(1) + Byte(2) + Byte(static_cast<unsigned>(flags)) +
                        Byte(static_cast<unsigned>(method)) + Byte(static_cast<unsigned>(fileType)) + Byte(0x11) +
                        Le32(0x5A210000) + Le32(static_cast<std::uint32_t>(data.size())) + Le32(size) + Le32(crc) +
                        Le16(0) + Le16(0644) + Le16(0) + name + Byte(0) + Byte(0);
    // Header id 60 EA, the basic header's size, the header, its CRC-32, and an extended header
    // size of 0, then the entry's data.
    return std::string("\x60\xEA", 2) + Le16(static_cast<unsigned>(basic.size())) + basic + Le32(Crc32(basic)) +
           Le16(0) + data;
}

std::string ArjArchive(const std::vector<std::string>& entries) {
    // Each archive opens with a header of file type 2 named seed.arj.
    std::string out = ArjHeader(2, 0, 0, "", 0, 0, "seed.arj");
    for (const std::string& e : entries) out += e;
    // A header id with size 0 ends the archive.
    return out + std::string("\x60\xEA\0\0", 4);
}

void ArjSeeds() {
    const std::uint32_t size = static_cast<std::uint32_t>(kText.size());
    Write("arj", "stored.arj",
          ArjArchive({ArjHeader(0, 0, 0, kText, size, Crc32(kText), "a.txt"), ArjHeader(3, 0, 0, "", 0, 0, "dir")}));
    std::string garbled = kText;
    const std::string password = "secret";
    // Each byte is XORed with password[i % 6] + 0x11, and flag 1 is set on the header; the CRC is
    // still that of the plain text, so only a correct reversal passes the check.
    for (std::size_t i = 0; i < garbled.size(); ++i)
        garbled[i] = static_cast<char>(garbled[i] ^ static_cast<char>(password[i % password.size()] + 0x11));
    Write("arj", "garbled.arj", ArjArchive({ArjHeader(0, 1, 0, garbled, size, Crc32(kText), "g.txt")}));
    // Methods 1 to 4 each get 300 noise bytes from seeds 41 to 44, announced as 4000 bytes.
    for (int method = 1; method <= 4; ++method) {
        Write("arj", "noise-method" + std::to_string(method) + ".arj",
              ArjArchive({ArjHeader(0, 0, method, Noise(300, 40u + static_cast<unsigned>(method)), 4000, 0, "n.bin")}));
    }
    // Real streams of every method from Debian's arj.
    const std::filesystem::path work = gOut / "arj-work";
    std::filesystem::create_directories(work);
    std::ofstream(work / "text.txt", std::ios::binary) << VariedText();
    for (int method = 1; method <= 4; ++method) {
        const std::string name = "tool-method" + std::to_string(method) + ".arj";
        std::filesystem::remove(gOut / "arj" / name);
        // One archive per method from the same varied text, so each decoder gets a real stream.
        RunTool({"arj", "a", "-y", "-m" + std::to_string(method), (gOut / "arj" / name).string(), "text.txt"}, work);
    }
    std::filesystem::remove_all(work);
    // A block of 0 codes with a large announced size (the mended fault, methods 1 to 3).
    for (int method = 1; method <= 3; ++method) {
        Write("arj", "empty-block-method" + std::to_string(method) + ".arj",
              ArjArchive({ArjHeader(0, 0, method, std::string(16, '\0'), 0x7FFFFFFF, 0, "bomb.txt")}));
    }
}

// ---------------------------------------------------------------- ACE

std::string AceBlock(const std::string& body) {
    // The block CRC is the low 16 bits of the CRC-32 without its final inversion, which the XOR
    // with 0xFFFFFFFF undoes.
    const std::uint16_t crc = static_cast<std::uint16_t>((Crc32(body) ^ 0xFFFFFFFFu) & 0xFFFF);
    // Each block is CRC, body size and body; the size counts the body alone.
    return Le16(crc) + Le16(static_cast<unsigned>(body.size())) + body;
}

std::string AceMain(unsigned flags, const std::string& comment = {}) {
    // Type byte 0, the flags, the **ACE** signature, four single bytes, a time word and eight zero
    // bytes, then a text with a length byte.
    std::string body = Byte(0) + Le16(flags) + "**ACE**" + Byte(20) + Byte(20) + Byte(2) + Byte(0) + Le32(0x5A210000) +
                       std::string(8, '\0');
    const std::string av = "*UNREGISTERED VERSION*";
    body += Byte(static_cast<unsigned>(av.size())) + av;
    // The comment, with a 16-bit length, is written only when the caller sets flag 0x0002.
    if (flags & 0x0002) body += Le16(static_cast<unsigned>(comment.size())) + comment;
    return AceBlock(body);
}

std::string AceFile(unsigned flags, int method, const std::string& data, std::uint64_t size, std::uint32_t crc,
                    const std::string& name, std::uint32_t attributes = 0x20, bool wide = false) {
    // Block type 3 with 64-bit sizes when wide, else type 1 with 32-bit sizes; flag 0x0001 is set
    // on every entry.
    std::string body = Byte(wide ? 3 : 1) + Le16(flags | 0x0001);
    body += wide ? Le64(data.size()) + Le64(size)
                 : Le32(static_cast<std::uint32_t>(data.size())) + Le32(static_cast<std::uint32_t>(size));
    // Then the time word, attributes, CRC, method, the bytes 3, 0x0A and 0, and the name with a
    // 16-bit length.
    body += Le32(0x5A210000) + Le32(attributes) + Le32(crc) + Byte(static_cast<unsigned>(method)) + Byte(3) +
            Le16(0x0A) + Le16(0) + Le16(static_cast<unsigned>(name.size())) + name;
    return AceBlock(body) + data;
}

void AceSeeds() {
    // ACE entries hold the CRC-32 without its final inversion, so the zlib value is inverted.
    const std::uint32_t crc = Crc32(kText) ^ 0xFFFFFFFFu;
    Write("ace", "stored.ace",
          AceMain(0x1000) + AceFile(0, 0, kText, kText.size(), crc, "docs\\a.txt") +
              AceFile(0, 0, "", 0, 0xFFFFFFFFu, "docs", 0x10));
    // The same stored entry with 64-bit sizes, under file flag 0x0004.
    Write("ace", "stored-64bit.ace",
          AceMain(0x1000) + AceFile(0x0004, 0, kText, kText.size(), crc, "b.txt", 0x20, true));
    // Main flags 0x1002 include the comment bit, so 40 noise bytes are written as the comment.
    Write("ace", "comment.ace", AceMain(0x1002, Noise(40, 5)) + AceFile(0, 0, kText, kText.size(), crc, "c.txt"));
    Write("ace", "noise-lz77.ace", AceMain(0x1000) + AceFile(0, 1, Noise(400, 9), 5000, 0, "n1.bin"));
    Write("ace", "noise-blocked.ace", AceMain(0x1000) + AceFile(0, 2, Noise(400, 11), 5000, 0, "n2.bin"));
    // Main flags 0x9000 and two method-1 entries in a row, each with its own noise.
    Write("ace", "solid-two.ace",
          AceMain(0x9000) + AceFile(0, 1, Noise(200, 13), 3000, 0, "s1.bin") +
              AceFile(0, 1, Noise(200, 14), 3000, 0, "s2.bin"));
    // File flag 0x4000 with method 1 over 64 noise bytes; the ACE fuzz target answers the password
    // question this raises.
    Write("ace", "password.ace", AceMain(0x1000) + AceFile(0x4000, 1, Noise(64, 15), 100, 0, "p.bin"));
    // The first volume of a set whose entry goes on in a volume that is not there: answered OK, the
    // question about it came back for ever.
    Write("ace", "volume-continues.ace", AceMain(0x1800) + AceFile(0x2000, 0, kText, kText.size() * 2, crc, "v.txt"));
}

// ---------------------------------------------------------------- cabinet

struct CabFile {
    // The file's name, its uncompressed size and its start within the folder's uncompressed data.
    std::string name;
    std::uint32_t size;
    std::uint32_t offset;
};

// Builds a cabinet of one folder: header, optional reserve and set names, the folder record, the
// file records, then the data blocks.
std::string Cabinet(unsigned compression, const std::vector<CabFile>& files,
                    const std::vector<std::pair<std::string, unsigned>>& blocks, unsigned flags = 0,
                    const std::string& nextName = {}) {
    // Flag 0x0004 adds a reserve declaring 4 header bytes, 2 per folder and 3 per data block,
    // followed by the four header bytes; the folder and block reserves below match those sizes.
    std::string reserve = (flags & 0x0004) ? Le16(4) + Byte(2) + Byte(3) + std::string(4, 'R') : std::string();
    std::string names;
    // Flags 0x0001 and 0x0002 add the previous and next cabinet names, each followed by a disk
    // name, all ending in zero bytes.
    if (flags & 0x0001) names += std::string("prev.cab") + '\0' + "disk 1" + '\0';
    if (flags & 0x0002) names += nextName + '\0' + "disk 3" + '\0';
    const std::string folderReserve = (flags & 0x0004) ? std::string(2, 'F') : std::string();
    // 36 is the fixed header; with flags 0x0007 and next.cab the size is 36 + 8 + 16 + 16 = 76,
    // and the folder record is 8 + 2 = 10.
    const std::size_t headerSize = 36 + reserve.size() + names.size();
    const std::size_t folderSize = 8 + folderReserve.size();
    std::string fileRecords;
    for (const CabFile& f : files)
        fileRecords +=
            Le32(f.size) + Le32(f.offset) + Le16(0) + Le16(0x5A21) + Le16(0x6000) + Le16(0x20) + f.name + '\0';
    const std::size_t dataStart = headerSize + folderSize + fileRecords.size();
    std::string data;
    // Each block: a checksum of 0, the compressed and uncompressed sizes, the data reserve when
    // present, then the bytes.
    for (const auto& [bytes, uncompressed] : blocks)
        data += Le32(0) + Le16(static_cast<unsigned>(bytes.size())) + Le16(uncompressed) +
                ((flags & 0x0004) ? std::string(3, 'D') : std::string()) + bytes;
    const std::size_t total = dataStart + data.size();
    // MSCF, a reserved word, the total size, another reserved word, the offset of the first file
    // record, a reserved word, version 3 and 1, one folder, the file count, flags, set id 0x1234
    // and cabinet index 0.
    std::string header = std::string("MSCF") + Le32(0) + Le32(static_cast<std::uint32_t>(total)) + Le32(0) +
                         Le32(static_cast<std::uint32_t>(headerSize + folderSize)) + Le32(0) + Byte(3) + Byte(1) +
                         Le16(1) + Le16(static_cast<unsigned>(files.size())) + Le16(flags) + Le16(0x1234) + Le16(0);
    // The folder record: offset of the first data block, the block count, the compression type and
    // its reserve.
    std::string folder = Le32(static_cast<std::uint32_t>(dataStart)) + Le16(static_cast<unsigned>(blocks.size())) +
                         Le16(compression) + folderReserve;
    return header + reserve + names + folder + fileRecords + data;
}

void CabSeeds() {
    const std::uint32_t n = static_cast<std::uint32_t>(kText.size());
    // Two stored files share one block; the second starts at offset n in the folder.
    Write("cab", "stored.cab", Cabinet(0, {{"a.txt", n, 0}, {"sub\\b.txt", n, n}}, {{kText + kText, 2 * n}}));
    // Each MSZIP block starts with the bytes CK ahead of the raw deflate data.
    Write("cab", "mszip.cab", Cabinet(1, {{"a.txt", n, 0}}, {{"CK" + RawDeflate(kText), n}}));
    Write("cab", "reserve-and-set.cab", Cabinet(0, {{"a.txt", n, 0}}, {{kText, n}}, 0x0007, "next.cab"));
    Write("cab", "noise-quantum.cab",
          Cabinet(0x0002 | (4 << 4) | (15 << 8), {{"q.bin", 3000, 0}}, {{Noise(300, 21), 3000}}));
    Write("cab", "noise-lzx.cab", Cabinet(0x0003 | (16 << 8), {{"l.bin", 3000, 0}}, {{Noise(300, 22), 3000}}));
    Write("cab", "noise-mszip.cab", Cabinet(1, {{"m.bin", 3000, 0}}, {{"CK" + Noise(300, 23), 3000}}));
}

// ---------------------------------------------------------------- TAR

std::string TarHeader(const std::string& name, char type, std::size_t size, const std::string& link = {}) {
    // A ustar header: name at 0, mode, uid and gid at 100, 108 and 116, size at 124, time at 136,
    // checksum at 148, type at 156, link at 157, magic at 257, then user and group names.
    std::string h(512, '\0');
    auto put = [&h](std::size_t at, const std::string& s) { h.replace(at, s.size(), s); };
    char number[32];
    put(0, name.substr(0, 100));
    put(100, "0000644");
    put(108, "0001750");
    put(116, "0001750");
    // The size as 11 octal digits, e.g. 512 bytes gives 00000001000.
    std::snprintf(number, sizeof number, "%011zo", size);
    put(124, number);
    put(136, "14000000000");
    // The checksum field counts as eight spaces while the sum is taken, then holds six octal
    // digits, a zero byte and a space.
    put(148, "        ");
    h[156] = type;
    put(157, link.substr(0, 100));
    put(257, "ustar");
    put(263, "00");
    put(265, "user");
    put(297, "group");
    unsigned sum = 0;
    for (char c : h) sum += static_cast<unsigned char>(c);
    std::snprintf(number, sizeof number, "%06o", sum);
    put(148, std::string(number) + '\0' + ' ');
    return h;
}

// Pads to a multiple of 512, e.g. 600 bytes gets 424 zero bytes, and 512 bytes gets none.
std::string TarData(const std::string& s) { return s + std::string((512 - s.size() % 512) % 512, '\0'); }

void TarSeeds() {
    // Two zero blocks end each archive.
    const std::string end(1024, '\0');
    Write("tar", "ustar.tar",
          TarHeader("dir/", '5', 0) + TarHeader("dir/a.txt", '0', kText.size()) + TarData(kText) +
              TarHeader("dir/link", '2', 0, "a.txt") + TarHeader("dir/hard", '1', 0, "dir/a.txt") + end);
    const std::string longName = std::string(150, 'n') + ".txt";
    Write("tar", "gnu-longname.tar",
          TarHeader("././@LongLink", 'L', longName.size() + 1) + TarData(longName + '\0') +
              TarHeader(longName.substr(0, 99), '0', kText.size()) + TarData(kText) + end);
    // A pax record's length counts the whole record: 2 digits, a space, path= (5), the
    // 20-character name and the newline make 29.
    const std::string record = "29 path=pax/with a long name\n";
    Write("tar", "pax.tar",
          TarHeader("PaxHeader", 'x', record.size()) + TarData(record) + TarHeader("short", '0', kText.size()) +
              TarData(kText) + end);
}

// ---------------------------------------------------------------- ZIP

std::string Zip(const std::string& name, unsigned method, const std::string& packed, const std::string& text,
                bool zip64, const std::string& stub, unsigned flags = 0, std::uint32_t localAt = 0) {
    const std::uint32_t crc = Crc32(text);
    // The local header: signature, version 20, flags, method, a time word, CRC, packed and
    // original sizes, the name length, no extra field, then the name and data.
    const std::string local = Le32(0x04034b50) + Le16(20) + Le16(flags) + Le16(method) + Le32(0x5A216000) + Le32(crc) +
                              Le32(static_cast<std::uint32_t>(packed.size())) +
                              Le32(static_cast<std::uint32_t>(text.size())) + Le16(static_cast<unsigned>(name.size())) +
                              Le16(0) + name + packed;
    std::string extra;
    std::uint32_t sizeField = static_cast<std::uint32_t>(text.size()),
                  packedField = static_cast<std::uint32_t>(packed.size());
    if (zip64) {
        // The zip64 extra field id 1 holds the original size, then the packed size, 16 bytes in
        // all; both 32-bit fields become 0xFFFFFFFF.
        extra = Le16(0x0001) + Le16(16) + Le64(text.size()) + Le64(packed.size());
        sizeField = packedField = 0xFFFFFFFFu;
    }
    // The central record: version made by 0x031E, version needed 45 for zip64 else 20, the same
    // fields as the local header, the Unix mode 0100644 in the high half of the external
    // attributes, and the local header's offset.
    const std::string central = Le32(0x02014b50) + Le16(0x031E) + Le16(zip64 ? 45 : 20) + Le16(flags) + Le16(method) +
                                Le32(0x5A216000) + Le32(crc) + Le32(packedField) + Le32(sizeField) +
                                Le16(static_cast<unsigned>(name.size())) + Le16(static_cast<unsigned>(extra.size())) +
                                Le16(0) + Le16(0) + Le16(0) + Le32(0100644u << 16) + Le32(localAt) + name + extra;
    // Offsets count from the start of the file when the stub was accounted for, else from the
    // end of the stub (centralAt then leaves the stub out as well).
    const std::uint64_t centralAt = (localAt ? stub.size() : 0) + local.size();
    std::string tail;
    if (zip64) {
        const std::uint64_t recordAt = centralAt + central.size();
        // The zip64 end record (44 bytes after its size field), one entry on this disk and in all,
        // the central size and offset; the locator after it points at recordAt.
        tail += Le32(0x06064b50) + Le64(44) + Le16(45) + Le16(45) + Le32(0) + Le32(0) + Le64(1) + Le64(1) +
                Le64(central.size()) + Le64(centralAt);
        tail += Le32(0x07064b50) + Le32(0) + Le64(recordAt) + Le32(1);
    }
    const std::string comment = "seed comment";
    // The end record: with zip64 the counts 0xFFFF and offset 0xFFFFFFFF send a reader on to the
    // zip64 record; otherwise they hold 1 and centralAt.
    tail += Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(zip64 ? 0xFFFF : 1) + Le16(zip64 ? 0xFFFF : 1) +
            Le32(static_cast<std::uint32_t>(central.size())) +
            Le32(zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(centralAt)) +
            Le16(static_cast<unsigned>(comment.size())) + comment;
    return stub + local + central + tail;
}

void ZipSeeds() {
    Write("zip", "stored.zip", Zip("a.txt", 0, kText, kText, false, ""));
    // Flag 0x0800 marks the name as UTF-8.
    Write("zip", "deflated-utf8.zip", Zip("d\xC3\xA9j\xC3\xA0.txt", 8, RawDeflate(kText), kText, false, "", 0x0800));
    Write("zip", "zip64.zip", Zip("z.txt", 0, kText, kText, true, ""));
    // With a stub of 100 bytes and localAt 100, centralAt is 100 plus the local header's size.
    Write("zip", "stub-in-front.zip", Zip("s.txt", 0, kText, kText, false, std::string(100, 'M'), 0, 100));
    // Without localAt, all offsets leave out the 100-byte stub.
    Write("zip", "stub-unaccounted.zip", Zip("u.txt", 0, kText, kText, false, std::string(100, 'M')));
}

// ---------------------------------------------------------------- RAR

// RAR 1.5 to 4: each block's CRC is the low half of the CRC-32 of the block after it.
std::string Rar4Block(unsigned type, unsigned flags, const std::string& fields) {
    // The header size counts the 7 bytes of CRC, type, flags and size, plus the fields.
    const std::string rest = Byte(type) + Le16(flags) + Le16(static_cast<unsigned>(7 + fields.size())) + fields;
    return Le16(Crc32(rest) & 0xFFFF) + rest;
}

std::string Rar4File(const std::string& name, const std::string& packed, std::uint32_t size, std::uint32_t crc,
                     unsigned version, unsigned method, unsigned flags = 0) {
    // Packed and unpacked sizes, the byte 2, CRC, a time word, version, method, the name length,
    // attributes 0x20, then the name.
    const std::string fields = Le32(static_cast<std::uint32_t>(packed.size())) + Le32(size) + Byte(2) + Le32(crc) +
                               Le32(0x5A216000) + Byte(version) + Byte(method) +
                               Le16(static_cast<unsigned>(name.size())) + Le32(0x20) + name;
    // Flag 0x8000 is set on every file block, whose packed data follows the header.
    return Rar4Block(0x74, 0x8000 | flags, fields) + packed;
}

// RAR 5: variable-length numbers, and a CRC-32 over each header's size and contents.
std::string Vint(std::uint64_t v) {
    std::string out;
    do {
        // Seven bits per byte, low bits first, with the top bit set while more follow, e.g. 300
        // gives AC 02.
        out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
    return out;
}

std::string Rar5Block(std::uint64_t type, std::uint64_t flags, const std::string& fields,
                      const std::string& data = {}) {
    // Flag 0x2 is added when data follows, and the data size comes after the flags.
    std::string body = Vint(type) + Vint(flags | (data.empty() ? 0 : 0x2)) +
                       (data.empty() ? std::string() : Vint(data.size())) + fields;
    const std::string sized = Vint(body.size()) + body;
    // The CRC-32 covers the size number and the body, not the data that follows.
    return Le32(Crc32(sized)) + sized + data;
}

// `compression`: the rest of the compression field (version, dictionary), beside the method.
std::string Rar5File(const std::string& name, const std::string& packed, std::uint64_t size, std::uint32_t crc,
                     unsigned method, std::uint64_t compression = 0) {
    // File flags 0x0002 and 0x0004 come with the time and CRC fields; then the unpacked size,
    // attributes 0x20, time, CRC, compression field, the number 1 and the name with its length.
    const std::string fields = Vint(0x0002 | 0x0004) + Vint(size) + Vint(0x20) + Le32(1600000000) + Le32(crc) +
                               Vint((method << 7) | compression) + Vint(1) + Vint(name.size()) + name;
    return Rar5Block(2, 0, fields, packed);
}

void RarSeeds() {
    // The RAR 1.5 to 4 marker has 7 bytes, the RAR 5 marker 8.
    const std::string marker4("Rar!\x1A\x07\x00", 7), marker5("Rar!\x1A\x07\x01\x00", 8);
    const std::uint32_t size = static_cast<std::uint32_t>(kText.size());
    // A main block of type 0x73 with six zero bytes; the end block below has type 0x7B and flags
    // 0x4000.
    const std::string main4 = Rar4Block(0x73, 0, std::string(6, '\0'));
    const std::string end4 = Rar4Block(0x7B, 0x4000, "");
    Write("rar", "rar4-stored.rar",
          marker4 + main4 + Rar4File("docs\\a.txt", kText, size, Crc32(kText), 29, 0x30) +
              Rar4File("docs", "", 0, 0, 20, 0x30, 0x00E0) + end4);
    int n = 0;
    // Each version gets its own noise seed, 60 to 63, and method 0x33.
    for (unsigned version : {15u, 20u, 26u, 29u}) {
        Write("rar", "rar4-noise-v" + std::to_string(version) + ".rar",
              marker4 + main4 +
                  Rar4File("n.bin", Noise(300, 60u + static_cast<unsigned>(n++)), 4000, 0, version, 0x33) + end4);
    }
    // Main flags 0x0001 and 0x0008 and file flag 0x0002; the entry announces twice the text size
    // with no end block after it.
    Write("rar", "rar4-solid-volume.rar",
          marker4 + Rar4Block(0x73, 0x0001 | 0x0008, std::string(6, '\0')) +
              Rar4File("v.txt", kText, size * 2, 0, 29, 0x30, 0x0002));
    // Main and end blocks of types 1 and 5, each with a single field of 0.
    const std::string main5 = Rar5Block(1, 0, Vint(0));
    const std::string end5 = Rar5Block(5, 0, Vint(0));
    Write("rar", "rar5-stored.rar", marker5 + main5 + Rar5File("a.txt", kText, kText.size(), Crc32(kText), 0) + end5);
    Write("rar", "rar5-noise.rar", marker5 + main5 + Rar5File("n.bin", Noise(300, 70), 4000, 0, 3) + end5);
    // RAR 7 (compression version 1): a fractional dictionary of 1 MiB and 5/32, and a stored
    // entry whose dictionary (6 GiB) is beyond what is unpacked.
    Write("rar", "rar7-noise.rar",
          marker5 + main5 + Rar5File("n.bin", Noise(300, 71), 4000, 0, 3, 1 | (3u << 10) | (5u << 15)) + end5);
    Write("rar", "rar7-stored.rar",
          marker5 + main5 + Rar5File("a.txt", kText, kText.size(), Crc32(kText), 0, 1 | (15u << 10) | (16u << 15)) +
              end5);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is taken; anything else prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // Made absolute so that tools running in the work folders still reach the seed paths.
    gOut = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(gOut);
    // The writers run one after another; each makes its own subfolder through Write.
    LhaSeeds();
    ArjSeeds();
    AceSeeds();
    CabSeeds();
    TarSeeds();
    ZipSeeds();
    RarSeeds();
    return 0;
}
