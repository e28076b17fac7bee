#pragma once
#include <cstdint>
#include <functional>
#include <QString>

namespace pellora {

// Optional header fields written by Compress.
struct THeader {
    bool filename = true;
    bool comment = false;
};

enum class TCompressionType { Standard, Filtered, HuffmanOnly };

// Compresses one file into a GZIP file and back, and reads the stored name and comment.
// Errors that the user must see go to OnErrorMessage when WindowOnError is set (the window
// shows them as error boxes with an Abort button).
class TGzip {
public:
    // Codes of the last run, for callers that need to know more than Decompress returns.
    enum RunCode {
        rcOk = 0,
        rcSourceNotOpened = 1,
        rcDestinationNotCreated = 2,
        rcDataError = 3,  // bad or truncated compressed data, wrong CRC or size
        rcWriteError = 4,
        rcCloseError = 5,
        rcAborted = 6,
        rcUnknown = 99,
        rcReadError = 101,
        rcDeflateError = 102,
        rcFinishError = 103,
    };

    THeader GzipHeader;
    bool DeleteSource = false;
    QString FileSource = QStringLiteral("data.dat");
    QString FileDestination = QStringLiteral("data.dat.gz");
    QString Comments = QStringLiteral("Compressed with Pellora");
    int CompressionLevel = 6;  // 1..9
    TCompressionType CompressionType = TCompressionType::Standard;
    bool WindowOnError = true;
    int ProgressStep = 0;  // 0..100; 0 = no progress events

    std::function<void(TGzip&)> OnProgress;
    std::function<void(const QString&)> OnErrorMessage;
    std::function<void()> OnProcessEvents;  // the window handles its waiting events

    // Run state.
    QString HeaderFileName;
    QString HeaderComment;
    std::uint32_t HeaderTime = 0;   // the member's modification time (Unix seconds); 0 = none stored
    std::int64_t TrailerSize = -1;  // the size the trailer gives (modulo 4 GiB); -1 = unknown
    int LastPercent = 0;
    bool Abort = false;  // set (e.g. by the window's cancel) to stop after the current block

    void Compress();
    // 0 after a run, 1 when the source could not be opened, 2 when the destination could not
    // be created. Whether the data was sound is told by LastRunCode.
    int Decompress();
    // 0 = read, 2 = not a GZIP file, 3 = unsupported method or flags. Also fills HeaderTime
    // and TrailerSize (the last member's trailer) when the file has them.
    int ReadHeader();

    RunCode LastRunCode() const { return runCode_; }
    QString LastErrorText() const { return errorText_; }

private:
    void Report(const QString& text);
    void Progress(class ProgressRule& rule, std::int64_t processed);

    RunCode runCode_ = rcOk;
    QString errorText_;
};

}  // namespace pellora
