#include "MspackBridge.h"

#include <cstdlib>
#include <cstring>

namespace plrcab {

namespace {

struct BridgeFile {
    MspackBridge* bridge;
    CAB_INT_PTR handle;
    bool isOutput;
};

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
    if (bytes < 0) return -1;
    unsigned got = f->bridge->context->read(f->handle, buffer, unsigned(bytes));
    if (got == unsigned(-1) || got > unsigned(bytes)) return -1;
    return int(got);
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
    return f->bridge->context->seek(f->handle, long(offset), mode) == -1 ? -1 : 0;
}

off_t BridgeTell(mspack_file* file) {
    BridgeFile* f = reinterpret_cast<BridgeFile*>(file);
    return off_t(f->bridge->context->seek(f->handle, 0, MSPACK_SYS_SEEK_CUR));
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
