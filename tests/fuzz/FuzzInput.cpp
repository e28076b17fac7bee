/*
 * Gives each fuzz process one scratch folder, made on first use under TMPDIR (or /tmp when that is
 * unset or empty) and removed with its contents at exit, and writes each input into it as a file.
 * ScratchFolder makes the folder and registers its removal on first call, and InputFile and
 * ClearScratch both go through it, so either may come first.
 */
#include "FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pelfuzz {

namespace {

// Declared ahead so that MakeScratch can register it with atexit.
void RemoveScratch();

std::string MakeScratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellora-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("pellora fuzz: cannot make a scratch folder");
        std::abort();
    }
    std::atexit(RemoveScratch);
    return pattern;
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}

}  // namespace

const std::string& ScratchFolder() {
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string* folder = new std::string(MakeScratch());
    return *folder;
}

std::string InputFile(const std::uint8_t* data, std::size_t size, const char* suffix) {
    const std::string path = ScratchFolder() + "/input" + suffix;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open, a short write or a failed close all abort, so a target never reads a partial
    // input file.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror("pellora fuzz: cannot write the input file");
        std::abort();
    }
    return path;
}

void ClearScratch() {
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(ScratchFolder(), ignored)) {
        // rfind at position 0 tests for the prefix "input", so the input file is kept whatever its
        // suffix.
        if (item.path().filename().string().rfind("input", 0) != 0) std::filesystem::remove_all(item.path(), ignored);
    }
}

}  // namespace pelfuzz
