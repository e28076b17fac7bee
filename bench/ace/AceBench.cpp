// Decompression speed of ACE 2.0 data: the entries of corpus archives are read into
// memory once and decoded again and again; output bytes per second are reported.
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "AceCrc.h"
#include "AceDecoder.h"
#include "AceVolume.h"
#include "support/Corpus.h"

namespace {

struct Entry {
    int method;
    uint64_t size;
    uint32_t crc;
    std::vector<uint8_t> packed;
};

std::vector<Entry> LoadEntries(const std::string& path) {
    std::vector<Entry> entries;
    plr::ace::AceVolume volume;
    if (!volume.Open(path, 131072)) return entries;
    plr::ace::FileHeader h;
    while (volume.NextFile(h)) {
        if ((h.attributes & 0x10) || (h.flags & 0x3000)) continue;  // folders; parts of split entries
        Entry e{h.method, h.size, h.crc, std::vector<uint8_t>(h.packedSize)};
        e.packed.resize(volume.ReadAt(h.dataOffset, e.packed.data(), e.packed.size()));
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace

int main() {
    // ACE 2.0 archives: LZ77 with exe and delta blocks, and sound data.
    const char* archives[] = {"ace/sharpcompress/Ace.method2.ace", "ace/unace/dir2.ace", "ace/unace/multivol2.ace",
                              "ace/unarc/license2.ace"};
    // Without them there is nothing to time: say why instead of printing a figure of nothing.
    QStringList names;
    for (const char* a : archives) names << QString::fromUtf8(a);
    const QString missing = pellora::test::CorpusMissing(names);
    if (!missing.isEmpty()) {
        std::printf("ace2 decompression: not measured, %s\n", qPrintable(missing));
        return 1;
    }
    std::vector<std::vector<Entry>> sets;
    for (const QString& name : names) sets.push_back(LoadEntries(pellora::test::CorpusPath(name).toStdString()));

    plr::ace::AceDecoder decoder;
    uint64_t bytes = 0;
    // Processor time of this process: the machine is shared, wall time says little.
    auto cpuSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    auto wallSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    const double start = cpuSeconds();
    const double wallStart = wallSeconds();
    double seconds = 0;
    do {
        for (const auto& set : sets) {
            for (const Entry& e : set) {
                plr::ace::MemorySource source(e.packed.data(), e.packed.size());
                plr::ace::AceCrc32 crc;
                decoder.Decode(source, e.method, e.size, [&](const uint8_t* p, size_t n) { crc.Add(p, n); });
                if (crc.Value() != e.crc) {
                    std::printf("ace2 decompression: CRC error, figure not valid\n");
                    return 1;
                }
                bytes += e.size;
            }
        }
        seconds = cpuSeconds() - start;
    } while (seconds < 2.0);
    std::printf("ace2 decompression: %.1f MB/s (goal: >= 50 MB/s)\n", double(bytes) / seconds / 1e6);
    std::printf("ace2 decompression, wall clock on the shared machine: %.1f MB/s\n",
                double(bytes) / (wallSeconds() - wallStart) / 1e6);
    return 0;
}
