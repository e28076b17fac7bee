/*
 * Computes a file's CRC-32 block by block with libdeflate. It reports progress, lets the caller's
 * event handler set Abort, and records in incomplete_ whether the value covers the whole file.
 */
#include "formats/checksums/TCrc32.h"

#include <libdeflate.h>

#include <QFile>
#include <array>

#include "formats/gzip/ProgressRule.h"

namespace pellora {

QString Crc32Text(std::uint32_t crc) { return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper(); }

std::uint32_t TCrc32::GetCrc32() {
    incomplete_ = false;
    Abort = false;
    LastPercent = 0;
    QFile file(Crc32FileName);
    if (!file.exists()) {
        // A missing file returns 0 without marking the run incomplete; the message appears only
        // when WindowOnError is set and a handler exists.
        if (WindowOnError && OnErrorMessage)
            OnErrorMessage(QStringLiteral("File ") + Crc32FileName + QStringLiteral(" does not exist."));
        return 0;
    }
    std::uint32_t crc = 0;
    // Unbuffered: the blocks go straight into our buffer, without a second copy.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        incomplete_ = true;
        return crc;
    }
    ProgressRule rule(ProgressStep, file.size());
    if (rule.Enabled() && OnProgress) OnProgress(*this);
    // libdeflate's CRC-32 uses carry-less multiplication where the processor has it.
    std::array<unsigned char, 16384> buffer{};
    std::int64_t processed = 0;
    for (;;) {
        const qint64 n = file.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
        if (n < 0) incomplete_ = true;
        if (n <= 0) break;
        // Passing the previous value continues one CRC across blocks; the start value 0 gives the
        // standard initial state.
        crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(n));
        processed += n;
        if (rule.Advance(processed)) {
            LastPercent = rule.LastPercent;
            if (OnProgress) OnProgress(*this);
        }
        if (OnProcessEvents) OnProcessEvents();
        // Abort is read after OnProcessEvents, which is where a handler can set it.
        if (Abort) {
            incomplete_ = true;
            break;
        }
    }
    return crc;
}

QString TCrc32::GetCrc32Text() { return Crc32Text(GetCrc32()); }

}  // namespace pellora
