// Cabinets through Pellora's cabinet library: the header records, then FDICopy with every
// file decoded (MSZIP, Quantum, LZX through libmspack) into nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "CabHeader.h"
#include "FuzzInput.h"
#include "cabinet_api.h"

namespace {

// Handle of the output files: written data goes nowhere.
constexpr CAB_INT_PTR kSink = 0x7FFF0000;

// The memory and file callbacks that FDICreate takes, passed straight to malloc, free and the
// POSIX file calls.
void* Alloc(uint32_t size) { return std::malloc(size); }
void Free(void* memory) { std::free(memory); }
// O_CREAT is masked off, so an open of a missing path fails rather than creating a file.
CAB_INT_PTR Open(char* name, int flags, int) { return ::open(name, (flags & ~O_CREAT) | O_CLOEXEC); }
unsigned Read(CAB_INT_PTR hf, void* buffer, unsigned size) {
    ssize_t got = ::read(int(hf), buffer, size);
    // A read error turns into unsigned(-1), the failure value; a short count passes through
    // unchanged.
    return got < 0 ? unsigned(-1) : unsigned(got);
}
// Only the sink handle takes writes, and it reports every byte as written without keeping any; a
// write to any other handle fails.
unsigned Write(CAB_INT_PTR hf, void*, unsigned size) { return hf == kSink ? size : unsigned(-1); }
// The sink was never opened, so closing it just reports success; real descriptors are closed.
int Close(CAB_INT_PTR hf) { return hf == kSink ? 0 : ::close(int(hf)); }
long Seek(CAB_INT_PTR hf, long distance, int whence) { return long(::lseek(int(hf), distance, whence)); }

// Every file is copied into the sink, and closing it answers 1; a request for the next cabinet of
// a set answers -1; every other notice answers 0.
CAB_INT_PTR Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION) {
    switch (type) {
        case fdintCOPY_FILE:
            return kSink;
        case fdintCLOSE_FILE_INFO:
            return 1;
        case fdintNEXT_CABINET:
            return -1;  // no further cabinet of the set is there
        default:
            return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Header reads come straight from the input in memory: a read at or past the end gives 0
    // bytes, and one near the end is cut short, e.g. size 100, offset 90, length 20 gives 10.
    plrcab::ReadAtFunction readAt = [&](uint64_t offset, void* buffer, size_t length) -> size_t {
        if (offset >= size) return 0;
        size_t n = std::min<size_t>(length, size - size_t(offset));
        std::memcpy(buffer, data + offset, n);
        return n;
    };
    plrcab::CabHeader header;
    // The header is read once with each value of the last argument, then the continued-folder
    // check runs on the result.
    plrcab::ReadCabHeader(readAt, header, true);
    plrcab::ReadCabHeader(readAt, header, false);
    header.FirstFolderContinued();

    const std::string path = pelfuzz::InputFile(data, size, ".cab");
    ERF error{};
    HFDI fdi = FDICreate(Alloc, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &error);
    // Without an FDI context nothing further can run, so the process stops.
    if (!fdi) std::abort();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FDICABINETINFO info{};
    // FDIIsCabinet reads an open descriptor, which is closed again before FDICopy opens the
    // cabinet by name through Open.
    FDIIsCabinet(fdi, fd, &info);
    ::close(fd);
    std::string folder = pelfuzz::ScratchFolder() + "/";
    std::string name = "input.cab";
    // FDICopy takes the cabinet name and its folder as separate writable buffers; the trailing
    // slash joins them into the input file's path.
    FDICopy(fdi, name.data(), folder.data(), 0, Notify, nullptr, nullptr);
    FDIDestroy(fdi);
    return 0;
}
