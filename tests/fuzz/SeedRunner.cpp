// main() of a fuzz target built without libFuzzer: runs every seed file, and a fixed number of
// variations of each (cut short, bytes changed, inserted, removed, repeated, sizes made
// huge), through the target. The same inputs every run; a crash or a hang is a failure of the
// test that runs it. The input in hand when a crash comes is written to crash-<target>-<n> in
// the current folder so that it can be run again on its own:  fuzz_<target> crash-...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzInput.h"

namespace {

// The input being run, for the crash handler (which may only use async-signal-safe calls).
const std::string* gCurrent = nullptr;
char gCrashName[256] = "crash-input";

void OnCrash(int signal) {
    if (gCurrent) {
        int fd = ::open(gCrashName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, gCurrent->data(), gCurrent->size());
            (void)ignored;
            ::close(fd);
        }
        const char text[] = "fuzz: crash; the input is in ";
        ssize_t ignored = ::write(2, text, sizeof text - 1);
        ignored = ::write(2, gCrashName, std::strlen(gCrashName));
        ignored = ::write(2, "\n", 1);
        (void)ignored;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

class Random {
public:
    explicit Random(std::uint64_t seed) : fState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next() {
        fState ^= fState << 13;
        fState ^= fState >> 7;
        fState ^= fState << 17;
        return fState;
    }
    std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(Next() % n) : 0; }

private:
    std::uint64_t fState;
};

// One change of the kinds that damaged files show.
void Mutate(std::string& data, Random& random) {
    static const unsigned char kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, '\n', '\r', ' ', '"', '/', '.'};
    switch (random.Below(data.empty() ? 1 : 7)) {
        case 0: {  // insert a few bytes
            std::string bytes(1 + random.Below(4), '\0');
            for (char& c : bytes)
                c = static_cast<char>(random.Below(2) ? random.Next()
                                                      : kInteresting[random.Below(sizeof kInteresting)]);
            data.insert(random.Below(data.size() + 1), bytes);
            break;
        }
        case 1:  // change one byte
            data[random.Below(data.size())] = static_cast<char>(random.Next());
            break;
        case 2:  // flip one bit
            data[random.Below(data.size())] ^= static_cast<char>(1u << random.Below(8));
            break;
        case 3:  // a byte that often means something
            data[random.Below(data.size())] = static_cast<char>(kInteresting[random.Below(sizeof kInteresting)]);
            break;
        case 4: {  // remove a piece
            std::size_t at = random.Below(data.size());
            data.erase(at, 1 + random.Below(std::min<std::size_t>(16, data.size() - at)));
            break;
        }
        case 5: {  // repeat a piece
            std::size_t at = random.Below(data.size());
            std::string piece = data.substr(at, 1 + random.Below(32));
            data.insert(random.Below(data.size() + 1), piece);
            break;
        }
        default: {  // a size or count field made huge or zero
            std::size_t at = random.Below(data.size());
            const unsigned char value = random.Below(2) ? 0xFF : 0x00;
            for (std::size_t i = at; i < std::min(data.size(), at + 2 + 2 * random.Below(2)); ++i)
                data[i] = static_cast<char>(value);
            break;
        }
    }
}

void Run(const std::string& input) {
    gCurrent = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    gCurrent = nullptr;
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    int variants = 48;
    if (const char* env = std::getenv("PELLORA_FUZZ_VARIANTS")) variants = std::atoi(env);
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& item : std::filesystem::directory_iterator(p))
                if (item.is_regular_file()) seeds.push_back(item.path());
        } else if (std::filesystem::is_regular_file(p)) {
            seeds.push_back(p);
        } else {
            std::fprintf(stderr, "fuzz: no such seed file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "usage: %s SEED-FILE-OR-FOLDER...   (no seeds given or found)\n", argv[0]);
        return 2;
    }
    std::sort(seeds.begin(), seeds.end());
    std::string target = std::filesystem::path(argv[0]).filename().string();
    for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::signal(s, OnCrash);

    std::size_t runs = 0;
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        const std::string seed = ReadWhole(seeds[n]);
        std::snprintf(gCrashName, sizeof gCrashName, "crash-%s-%zu", target.c_str(), n);
        Run(seed);
        ++runs;
        if (variants <= 0) continue;
        // Cut short at every eighth.
        for (int part = 1; part < 8; ++part) {
            Run(seed.substr(0, seed.size() * part / 8));
            ++runs;
        }
        Random random(std::hash<std::string>{}(seeds[n].filename().string()));
        for (int v = 0; v < variants; ++v) {
            std::string changed = seed;
            for (std::size_t k = 1 + random.Below(1 + v % 8); k > 0; --k) Mutate(changed, random);
            Run(changed);
            ++runs;
        }
    }
    std::printf("%s: %zu inputs from %zu seed files, no crash\n", target.c_str(), runs, seeds.size());
    return 0;
}
