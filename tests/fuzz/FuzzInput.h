// What every fuzz target shares: the parsers read files, so each input is handed to them as a
// file in a private scratch folder of the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The one function each target defines (the libFuzzer entry point).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace pelfuzz {

// A private folder (mode 0700) made on first use and removed with its contents at exit.
const std::string& ScratchFolder();

// Writes the input to ScratchFolder()/input<suffix> and returns that path. The same file is
// rewritten for every input.
std::string InputFile(const std::uint8_t* data, std::size_t size, const char* suffix);

// Empties ScratchFolder() except the input file (what an extraction left behind).
void ClearScratch();

}  // namespace pelfuzz
