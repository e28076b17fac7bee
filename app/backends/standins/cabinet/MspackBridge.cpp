#include "MspackBridge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plrcab {

namespace {

// The library reads a cabinet's headers a few bytes at a time (each file record and its name
// apart): input is read through a buffer, so that a cabinet of thousands of files costs a few
// system calls instead of several per file. Positions are tracked here and the handle is moved
// only when a read needs it.
constexpr std::size_t kReadAhead = 64 * 1024;

struct BridgeFile {
    MspackBridge* bridge;
    CAB_INT_PTR handle;
    bool isOutput;
    std::vector<char> buffer{};  // bytes of the file from bufferAt on
    off_t bufferAt = 0;
    off_t position = 0;        // where the library reads next
    off_t handlePosition = 0;  // where the handle stands
};

// Reads at `at` straight from the handle; -1 on failure.
long ReadAt(BridgeFile* f, off_t at, void* into, unsigned bytes) {
    if (f->handlePosition != at) {
        if (f->bridge->context->seek(f->handle, long(at), MSPACK_SYS_SEEK_START) == -1) return -1;
        f->handlePosition = at;
    }
    const unsigned got = f->bridge->context->read(f->handle, into, bytes);
    if (got == unsigned(-1) || got > bytes) return -1;
    f->handlePosition += off_t(got);
    return long(got);
}

MspackBridge* BridgeOf(mspack_system* self) { return reinterpret_cast<MspackBridge*>(self); }

mspack_file* BridgeOpen(mspack_system* self, const char* filename, int mode) {
    MspackBridge* bridge = BridgeOf(self);
    if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(filename, kBridgeOutputName) == 0) {
        if (bridge->outputHandle == -1) return nullptr;
        return reinterpret_cast<mspack_file*>(new BridgeFile{bridge, bridge->outputHandle, true});
    }
    if (mode != MSPACK_SYS_OPEN_READ) return nullptr;  // the library never writes anything else
    CAB_INT_PTR handle =
        bridge->context->open(const_cast<char*>(filename), CAB_O_RDONLY | CAB_O_BINARY, CAB_S_IREAD | CAB_S_IWRITE);
    if (handle == -1) return nullptr;
    return reinterpret_cast<mspack_file*>(new BridgeFile{bridge, handle, false});
}

void BridgeClose(mspack_file* file) {
    BridgeFile* f = reinterpret_cast<BridgeFile*>(file);
    if (!f) return;
    // Output handles belong to the client, which closes them on the close notification.
    if (!f->isOutput) f->bridge->context->close(f->handle);
    delete f;
}

int BridgeRead(mspack_file* file, void* buffer, int bytes) {
    BridgeFile* f = reinterpret_cast<BridgeFile*>(file);
    if (bytes < 0 || f->isOutput) return -1;
    char* out = static_cast<char*>(buffer);
    int done = 0;
    while (done < bytes) {
        const off_t inBuffer = f->position - f->bufferAt;
        if (inBuffer >= 0 && inBuffer < off_t(f->buffer.size())) {
            const int n = int(std::min<off_t>(off_t(bytes - done), off_t(f->buffer.size()) - inBuffer));
            std::memcpy(out + done, f->buffer.data() + inBuffer, std::size_t(n));
            done += n;
            f->position += n;
            continue;
        }
        const unsigned left = unsigned(bytes - done);
        if (left >= kReadAhead) {  // large reads go straight through
            const long got = ReadAt(f, f->position, out + done, left);
            if (got < 0) return -1;
            done += int(got);
            f->position += got;
            break;
        }
        f->buffer.resize(kReadAhead);
        const long got = ReadAt(f, f->position, f->buffer.data(), unsigned(kReadAhead));
        if (got < 0) {
            f->buffer.clear();
            return -1;
        }
        f->buffer.resize(std::size_t(got));
        f->bufferAt = f->position;
        if (got == 0) break;  // end of file
    }
    return done;
}

int BridgeWrite(mspack_file* file, void* buffer, int bytes) {
    BridgeFile* f = reinterpret_cast<BridgeFile*>(file);
    if (bytes < 0 || !f->isOutput) return -1;
    unsigned put = f->bridge->context->write(f->handle, buffer, unsigned(bytes));
    if (put != unsigned(bytes)) {
        f->bridge->writeFailed = true;
        return -1;
    }
    return bytes;
}

int BridgeSeek(mspack_file* file, off_t offset, int mode) {
    BridgeFile* f = reinterpret_cast<BridgeFile*>(file);
    if (f->isOutput) return f->bridge->context->seek(f->handle, long(offset), mode) == -1 ? -1 : 0;
    off_t to = offset;
    if (mode == MSPACK_SYS_SEEK_CUR) {
        to = f->position + offset;
    } else if (mode == MSPACK_SYS_SEEK_END) {
        const long end = f->bridge->context->seek(f->handle, 0, MSPACK_SYS_SEEK_END);
        if (end == -1) return -1;
        f->handlePosition = end;
        to = off_t(end) + offset;
    }
    if (to < 0) return -1;
    f->position = to;
    return 0;
}

off_t BridgeTell(mspack_file* file) {
    BridgeFile* f = reinterpret_cast<BridgeFile*>(file);
    if (f->isOutput) return off_t(f->bridge->context->seek(f->handle, 0, MSPACK_SYS_SEEK_CUR));
    return f->position;
}

void BridgeMessage(mspack_file*, const char*, ...) {}

void* BridgeAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void BridgeFree(void* p) { std::free(p); }
void BridgeCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

}  // namespace

MspackBridge::MspackBridge(FdiContext* ctx) : context(ctx) {
    system.open = BridgeOpen;
    system.close = BridgeClose;
    system.read = BridgeRead;
    system.write = BridgeWrite;
    system.seek = BridgeSeek;
    system.tell = BridgeTell;
    system.message = BridgeMessage;
    system.alloc = BridgeAlloc;
    system.free = BridgeFree;
    system.copy = BridgeCopy;
    system.null_ptr = nullptr;
}

}  // namespace plrcab
