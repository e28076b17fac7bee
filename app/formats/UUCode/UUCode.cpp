/*
 * Reads, writes and examines the uuencode text form of a single file. LineReader splits text that
 * is already wholly in memory into lines; GetUUFileName and UUDecode both look for the first
 * "begin " line with it. UUEncode builds the encoded text in a string and writes it with stdio in
 * pieces of about 1 MiB. UUDecode gathers decoded bytes and hands them to a safewrite::OutputFile,
 * which is committed on success or on a decoding error and discarded when a write fails. Failures
 * reach the caller only through the optional message callback.
 */
#include "UUCode.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/safewrite/EntryName.h"
#include "platform/safewrite/OutputFile.h"
#include "platform/safewrite/Target.h"

namespace pellora {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A 6-bit value becomes the character 32 above it, except 0, which becomes a backquote instead of
// a blank: 4 gives '$', 0 gives '`'.
char EncodeChar(unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 32); }

// Lines ended by CR LF, LF or a lone CR.
class LineReader {
public:
    explicit LineReader(std::string text) : fText(std::move(text)) {}

    // Returns the text up to the next CR or LF, then steps over one ending, taking CR LF as a
    // single ending. A final ending yields no extra empty line, but two endings in a row do:
    // "a\n\nb" gives "a", "", "b".
    bool Next(std::string& line) {
        if (fPos >= fText.size()) return false;
        size_t end = fText.find_first_of("\r\n", fPos);
        if (end == std::string::npos) end = fText.size();
        line = fText.substr(fPos, end - fPos);
        fPos = end;
        if (fPos < fText.size())
            fPos += (fText[fPos] == '\r' && fPos + 1 < fText.size() && fText[fPos + 1] == '\n') ? 2 : 1;
        // Number() is the number of the line last returned, counting from 1.
        ++fNumber;
        return true;
    }
    int Number() const { return fNumber; }

private:
    std::string fText;
    size_t fPos = 0;
    int fNumber = 0;
};

// Binary mode keeps CR bytes for LineReader; false only when the file cannot be opened.
bool ReadAll(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Tell(const UUMessage& onMessage, const std::string& text) {
    if (onMessage) onMessage(text);
}

}  // namespace

std::string GetUUFileName(const std::string& fileName) {
    std::string text;
    if (!ReadAll(fileName, text)) return {};
    LineReader reader(text);
    std::string line;
    while (reader.Next(line)) {
        if (line.rfind("begin ", 0) != 0) continue;
        // The name is everything after the blank that follows the mode word, so blanks inside the
        // name are kept; "begin 644" alone gives an empty result.
        size_t blank = line.find(' ', 6);
        if (blank == std::string::npos) return {};
        std::string name = line.substr(blank + 1);
        // Only the part after the last slash or backslash is kept, and only the first "begin "
        // line is judged, even if a later one has a usable name.
        size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        return pellora::safewrite::IsPlainStep(name) ? name : std::string();
    }
    return {};
}

bool UUEncode(const std::string& SrcFile, const std::string& DstFile, int Mode, const UUMessage& onMessage) {
    FilePtr src(std::fopen(SrcFile.c_str(), "rb"));
    if (!src) {
        Tell(onMessage, "Cannot open " + SrcFile);
        return false;
    }
    FilePtr dst(std::fopen(DstFile.c_str(), "wb"));
    if (!dst) {
        Tell(onMessage, "Cannot create " + DstFile);
        return false;
    }
    size_t slash = SrcFile.find_last_of("/\\");
    std::string name = slash == std::string::npos ? SrcFile : SrcFile.substr(slash + 1);
    std::string out = "begin " + std::to_string(Mode) + " " + name + "\r\n";

    std::string line;
    unsigned lineBytes = 0;
    auto writeLine = [&]() {
        out += EncodeChar(lineBytes);
        out += line;
        out += "\r\n";
        line.clear();
        lineBytes = 0;
    };
    // Three bytes become four characters. Once a line holds 60 characters (45 bytes) it is emitted
    // before the next group. count is the number of real bytes, so a zero-padded last group adds
    // only 1 or 2 to the length character.
    auto addGroup = [&](const unsigned char* g, unsigned count) {
        if (line.size() >= 60) writeLine();
        line += EncodeChar(g[0] >> 2);
        line += EncodeChar(((g[0] & 3) << 4) | (g[1] >> 4));
        line += EncodeChar(((g[1] & 15) << 2) | (g[2] >> 6));
        line += EncodeChar(g[2] & 63);
        lineBytes += count;
    };
    // The leftover bytes at the end of each read carry over to the next read through group and
    // have.
    std::vector<unsigned char> buf(45 * 1024);
    unsigned char group[3];
    unsigned have = 0;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), src.get())) > 0) {
        for (size_t i = 0; i < n; ++i) {
            group[have++] = buf[i];
            if (have == 3) {
                addGroup(group, 3);
                have = 0;
            }
        }
        if (out.size() > (1 << 20)) {
            if (std::fwrite(out.data(), 1, out.size(), dst.get()) != out.size()) break;
            out.clear();
        }
    }
    // Example: a 4-byte source gives one full group and one 1-byte group padded with two zeros, so
    // the line is '$' followed by 8 characters.
    if (have > 0) {
        for (unsigned i = have; i < 3; ++i) group[i] = 0;
        addGroup(group, have);
    }
    // An empty source has no data line; the zero-length line alone marks the end.
    if (lineBytes > 0) writeLine();
    out += "`\r\nend\r\n";
    // The source's error flag is checked because a 0 from fread ends the loop both at end of file
    // and on an error.
    bool ok = std::fwrite(out.data(), 1, out.size(), dst.get()) == out.size() && !std::ferror(src.get());
    // release lets fclose be called here so its result counts, and keeps FilePtr from closing the
    // file a second time.
    if (std::fclose(dst.release()) != 0) ok = false;
    if (!ok) Tell(onMessage, "Cannot write " + DstFile);
    return ok;
}

