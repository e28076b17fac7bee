/*
 * Reads LHA archives. Scan finds the first header with FindLhaStart, then loops: it reads a header
 * with ReadLhaHeader, hands the entry and an LhaSource to the visitor, and seeks past the packed
 * data to the next header. LhaSource::Read seeks to the entry's data and runs DecodeLhaData
 * through a sink that accumulates a CRC-16, which it compares with the header's. DecodeLhaData
 * copies stored methods and sends the others to the LZH decoders or to LarcDecode. Each source
 * refers to the loop's entry and shares the scan's file position.
 */
#include "LhaFormat.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "Crc.h"
#include "LhaHeader.h"
#include "LzhDecoder.h"
#include "ZuvArcApi.h"

namespace zuv {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// LArc's -lzs- (2 KiB window) and -lz5- (4 KiB window, preset dictionary).
bool LarcDecode(bool lz5, BitInput& in, std::uint64_t size, const DataSink& sink, std::string& error) {
    // Decodes into a ring of n bytes that starts filled with spaces; -lz5- instead presets it with
    // a repeating pattern. Match positions are absolute ring indexes, not distances back. Output
    // reaches the sink in 64 KiB batches, and decoding stops after exactly `size` bytes, even in
    // the middle of a match.
    const unsigned n = lz5 ? 4096 : 2048;
    std::vector<std::uint8_t> text(n, ' ');
    unsigned r;
    if (lz5) {
        unsigned p = 0;
        for (unsigned i = 0; i < 256; ++i)
            for (int j = 0; j < 13; ++j) text[p++] = static_cast<std::uint8_t>(i);
        for (unsigned i = 0; i < 256; ++i) text[p++] = static_cast<std::uint8_t>(i);
        for (unsigned i = 0; i < 256; ++i) text[p++] = static_cast<std::uint8_t>(255 - i);
        for (unsigned i = 0; i < 128; ++i) text[p++] = 0;
        while (p < n - 18) text[p++] = ' ';
        while (p < n) text[p++] = 0;
        // Writing starts 18 bytes (-lz5-) or 17 bytes (-lzs-) before the ring's end.
        r = n - 18;
    } else {
        r = n - 17;
    }
    std::vector<std::uint8_t> out;
    out.reserve(1 << 16);
    std::uint64_t done = 0;
    auto put = [&](std::uint8_t b) {
        out.push_back(b);
        text[r] = b;
        r = (r + 1) & (n - 1);
        ++done;
        if (out.size() >= (1 << 16)) {
            bool ok = sink(out.data(), out.size());
            out.clear();
            return ok;
        }
        return true;
    };
    unsigned flags = 0, flagCount = 0;
    while (done < size) {
        bool literal;
        unsigned pos = 0, len = 0;
        if (lz5) {
            // -lz5- reads one flag byte per eight items, low bit first, where 1 means a literal. A
            // match is two bytes: 12 position bits from the first byte and the high nibble of the
            // second, and a length of the low nibble plus 3.
            if (flagCount == 0) {
                flags = in.Get(8);
                flagCount = 8;
            }
            literal = flags & 1;
            flags >>= 1;
            --flagCount;
            if (!literal) {
                unsigned i = in.Get(8), j = in.Get(8);
                pos = i | ((j & 0xF0) << 4);
                len = (j & 0x0F) + 3;
            }
        } else {
            // -lzs- sends one flag bit per item; a match is an 11-bit position and a 4-bit length
            // plus 2, which is 2 to 17.
            literal = in.Get(1) != 0;
            if (!literal) {
                pos = in.Get(11);
                len = in.Get(4) + 2;
            }
        }
        if (literal) {
            if (!put(static_cast<std::uint8_t>(in.Get(8)))) return false;
        } else {
            for (unsigned k = 0; k < len && done < size; ++k)
                if (!put(text[(pos + k) & (n - 1)])) return false;
        }
        if (in.Overrun()) {
            error = "Damaged data (unexpected end)";
            return false;
        }
    }
    return out.empty() || sink(out.data(), out.size());
}

class LhaSource : public Source {
public:
    LhaSource(std::FILE* f, const LhaEntry& e) : fFile(f), fEntry(e) {}

    // The CRC covers everything passed to the sink, so a mismatch is reported only after the whole
    // entry has been delivered.
    int Read(const DataSink& sink, std::string& message) override {
        std::fseek(fFile, static_cast<long>(fEntry.dataOffset), SEEK_SET);
        std::uint16_t crc = 0;
        DataSink counting = [&](const std::uint8_t* p, std::size_t n) {
            crc = Crc16(crc, p, n);
            return sink(p, n);
        };
        int rc = DecodeLhaData(fFile, fEntry.entry.method, fEntry.entry.packed, fEntry.entry.size, counting, message);
        if (rc != 0) return rc;
        if (crc != fEntry.crc16) {
            message = "CRC error";
            return ZUV_ERROR_FILE_CRC;
        }
        return 0;
    }

private:
    std::FILE* fFile;
    const LhaEntry& fEntry;
};

}  // namespace

