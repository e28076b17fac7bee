#pragma once
#include <cstdint>
#include <functional>
#include <QString>

namespace pellora {

// CRC-32 (the ZIP and GZIP polynomial) of one file, read in 16 KiB blocks.
class TCrc32 {
public:
    QString Crc32FileName;
    bool WindowOnError = true;
    int ProgressStep = 0;  // 0..100; 0 = no progress events

    std::function<void(TCrc32&)> OnProgress;
    std::function<void(const QString&)> OnErrorMessage;  // error box with an Abort button
    std::function<void()> OnProcessEvents;

    int LastPercent = 0;
    bool Abort = false;

    // 0 when the file does not exist (after the error message).
    std::uint32_t GetCrc32();
    // The same as 8 upper-case hexadecimal digits.
    QString GetCrc32Text();

    // True when the last run was stopped by Abort or a read error, so its value is incomplete.
    bool LastRunIncomplete() const { return incomplete_; }

private:
    bool incomplete_ = false;
};

// 8 upper-case hexadecimal digits, most significant first.
QString Crc32Text(std::uint32_t crc);

}  // namespace pellora