bool UUDecode(const std::string& SrcFile, const std::string& DstFile, const UUMessage& onMessage) {
    std::string text;
    if (!ReadAll(SrcFile, text)) {
        Tell(onMessage, "Cannot open " + SrcFile);
        return false;
    }
    if (text.empty()) {
        Tell(onMessage, "Nothing to decode.");
        return false;
    }
    LineReader reader(text);
    // The output goes through the safe writer: a temporary file beside the destination that
    // replaces it at the end, so a link at the destination is never written through.
    pellora::safewrite::OutputFile dst;
    // Reports the failure at the line last read. Before the destination exists IsOpen is false, so
    // only the message is given.
    auto fail = [&](const std::string& message) {
        // What was decoded before a decoding error stays in the destination.
        pellora::safewrite::WriteError error;
        if (dst.IsOpen() && !dst.Commit(error)) Tell(onMessage, "Cannot write " + DstFile);
        Tell(onMessage, "Line " + std::to_string(reader.Number()) + ": " + message);
        return false;
    };
    std::string line;
    bool found = false;
    while (reader.Next(line))
        if (line.rfind("begin ", 0) == 0) {
            found = true;
            break;
        }
    if (!found) return fail("Nothing to decode.");
    // The header holds the mode and the name: two words after "begin ".
    size_t p = 6;
    for (int word = 0; word < 2; ++word) {
        while (p < line.size() && line[p] == ' ') ++p;
        if (p >= line.size()) return fail("Incomplete header");
        while (p < line.size() && line[p] != ' ') ++p;
    }
    std::string next;
    // A header on the last line fails before the destination is created, so no file appears.
    if (!reader.Next(next)) return fail("Nothing to decode.");

    {
        const size_t slash = DstFile.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string()
                                   : slash == 0               ? "/"
                                                              : DstFile.substr(0, slash);
        pellora::safewrite::Target target;
        pellora::safewrite::WriteError error;
        if (!target.Open(folder, false, error) ||
            !dst.Create(target.Fd(), slash == std::string::npos ? DstFile : DstFile.substr(slash + 1), 0666, error)) {
            Tell(onMessage, "Cannot create " + DstFile);
            return false;
        }
    }
    std::string bytes;
    bool writeFailed = false;
    auto flush = [&]() {
        writeFailed = writeFailed || !dst.Write(bytes.data(), bytes.size());
        bytes.clear();
        return !writeFailed;
    };
    // Characters 32 to 96 are accepted; a blank (32) and a backquote (96) both give 0.
    auto value = [](char c, unsigned& v) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u > 96) return false;
        v = (u - 32) & 63;
        return true;
    };
    bool more = true;
    while (more) {
        if (next.empty()) {
            flush();
            return fail("Blank line in file");
        }
        if (next[0] == ' ' || next.rfind("end", 0) == 0) break;
        unsigned count;
        if (!value(next[0], count)) {
            flush();
            return fail("Illegal character in line.");
        }
        size_t pos = 1;
        unsigned written = 0;
        // Groups of four characters are decoded until count bytes are produced. Extra bytes of a
        // padded group are dropped and characters beyond the needed groups are ignored. Example: a
        // length of '$' (4) needs 8 characters.
        while (written < count) {
            if (pos + 4 > next.size()) {
                flush();
                return fail("Line too short.");
            }
            unsigned v[4];
            for (int k = 0; k < 4; ++k)
                if (!value(next[pos + k], v[k])) {
                    flush();
                    return fail("Illegal character in line.");
                }
            pos += 4;
            unsigned char b[3] = {static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
                                  static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2)),
                                  static_cast<unsigned char>((v[2] << 6) | v[3])};
            for (int k = 0; k < 3 && written < count; ++k, ++written) bytes += static_cast<char>(b[k]);
        }
        if (bytes.size() > (1 << 20) && !flush()) {
            dst.Discard();  // a failed write replaces nothing
            Tell(onMessage, "Cannot write " + DstFile);
            return false;
        }
        more = reader.Next(next);
    }
    bool ok = flush();
    // The data must end on a line starting with "end"; running out of lines, or stopping on a line
    // that starts with a blank, is reported as an abnormal end.
    if (!more || next.rfind("end", 0) != 0) return fail("Abnormal end");
    pellora::safewrite::WriteError error;
    if (!ok || !dst.Commit(error)) {
        dst.Discard();
        Tell(onMessage, "Cannot write " + DstFile);
        return false;
    }
    return true;
}

}  // namespace pellora
