// GZIP, BZIP2 and UUE: the whole file is decoded by Pellora's own readers and the result
// thrown away; GZIP and BZIP2 check their CRCs and sizes, UUE its line lengths and end line.
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <exception>
#include <vector>

#include "TestRun.h"
#include "UUCode.h"
#include "formats/bzip2/TBZip2.h"
#include "formats/gzip/GzipStreamReader.h"
#include "session/MainController.h"

namespace pellora {

namespace {

// Takes every byte and keeps none.
class DiscardDevice : public QIODevice {
public:
    // The device is opened write-only on construction so that writes are accepted. Every write
    // reports all its bytes as written, and reads fail with -1.
    DiscardDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }
};

// Cancelled gives no verdict. Damaged logs its reason and reports one CRC error.
enum class Outcome { Ok, Damaged, Cancelled };

// The pump at most every 40 ms; true when the user asked to stop.
class Pump {
public:
    explicit Pump(TestRun& run) : run_(run) { timer_.start(); }
    bool Stop() {
        // Events are pumped only after 40 ms have passed, but cancelRequested is returned on every
        // call.
        if (timer_.elapsed() >= 40) {
            run_.c.ProcessEvents();
            timer_.restart();
        }
        return run_.cancelRequested;
    }

private:
    TestRun& run_;
    QElapsedTimer timer_;
};

// Reads the decompressed stream to its end in 1 MiB blocks. A negative count means damage, and 0
// means the end.
Outcome TestGzip(TestRun& run, QString& why) {
    GzipStreamReader reader;
    if (!reader.Open(run.archive)) {
        why = reader.ErrorText().isEmpty() ? QStringLiteral("Could not open ") + run.archive : reader.ErrorText();
        return Outcome::Damaged;
    }
    std::vector<char> buffer(1 << 20);
    Pump pump(run);
    for (;;) {
        const std::int64_t n = reader.Read(buffer.data(), std::int64_t(buffer.size()));
        if (n < 0) {
            why = reader.ErrorText();
            return Outcome::Damaged;
        }
        if (n == 0) break;
        // Cancel is checked only after a whole block, so a stop waits for the current read to
        // finish.
        if (pump.Stop()) return Outcome::Cancelled;
    }
    return Outcome::Ok;
}

Outcome TestBzip2(TestRun& run, QString& why) {
    QFile source(run.archive);
    if (!source.open(QIODevice::ReadOnly)) {
        why = source.errorString();
        return Outcome::Damaged;
    }
    DiscardDevice sink;
    TBZip2 bz;
    Pump pump(run);
    // OnContinue returns false once a stop has been requested.
    bz.OnContinue = [&pump] { return !pump.Stop(); };
    try {
        bz.Decompress(source, sink);
    } catch (const EBZip2Cancelled&) {
        return Outcome::Cancelled;
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
        return Outcome::Damaged;
    }
    return Outcome::Ok;
}

Outcome TestUue(TestRun& run, QString& why) {
    const QString base = run.c.TempFolder.isEmpty() ? QDir::tempPath() + QLatin1Char('/') : run.c.TempFolder;
    // The decoded file goes into a scratch folder that QTemporaryDir removes when the function
    // returns.
    QTemporaryDir scratch(base + QStringLiteral("test-XXXXXX"));
    if (!scratch.isValid()) {
        why = QStringLiteral("Cannot create a scratch folder in ") + base;
        return Outcome::Damaged;
    }
    // The decoder's message callback fills why, which is logged if the decode fails.
    const bool ok = UUDecode(QFile::encodeName(run.archive).toStdString(),
                             QFile::encodeName(scratch.filePath(QStringLiteral("decoded"))).toStdString(),
                             [&why](const std::string& message) { why = QString::fromStdString(message); });
    return ok ? Outcome::Ok : Outcome::Damaged;
}

}  // namespace

void TestOwnDecoder(TestRun& run) {
    QString why;
    Outcome outcome = Outcome::Ok;
    run.Log(QStringLiteral("Testing  ") + run.archive);
    switch (run.kind) {
        case akGzip:
            outcome = TestGzip(run, why);
            break;
        case akBzip2:
            outcome = TestBzip2(run, why);
            break;
        case akUue:
            outcome = TestUue(run, why);
            break;
        // Other kinds get only the Testing line in the log and no verdict.
        default:
            return;
    }
    switch (outcome) {
        case Outcome::Ok:
            run.ReportOk();
            break;
        case Outcome::Cancelled:
            run.Log(QStringLiteral("Cancelled by the user"));
            break;
        case Outcome::Damaged:
            run.Log(why);
            run.ReportCrcErrors(1, true);
            break;
    }
}

}  // namespace pellora
