#pragma once
#include <cstdint>
#include <memory>
#include <QFile>
#include <QString>

namespace pellora {

// Reads a GZIP file as one stream of uncompressed bytes. A file that does not start with the
// GZIP signature is delivered unchanged; concatenated members form one output; each member's
// CRC-32 and size are checked at its end. Memory stays fixed whatever the file size.
class GzipStreamReader {
public:
    GzipStreamReader();
    ~GzipStreamReader();
    GzipStreamReader(const GzipStreamReader&) = delete;
    GzipStreamReader& operator=(const GzipStreamReader&) = delete;

    bool Open(const QString& fileName);
    std::int64_t FileSize() const { return fileSize_; }
    bool Transparent() const { return transparent_; }

    // Up to `maxBytes` bytes; 0 at the end; -1 on a data error (see ErrorText).
    std::int64_t Read(char* out, std::int64_t maxBytes);

    bool Close();
    QString ErrorText() const { return error_; }

private:
    enum class State { Header, Inflating, Done, Error };

    int NextByte();  // -1 at the end of the file
    bool Skip(std::int64_t count);
    bool ReadMemberHeader();  // after the two signature bytes
    bool FinishMember();      // trailer check and look for a following member
    std::int64_t ReadTransparent(char* out, std::int64_t maxBytes);
    std::int64_t Fail(const QString& text);

    struct Stream;
    std::unique_ptr<Stream> z_;
    QFile file_;
    std::int64_t fileSize_ = 0;
    bool transparent_ = false;
    State state_ = State::Header;
    bool errorPending_ = false;
    std::uint32_t crc_ = 0;
    std::uint32_t size_ = 0;
    QString error_;
};

}  // namespace pellora
