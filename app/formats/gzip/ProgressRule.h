#pragma once
#include <cstdint>

namespace pellora {

// The percentage rule shared by the GZIP and CRC-32 components: an event fires once before
// the first block, then whenever the percentage has grown by at least `step`, or when the
// processed count reaches the size. A step of 0 means no events at all.
class ProgressRule {
public:
    ProgressRule(int step, std::int64_t size) : step_(step), size_(size) {}

    bool Enabled() const { return step_ > 0; }

    // True when an event is due after `processed` bytes; updates LastPercent.
    bool Advance(std::int64_t processed) {
        if (step_ <= 0) return false;
        const double percent = size_ > 0 ? static_cast<double>(processed) / static_cast<double>(size_) * 100.0 : 100.0;
        if (percent >= LastPercent + step_ || processed == size_) {
            LastPercent = static_cast<int>(percent);
            return true;
        }
        return false;
    }

    int LastPercent = 0;

private:
    int step_;
    std::int64_t size_;
};

}  // namespace pellora