int DecodeLhaData(std::FILE* file, const std::string& method, std::uint64_t packed, std::uint64_t size,
                  const DataSink& sink, std::string& message) {
    bool sinkStopped = false;
    // Records whether the consumer refused data, so that a decoder failure can be reported as a
    // write error rather than as damage.
    DataSink guarded = [&](const std::uint8_t* p, std::size_t n) {
        if (!sink(p, n)) {
            sinkStopped = true;
            return false;
        }
        return true;
    };
    if (method == "-lhd-") return 0;
    if (method == "-lh0-" || method == "-lz4-" || method == "-pm0-") {
        // Stored data must be at least as long as the output; exactly `size` bytes are copied,
        // even when `packed` is larger.
        if (packed < size) {
            message = "Damaged data (stored entry too short)";
            return ZUV_ERROR_BROKEN_DATA;
        }
        std::vector<std::uint8_t> buf(1 << 16);
        std::uint64_t left = size;
        while (left > 0) {
            std::size_t want = left < buf.size() ? static_cast<std::size_t>(left) : buf.size();
            std::size_t got = std::fread(buf.data(), 1, want, file);
            if (got == 0) {
                message = "Damaged data (unexpected end)";
                return ZUV_ERROR_BROKEN_DATA;
            }
            if (!guarded(buf.data(), got)) return ZUV_ERROR_CANNOT_WRITE;
            left -= got;
        }
        return 0;
    }
    BitInput in(LimitedFileReader(file, packed));
    bool ok;
    if (method == "-lh1-")
        ok = Lh1Decode(in, size, guarded, message);
    else if (method == "-lh4-")
        ok = LzhDecode(kLh4, in, size, guarded, message);
    else if (method == "-lh5-")
        ok = LzhDecode(kLh5, in, size, guarded, message);
    else if (method == "-lh6-")
        ok = LzhDecode(kLh6, in, size, guarded, message);
    else if (method == "-lh7-")
        ok = LzhDecode(kLh7, in, size, guarded, message);
    else if (method == "-lz5-" || method == "-lzs-")
        ok = LarcDecode(method == "-lz5-", in, size, guarded, message);
    else {
        message = "Unsupported method " + method;
        return ZUV_ERROR_METHOD;
    }
    if (!ok) {
        if (sinkStopped) {
            // A message set by the decoder is kept.
            if (message.empty()) message = "Cannot write the file";
            return ZUV_ERROR_CANNOT_WRITE;
        }
        return ZUV_ERROR_BROKEN_DATA;
    }
    return 0;
}

bool LhaFormat::Check(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    // A file holding just one zero byte counts as an empty archive; anything else must contain a
    // header within the first 64 KiB.
    int first = std::fgetc(f.get());
    // A lone end mark is an empty archive.
    if (first == 0 && std::fgetc(f.get()) == EOF) return true;
    return FindLhaStart(f.get()) >= 0;
}

int LhaFormat::Scan(const std::string& path, const Options&, const EntryVisitor& visit, std::string& message) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        message = "Cannot open the archive " + path;
        return ZUV_ERROR_ARC_FILE_OPEN;
    }
    int first = std::fgetc(f.get());
    if (first == 0 && std::fgetc(f.get()) == EOF) return 0;
    long long start = FindLhaStart(f.get());
    if (start < 0) {
        message = "Not an LHA archive: " + path;
        return ZUV_ERROR_NOT_ARC_FILE;
    }
    // FindLhaStart leaves the file elsewhere, so the scan seeks back to the header.
    std::fseek(f.get(), static_cast<long>(start), SEEK_SET);
    for (;;) {
        LhaEntry e;
        LhaRead r = ReadLhaHeader(f.get(), e, message);
        if (r == LhaRead::End) return 0;
        if (r == LhaRead::Error) return ZUV_ERROR_HEADER_BROKEN;
        LhaSource source(f.get(), e);
        if (!visit(e.entry, source)) return 0;
        // The visitor may have read data and moved the file, so the next header is reached by an
        // absolute seek; a failed seek ends the scan without error.
        if (std::fseek(f.get(), static_cast<long>(e.dataOffset + e.entry.packed), SEEK_SET) != 0) return 0;
    }
}

}  // namespace zuv
