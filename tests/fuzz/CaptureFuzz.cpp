// The console output capture: bytes as the runner delivers them, split into lines, code
// pages, the archivers' error, damage and progress recognisers, and the end of the run. The
// first byte picks the archive kind (low five bits), the size of the reads (next two) and
// whether progress is tracked (top bit).
#include "ConsoleCapture.h"
#include "FuzzInput.h"
#include "wexeclib.h"

namespace {

class Host : public pellora::ConsoleCaptureHost {
public:
    pellora::TArchiveKind kind = pellora::akNone;
    pellora::TArchiveKind CurrentArchiveKind() const override { return kind; }
    bool HasRecoveryRecords() const override { return kind & 1; }
    bool SevenZipTestRunning() const override { return kind == pellora::akSevenZip; }
    int ShowMessageBox(const QString&, int, unsigned) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    pellora::TRunProcess runner;
    Host host;
    host.kind = static_cast<pellora::TArchiveKind>((data[0] & 0x1F) % 17);
    pellora::ConsoleCapture capture(runner, host);
    capture.ProgressTracking = data[0] & 0x80;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t count = size - 1;
    const std::size_t piece = 1 + ((data[0] >> 5) & 3);  // reads of 1 to 4 bytes, then the rest
    std::size_t done = 0;
    for (int reads = 0; done < count && reads < 64; ++reads) {
        const std::size_t n = std::min(piece, count - done);
        capture.OutputBytes(bytes + done, n);
        done += n;
    }
    capture.OutputBytes(bytes + done, count - done);
    capture.ConsoleLineText();
    capture.Complete();
    capture.LastOutput().toStringList();
    return 0;
}
