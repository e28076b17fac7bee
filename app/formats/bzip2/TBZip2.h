#pragma once
#include <QIODevice>
#include <QString>
#include <functional>
#include <stdexcept>

namespace pellora {

// Every failure of the BZIP2 component; the message is the library code's name
// ("BZ_DATA_ERROR_MAGIC", ...) or "bzip2: I/O error".
class EBZip2Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when `OnContinue` answers false: the run was cancelled, nothing is wrong with the data.
class EBZip2Cancelled : public EBZip2Error {
public:
    EBZip2Cancelled() : EBZip2Error("bzip2: cancelled") {}
};

// Compresses a stream into a BZIP2 stream and back, with block size 1 and two fixed 32 KiB
// buffers. Both directions read the source from its start; an empty source writes nothing.
class TBZip2 {
public:
    static constexpr int kBlockSize100k = 1;
    static constexpr int kBufferSize = 32 * 1024;

    // Asked between buffers; false cancels the run (EBZip2Cancelled). Also the moment the
    // window may handle its waiting events.
    std::function<bool()> OnContinue;

    void Compress(QIODevice& source, QIODevice& dest);
    void Decompress(QIODevice& source, QIODevice& dest);

    // The message for a library result code.
    static const char* ErrorName(int code);
};

}  // namespace pellora
