/*
 * Helpers shared by the RAR tests: reading a whole file, its zlib CRC-32, and a Recorder that
 * hooks each TRAR event and appends what arrives to its public vectors. Build the Recorder against
 * a TRAR before List, Extract or Test; its lambdas capture this, so it must outlive every call
 * that fires them.
 */
#include "RarTestSupport.h"

#include <zlib.h>

namespace rartest {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // An unopenable file yields an empty array, and the CRC-32 of no bytes is 0.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

std::uint32_t FileCrc(const QString& path) {
    const QByteArray bytes = ReadAll(path);
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

Recorder::Recorder(pellora::TRAR& rar) {
    using pellora::TRAR;
    rar.OnError = [this](TRAR&, int code) { errors.push_back(code); };
    rar.OnListFile = [this](TRAR&, const RARHeaderDataEx& h) {
        listed.push_back({pellora::RarNameText(h.FileName, sizeof h.FileName),
                          (static_cast<std::uint64_t>(h.UnpSizeHigh) << 32) | h.UnpSize,
                          (static_cast<std::uint64_t>(h.PackSizeHigh) << 32) | h.PackSize, h.Flags, h.FileCRC});
    };
    rar.OnListarchive = [this](TRAR&, const RAROpenArchiveDataEx& a) {
        ++archiveCalls;
        archiveFlags = a.Flags;
    };
    rar.OnComment = [this](TRAR&, const pellora::TComment& c) {
        comments << pellora::RarNameText(c.CmtBuf, sizeof c.CmtBuf);
    };
    auto start = [this](TRAR&, const RARHeaderDataEx& h) {
        started.push_back(pellora::RarNameText(h.FileName, sizeof h.FileName));
        // Records how many blocks had arrived when this entry began, so a test can take the
        // entry's blocks as the range from here to the next entry's start.
        blockStartOfEntry.push_back(blocks.size());
    };
    auto finish = [this](TRAR&, const RARHeaderDataEx& h, bool ok) {
        finished.emplace_back(pellora::RarNameText(h.FileName, sizeof h.FileName), ok);
    };
    rar.OnExtracting = start;
    rar.OnTesting = start;
    rar.OnExtract = finish;
    rar.OnTested = finish;
    rar.OnVolumeChange = [this](TRAR&, char* name, int mode) {
        volumes.emplace_back(QString::fromUtf8(name), mode);
        // Only a RAR_VOL_ASK question gets the test's chosen answer; any other mode is answered 1.
        return mode == RAR_VOL_ASK ? volumeAnswer : 1;
    };
    rar.OnProcessData = [this](TRAR&, const char*, std::int64_t size, std::int64_t position) {
        blocks.emplace_back(size, position);
        return 1;
    };
}

}  // namespace rartest
