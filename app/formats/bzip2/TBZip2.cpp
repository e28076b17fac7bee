/*
 * Compresses and decompresses whole QIODevice streams through libbz2's stream interface, using in
 * and out buffers owned by each call. Negative library results become EBZip2Error named by
 * ErrorName, and failed reads or short writes become the I/O error. Once initialised, the
 * bz_stream is released on every exit, including when something throws.
 */
#include "formats/bzip2/TBZip2.h"

#include <bzlib.h>
#include <vector>

namespace pellora {

namespace {

struct ErrorNameRow {
    int code;
    const char* name;
};

// Maps the library's negative result codes to their names for exception messages; any code not
// listed falls back in ErrorName to BZ_UNKNOWN_ERROR.
constexpr ErrorNameRow kErrorNames[] = {
    {BZ_SEQUENCE_ERROR, "BZ_SEQUENCE_ERROR"},
    {BZ_PARAM_ERROR, "BZ_PARAM_ERROR"},
    {BZ_MEM_ERROR, "BZ_MEM_ERROR"},
    {BZ_DATA_ERROR, "BZ_DATA_ERROR"},
    {BZ_DATA_ERROR_MAGIC, "BZ_DATA_ERROR_MAGIC"},
    {BZ_IO_ERROR, "BZ_IO_ERROR"},
    {BZ_UNEXPECTED_EOF, "BZ_UNEXPECTED_EOF"},
    {BZ_OUTBUFF_FULL, "BZ_OUTBUFF_FULL"},
    {BZ_CONFIG_ERROR, "BZ_CONFIG_ERROR"},
};

// Results 0..4 go back to the loop; anything negative ends the run.
int Check(int result) {
    if (result < 0) throw EBZip2Error(TBZip2::ErrorName(result));
    return result;
}

void WriteAll(QIODevice& dest, const char* data, qint64 count) {
    // A zero count is skipped; any write shorter than asked counts as failure.
    if (count > 0 && dest.write(data, count) != count) throw EBZip2Error("bzip2: I/O error");
}

qint64 ReadSome(QIODevice& source, char* data, qint64 max) {
    const qint64 n = source.read(data, max);
    if (n < 0) throw EBZip2Error("bzip2: I/O error");
    return n;
}

}  // namespace

const char* TBZip2::ErrorName(int code) {
    for (const ErrorNameRow& row : kErrorNames)
        if (row.code == code) return row.name;
    return "BZ_UNKNOWN_ERROR";
}

void TBZip2::Compress(QIODevice& source, QIODevice& dest) {
    // Random-access sources are rewound so the run starts at byte 0 whatever their position;
    // sequential ones are read from where they stand.
    if (!source.isSequential()) source.seek(0);
    std::vector<char> in(kBufferSize);
    std::vector<char> out(kBufferSize);
    bz_stream strm{};
    // Verbosity 0, and work factor 0, which libbz2 takes as its default work factor.
    Check(BZ2_bzCompressInit(&strm, kBlockSize100k, 0, 0));
    try {
        bool any = false;  // an empty source gives an empty result, not even a header
        for (;;) {
            const qint64 n = ReadSome(source, in.data(), kBufferSize);
            if (n == 0) break;
            any = true;
            strm.next_in = in.data();
            strm.avail_in = static_cast<unsigned>(n);
            // BZ_RUN may take only part of the input per call, so it repeats with a fresh output
            // buffer until all of it is consumed.
            while (strm.avail_in > 0) {
                strm.next_out = out.data();
                strm.avail_out = kBufferSize;
                Check(BZ2_bzCompress(&strm, BZ_RUN));
                WriteAll(dest, out.data(), kBufferSize - strm.avail_out);
            }
        }
        if (any) {
            int result;
            // BZ_FINISH is repeated until BZ_STREAM_END, since the remaining output can exceed one
            // 32 KiB buffer.
            do {
                strm.next_out = out.data();
                strm.avail_out = kBufferSize;
                result = Check(BZ2_bzCompress(&strm, BZ_FINISH));
                WriteAll(dest, out.data(), kBufferSize - strm.avail_out);
            } while (result != BZ_STREAM_END);
        }
    } catch (...) {
        BZ2_bzCompressEnd(&strm);
        throw;
    }
    BZ2_bzCompressEnd(&strm);
}

void TBZip2::Decompress(QIODevice& source, QIODevice& dest) {
    if (!source.isSequential()) source.seek(0);

    std::vector<char> in(kBufferSize);
    std::vector<char> out(kBufferSize);
    bz_stream strm{};
    Check(BZ2_bzDecompressInit(&strm, 0, 0));
    try {
        // An empty source writes nothing.
        qint64 lastRead = ReadSome(source, in.data(), kBufferSize);
        // Released here because this return skips the release after the try block.
        if (lastRead == 0) {
            BZ2_bzDecompressEnd(&strm);
            return;
        }
        strm.next_in = in.data();
        strm.avail_in = static_cast<unsigned>(lastRead);
        int result = BZ_OK;
        while (result != BZ_STREAM_END) {
            // Asked once per output buffer, before it is filled.
            if (OnContinue && !OnContinue()) throw EBZip2Cancelled();
            strm.next_out = out.data();
            strm.avail_out = kBufferSize;
            do {
                if (strm.avail_in == 0) {
                    lastRead = ReadSome(source, in.data(), kBufferSize);
                    strm.next_in = in.data();
                    strm.avail_in = static_cast<unsigned>(lastRead);
                }
                result = Check(BZ2_bzDecompress(&strm));
                // With the source exhausted, room left in the output and no stream end, nothing
                // more can be decoded, so Check raises BZ_UNEXPECTED_EOF; a full output buffer
                // instead goes round again, since output may still be pending.
                if (result != BZ_STREAM_END && lastRead == 0 && strm.avail_out > 0) Check(BZ_UNEXPECTED_EOF);
            } while (result != BZ_STREAM_END && strm.avail_out > 0);
            WriteAll(dest, out.data(), kBufferSize - strm.avail_out);
        }
    } catch (...) {
        BZ2_bzDecompressEnd(&strm);
        throw;
    }
    BZ2_bzDecompressEnd(&strm);
}

}  // namespace pellora
