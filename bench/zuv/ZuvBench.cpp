// Speed and size figures of Pellora's LHA, ARJ and TAR libraries, printed as
// "figure: value (goal: ...)". Uses lha, arj and bsdtar when they are installed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZuvArcs.h"

namespace fs = std::filesystem;

namespace {

// CPU seconds of this process (or of its finished children): the build machine is shared,
// so wall-clock time would measure the other work as well.
double CpuNow(bool children = false) {
    // RUSAGE_CHILDREN counts only children already waited for, so the difference taken around Run
    // covers just that child. User and system time are summed.
    if (children) {
        struct rusage ru {};
        getrusage(RUSAGE_CHILDREN, &ru);
        return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }
    struct timespec ts {};
    // This clock counts every thread of this process, so the in-process library calls are measured
    // but nothing else on the machine.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int Run(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    // Flushing first keeps pending output from being copied into the child's buffer and written
    // twice.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // A failed chdir and a failed exec both exit with 127, which callers see as a nonzero
        // result like a missing tool.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // The tools' listings go to /dev/null so they do not mix with the figures. Standard error
        // is left alone.
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns the exit status, or -1 when the child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// About 20 MB of source-like text: the system's headers, else generated words.
std::string SampleText(size_t size) {
    // Headers are appended whole until the size is reached, so the last one is cut by the final
    // resize. Too few headers leave the rest to the generator below.
    std::string s;
    for (auto it = fs::recursive_directory_iterator("/usr/include", fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator() && s.size() < size; ++it) {
        if (it->is_regular_file() && it->path().extension() == ".h") {
            std::ifstream in(it->path(), std::ios::binary);
            s.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    unsigned x = 1;
    while (s.size() < size) {
        // Fixed seed, so the padding is the same on every run. About one token in nine ends with
        // ";\n".
        x = x * 1103515245 + 12345;
        s += "token" + std::to_string((x >> 16) % 3000) + ((x >> 8) % 9 ? " " : ";\n");
    }
    s.resize(size);
    return s;
}

int Command(pellora::TZuvArchive& lib, const std::string& cmd) {
    // The command's output text is discarded; only the library's result code is returned.
    std::vector<char> out(65536);
    return lib.Command(nullptr, cmd.c_str(), out.data(), static_cast<DWORD>(out.size()));
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

std::string TarWithEntries(const std::string& path, int count) {
    std::string tar;
    tar.reserve(static_cast<size_t>(count) * 512 + 1024);
    for (int i = 0; i < count; ++i) {
        char h[512] = {};
        // Example: i = 1234 gives "dir234/file001234.txt", spreading the entries over 1000 folder
        // names.
        std::snprintf(h, 100, "dir%03d/file%06d.txt", i % 1000, i);
        std::snprintf(h + 100, 8, "%07o", 0644);
        std::snprintf(h + 108, 8, "%07o", 0);
        std::snprintf(h + 116, 8, "%07o", 0);
        // Size 0, so each entry is a bare 512-byte header with no data blocks.
        std::snprintf(h + 124, 12, "%011o", 0);
        std::snprintf(h + 136, 12, "%011o", 1700000000);
        h[156] = '0';
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        // The checksum is summed with its own field set to spaces. It is then written as six octal
        // digits and a zero, leaving the eighth byte a space.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        tar.append(h, 512);
    }
    // Two zero blocks end the archive.
    tar.append(1024, '\0');
    WriteFile(path, tar);
    return path;
}

}  // namespace

int main() {
    // The process id keeps concurrent runs from sharing a folder.
    const std::string dir = fs::temp_directory_path().string() + "/pellora-zuv-bench-" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string sample = dir + "/sample.txt";
    const std::string text = SampleText(20u << 20);
    WriteFile(sample, text);
    // 20u << 20 bytes make mb exactly 20, in MiB.
    const double mb = static_cast<double>(text.size()) / (1 << 20);

    pellora::TZuvLha lha(true, true);
    pellora::TZuvArj arj(true, true);
    pellora::TZuvTar tar(true, true);

    // -lh5- encoding speed and size.
    double t0 = CpuNow();
    Command(lha, "a /a \"" + dir + "/ours.lzh\" \"" + sample + "\"\r\n");
    double encode = (CpuNow() - t0);
    const auto ours = fs::file_size(dir + "/ours.lzh");
    std::printf("lh5 encode speed: %.1f MB/s (goal: >= 20 MB/s)\n", mb / encode);
    std::printf("lh5 archive size: %llu bytes of %zu\n", static_cast<unsigned long long>(ours), text.size());
    // Run from inside dir so the tool stores the bare name sample.txt.
    if (Run({"lha", "ao5q", dir + "/jlha.lzh", "sample.txt"}, dir) == 0) {
        const auto theirs = fs::file_size(dir + "/jlha.lzh");
        std::printf("lha -lh5- archive size: %llu bytes\n", static_cast<unsigned long long>(theirs));
        // Example: 10,200,000 bytes against 10,000,000 prints +2.00%.
        std::printf("lh5 size against lha -lh5-: %+.2f%% (goal: <= +2%%)\n",
                    100.0 * (static_cast<double>(ours) - static_cast<double>(theirs)) / static_cast<double>(theirs));
    } else {
        std::printf("lh5 size against lha -lh5-: not measured (lha is not installed)\n");
    }

    // Decoding speed (test command: decode and check, nothing written).
    t0 = CpuNow();
    Command(lha, "t \"" + dir + "/ours.lzh\"");
    std::printf("lh5 decode speed: %.1f MB/s (goal: >= 100 MB/s)\n", mb / (CpuNow() - t0));
    // The ARJ figures appear only when arj can build their input archives. The method-4 build
    // below is not checked.
    if (Run({"arj", "a", "-m1", "-y", dir + "/m1.arj", "sample.txt"}, dir) == 0) {
        t0 = CpuNow();
        Command(arj, "t -v \"" + dir + "/m1.arj\"");
        std::printf("arj method 1 decode speed: %.1f MB/s (goal: >= 100 MB/s)\n", mb / (CpuNow() - t0));
        Run({"arj", "a", "-m4", "-y", dir + "/m4.arj", "sample.txt"}, dir);
        t0 = CpuNow();
        Command(arj, "t -v \"" + dir + "/m4.arj\"");
        std::printf("arj method 4 decode speed: %.1f MB/s (goal: >= 100 MB/s)\n", mb / (CpuNow() - t0));
    }

    // Listing 100,000 TAR entries through the interface against bsdtar -tf.
    const std::string big = TarWithEntries(dir + "/many.tar", 100000);
    t0 = CpuNow();
    int count = 0;
    // If the check fails, count stays 0 and the time covers only the check.
    if (tar.CheckArchive(big.c_str(), 0)) {
        HARC h = tar.OpenArchive(nullptr, big.c_str(), 0);
        INDIVIDUALINFO info;
        // The loop counts until FindFirst or FindNext returns nonzero.
        for (int rc = tar.FindFirst(h, "*.*", &info); rc == 0; rc = tar.FindNext(h, &info)) ++count;
        tar.CloseArchive(h);
    }
    double ourList = (CpuNow() - t0);
    double c0 = CpuNow(true);
    int rc = Run({"bsdtar", "-tf", big});
    double theirList = CpuNow(true) - c0;
    std::printf("tar listing of %d entries: %.3f s CPU (bsdtar -tf: %.3f s)\n", count, ourList, theirList);
    // Without bsdtar, rc is 127 and only the time line is printed. Example ratio: 0.26 s against
    // 0.20 s prints 1.30x.
    if (rc == 0) std::printf("tar listing against bsdtar -tf: %.2fx (goal: <= 1.3x)\n", ourList / theirList);

    // Removes the sample text and every archive made above.
    fs::remove_all(dir);
    return 0;
}
