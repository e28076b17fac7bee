#pragma once
#include <QElapsedTimer>
#include <QTimer>

namespace pellora {

// For benchmarks only: the longest time the window went without handling its events. A fine
// timer ticks whenever the event loop runs; the widest gap between two ticks (or between the
// last tick and Stop) is the longest stretch a user's click would have waited.
class StallWatch {
public:
    void Start() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        clock_.start();
        timer_.start();
    }
    // The longest gap in milliseconds, counting the stretch up to now.
    qint64 Stop() {
        Tick();
        timer_.stop();
        return longest_;
    }

private:
    void Tick() {
        const qint64 now = clock_.elapsed();
        longest_ = qMax(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace pellora
