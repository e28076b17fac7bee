/*
 * Connects libmspack's cabinet decompressor to an FdiClient. A Bridge, whose first member is
 * libmspack's system table, sends every read, seek and write of libmspack to the client's
 * callbacks; writes are allowed only to the one handle set for the entry being extracted. Copy
 * checks a cabinet with ReadCabDirectory and opens it with libmspack. If it follows the last
 * loaded cabinet, Copy joins it to that set, then visits entries in batches the client chooses.
 * Each entry goes through copy-file, extraction and close-file-info; a folder that runs past the
 * cabinet brings next-cabinet requests until a matching cabinet is appended. Failures are stored
 * in Impl::error, which FdiDecoder::Copy copies into error_.
 */
#include "Fdi.h"

#include <mspack.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CabDirectory.h"

namespace dorvex {

namespace {

// The name libmspack is asked to write to; it stands for the handle of the entry being copied.
constexpr const char* kOutputName = "\x01output";
constexpr int kMaxNextCabinetTries = 32;  // a client that never finds the cabinet must not loop forever
// Passed to libmspack as MSCABD_PARAM_DECOMPBUF when the decompressor is created.
constexpr int kInputBufferSize = 65536;

struct Bridge;

// The mspack_file that libmspack receives; `output` marks the extraction target, whose handle
// belongs to the client.
struct MsFile {
    Bridge* bridge;
    FdiHandle handle;
    bool output;
};

// One cabinet parsed twice, by ReadCabDirectory into `dir` and by libmspack into `cab`; Load
// requires both to report the same folder count.
struct OpenCab {
    std::string path;  // libmspack keeps this pointer for later reads: it lives as long as the cabinet
    std::string folder;
    CabDirectory dir;
    mscabd_cabinet* cab = nullptr;
    std::vector<mscabd_folder*> folders;  // by this cabinet's own folder index
    OpenCab* next = nullptr;              // the cabinet appended for a folder that goes on

    // Needs both the header's next flag and an entry marked as continuing, so a next flag alone
    // does not make a folder span cabinets.
    bool ContinuesToNext() const {
        if (!(dir.header.flags & kCabFlagNext)) return false;
        return std::any_of(dir.entries.begin(), dir.entries.end(), [](const CabEntryInfo& e) {
            return e.folderIndex == kFolderContinuedToNext || e.folderIndex == kFolderContinuedBoth;
        });
    }
    // Looks only at entry markers, not at the header's previous flag.
    bool ContinuesFromPrev() const {
        return std::any_of(dir.entries.begin(), dir.entries.end(), [](const CabEntryInfo& e) {
            return e.folderIndex == kFolderContinuedFromPrev || e.folderIndex == kFolderContinuedBoth;
        });
    }
};

struct Bridge {
    mspack_system sys;  // first: libmspack hands this pointer back
    FdiClient* client;
    // -1 outside Extract, so SysOpen refuses every write open then.
    FdiHandle output = -1;
    // Set only by a failed write to the output, so Extract can report fdiTargetFile instead of
    // libmspack's own code.
    bool writeFailed = false;
};

// Valid because libmspack passes back &bridge.sys and sys is Bridge's first member.
Bridge* BridgeOf(mspack_system* self) { return reinterpret_cast<Bridge*>(self); }

// Read opens go to the client by path; a write open succeeds only under kOutputName during an
// extraction; any other mode is refused. SysClose frees the MsFile.
mspack_file* SysOpen(mspack_system* self, const char* name, int mode) {
    Bridge* b = BridgeOf(self);
    if (mode == MSPACK_SYS_OPEN_WRITE) {
        if (std::strcmp(name, kOutputName) != 0 || b->output == -1) return nullptr;
        return reinterpret_cast<mspack_file*>(new MsFile{b, b->output, true});
    }
    if (mode != MSPACK_SYS_OPEN_READ) return nullptr;
    FdiHandle h = b->client->Open(name, false);
    if (h == -1) return nullptr;
    return reinterpret_cast<mspack_file*>(new MsFile{b, h, false});
}

void SysClose(mspack_file* file) {
    auto* f = reinterpret_cast<MsFile*>(file);
    if (!f) return;
    if (!f->output) f->bridge->client->Close(f->handle);  // the client closes its output itself
    delete f;
}

// A negative count or client failure gives -1; a short read count is passed through unchanged.
int SysRead(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<MsFile*>(file);
    if (bytes < 0) return -1;
    int64_t got = f->bridge->client->Read(f->handle, buffer, size_t(bytes));
    return got < 0 ? -1 : int(got);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<MsFile*>(file);
    if (bytes < 0) return -1;
    int64_t put = f->bridge->client->Write(f->handle, buffer, size_t(bytes));
    // Any short write counts as failure, e.g. 4096 asked and 100 written returns -1.
    if (put != bytes) {
        if (f->output) f->bridge->writeFailed = true;
        return -1;
    }
    return bytes;
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
    auto* f = reinterpret_cast<MsFile*>(file);
    // Any mode other than START or CUR is treated as SEEK_END. The function returns 0 on success,
    // not the position.
    int origin = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return f->bridge->client->Seek(f->handle, offset, origin) < 0 ? -1 : 0;
}

// Implemented as a zero-offset relative seek on the client handle.
off_t SysTell(mspack_file* file) {
    auto* f = reinterpret_cast<MsFile*>(file);
    int64_t pos = f->bridge->client->Seek(f->handle, 0, SEEK_CUR);
    return pos < 0 ? -1 : off_t(pos);
}

// libmspack's messages are dropped.
void SysMessage(mspack_file*, const char*, ...) {}
void* SysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
// libmspack passes source first, so the arguments are swapped for memmove, which also allows
// overlap.
void SysCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

// ("dir", "a.cab") and ("dir/", "a.cab") both give "dir/a.cab"; an empty folder gives "a.cab".
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

// Lives behind FdiDecoder's unique_ptr, so &bridge.sys keeps one address for the decompressor's
// whole life.
struct FdiDecoder::Impl {
    Bridge bridge{};
    FdiClient& client;
    mscab_decompressor* cabd = nullptr;
    // Owns every cabinet loaded by any Copy, so later calls reuse them and sets stay joined.
    std::vector<std::unique_ptr<OpenCab>> cabs;
    FdiError error = fdiNone;

    explicit Impl(FdiClient& c) : client(c) {
        bridge.sys.open = SysOpen;
        bridge.sys.close = SysClose;
        bridge.sys.read = SysRead;
        bridge.sys.write = SysWrite;
        bridge.sys.seek = SysSeek;
        bridge.sys.tell = SysTell;
        bridge.sys.message = SysMessage;
        bridge.sys.alloc = SysAlloc;
        bridge.sys.free = SysFree;
        bridge.sys.copy = SysCopy;
        bridge.client = &client;
        cabd = mspack_create_cab_decompressor(&bridge.sys);
        // On failure cabd stays null: Valid returns false and Copy fails with fdiAllocFail.
        if (cabd) cabd->set_param(cabd, MSCABD_PARAM_DECOMPBUF, kInputBufferSize);
    }

    ~Impl() {
        if (!cabd) return;
        // Cabinets of one set are freed together through their first one.
        std::vector<mscabd_cabinet*> heads;
        // Each cabinet is walked back through prevcab to its set's head; heads are collected once
        // each, so every set is closed exactly once.
        for (auto& c : cabs) {
            if (!c->cab) continue;
            mscabd_cabinet* head = c->cab;
            while (head->prevcab) head = head->prevcab;
            if (std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
        }
        for (mscabd_cabinet* head : heads) cabd->close(cabd, head);
        mspack_destroy_cab_decompressor(cabd);
    }

    // Returns false so callers can write `return Fail(...)`.
    bool Fail(FdiError e) {
        error = e;
        return false;
    }

    // Reads the directory of the cabinet at `path` and opens it for decoding.
    FdiError Load(const std::string& path, const std::string& folder, std::unique_ptr<OpenCab>& out) {
        // The own parser runs first to tell a non-cabinet, a bad version and corruption apart. On
        // any failure `out` is left unchanged.
        auto cab = std::make_unique<OpenCab>();
        cab->path = path;
        cab->folder = folder;
        FdiHandle h = client.Open(path, false);
        if (h == -1) return fdiCabinetNotFound;
        int64_t size = client.Seek(h, 0, SEEK_END);
        ReadAt readAt = [&](uint64_t offset, void* buffer, size_t length) -> size_t {
            if (client.Seek(h, int64_t(offset), SEEK_SET) < 0) return 0;
            int64_t got = client.Read(h, buffer, length);
            return got < 0 ? 0 : size_t(got);
        };
        // A failed seek to the end counts as not a cabinet; readAt turns a seek or read failure
        // into 0 bytes.
        CabCheck check = size < 0 ? CabCheck::notCabinet : ReadCabDirectory(readAt, uint64_t(size), cab->dir);
        client.Close(h);
        switch (check) {
            case CabCheck::ok:
                break;
            case CabCheck::notCabinet:
                return fdiNotACabinet;
            case CabCheck::badVersion:
                return fdiUnknownVersion;
            case CabCheck::corrupt:
                return fdiCorruptCabinet;
        }
        // libmspack opens the file again by path through SysOpen, after the client's handle was
        // closed.
        cab->cab = cabd->open(cabd, cab->path.c_str());
        if (!cab->cab) {
            int e = cabd->last_error(cabd);
            return e == MSPACK_ERR_OPEN       ? fdiCabinetNotFound
                   : e == MSPACK_ERR_NOMEMORY ? fdiAllocFail
                                              : fdiCorruptCabinet;
        }
        for (mscabd_folder* f = cab->cab->folders; f; f = f->next) cab->folders.push_back(f);
        // Extract indexes dir.folders and folders by the same slot, so differing counts are
        // treated as corruption.
        if (cab->folders.size() != cab->dir.folders.size()) {
            cabd->close(cabd, cab->cab);
            cab->cab = nullptr;
            return fdiCorruptCabinet;
        }
        out = std::move(cab);
        return fdiNone;
    }

    // Appends `next` to `cab` as libmspack's set; a folder split between them becomes one.
    bool Append(OpenCab& cab, OpenCab& next) {
        // Computed before appending, from both cabinets' own directories.
        bool merge = cab.ContinuesToNext() && next.ContinuesFromPrev();
        if (cabd->append(cabd, cab.cab, next.cab) != MSPACK_ERR_OK) return false;
        // After this, an entry of `next` in folder 0 decodes through the folder begun in `cab`.
        if (merge) next.folders[0] = cab.folders.back();
        cab.next = &next;
        return true;
    }

    // Linear search by joined path, so copying the same cabinet twice reuses its open state.
    OpenCab* Find(const std::string& path) {
        for (auto& c : cabs)
            if (c->path == path) return c.get();
        return nullptr;
    }

    // name and disk describe the cabinet that follows this one, not this cabinet.
    FdiNotification CabinetInfo(const OpenCab& cab, bool switched) {
        FdiNotification n;
        n.name = cab.dir.nextName;
        n.disk = cab.dir.nextDisk;
        n.folder = cab.folder;
        n.setId = cab.dir.header.setId;
        n.index = cab.dir.header.index;
        n.switched = switched;
        return n;
    }

    // The decoder needs the cabinet after `cab` to go on with a folder.
    bool SwitchToNext(OpenCab& cab) {
        // Already appended, by Copy or an earlier switch.
        if (cab.next) return true;
        FdiNotification n;
        n.name = cab.dir.nextName;
        n.disk = cab.dir.nextDisk;
        n.folder = cab.folder;
        n.setId = cab.dir.header.setId;
        // Example: set 7, index 2 asks for index 3 of set 7; index 65535 wraps to 0.
        n.index = uint16_t(cab.dir.header.index + 1);
        // The client may change n.folder each round. A load failure or refused cabinet repeats the
        // request, with n.error giving the reason.
        for (int attempt = 0; attempt < kMaxNextCabinetTries; ++attempt) {
            if (client.Notify(fdintNextCabinet, n) == -1) return Fail(fdiUserAbort);
            std::unique_ptr<OpenCab> next;
            std::string path = JoinPath(n.folder, n.name);
            n.error = Load(path, n.folder, next);
            if (n.error == fdiNone) {
                const CabHeader& h = next->dir.header;
                if (h.setId != cab.dir.header.setId || h.index != uint16_t(cab.dir.header.index + 1) ||
                    !(h.flags & kCabFlagPrev) || !Append(cab, *next)) {
                    // The rejected cabinet's libmspack state is closed here; its OpenCab is freed
                    // when `next` leaves scope.
                    if (next->cab) cabd->close(cabd, next->cab);
                    n.error = fdiWrongCabinet;
                    continue;
                }
                OpenCab* added = next.get();
                // Owned by cabs before the notification, so an abort still leaves it to ~Impl.
                cabs.push_back(std::move(next));
                FdiNotification info = CabinetInfo(*added, true);
                if (client.Notify(fdintCabinetInfo, info) == -1) return Fail(fdiUserAbort);
                return true;
            }
        }
        // After all tries, the last refusal reason is returned.
        return Fail(n.error == fdiNone ? fdiWrongCabinet : n.error);
    }

    bool Extract(OpenCab& cab, const CabEntryInfo& entry, FdiHandle handle) {
        // An entry continuing to the next cabinet lies in this cabinet's last folder. Example: 3
        // folders gives slot 2; other markers index directly.
        size_t slot = entry.folderIndex == kFolderContinuedToNext ? cab.folders.size() - 1 : entry.folderIndex;
        if (slot >= cab.folders.size()) return Fail(fdiCorruptCabinet);
        // A type whose low four bits exceed 3 is refused before libmspack sees it.
        if ((cab.dir.folders[slot].compression & 0x000F) > 3) return Fail(fdiBadCompressionType);
        // The decoders read ahead, so every entry of a folder that goes on needs the next cabinet,
        // and the one after that while the folder fills the next cabinet and goes on again.
        if (slot + 1 == cab.folders.size()) {
            OpenCab* c = &cab;
            // Example: A's last folder continues into B, which holds only that folder and
            // continues to C; both B and C get appended. The walk stops at a cabinet with more
            // than one folder, because the folder ends there.
            while (c->ContinuesToNext()) {
                if (!SwitchToNext(*c)) return false;
                c = c->next;
                if (c->folders.size() != 1) break;
            }
        }

        // Built from the own directory; filename points into `entry`, which outlives the extract
        // call.
        mscabd_file file{};
        file.filename = const_cast<char*>(entry.name.c_str());
        file.length = entry.size;
        file.offset = entry.folderOffset;
        file.attribs = entry.attribs;
        file.folder = cab.folders[slot];
        // Opens the write path in SysOpen only for this call.
        bridge.output = handle;
        bridge.writeFailed = false;
        int result = cabd->extract(cabd, &file, kOutputName);
        bridge.output = -1;
        if (result == MSPACK_ERR_OK) return true;
        // A client write failure takes precedence over libmspack's code.
        if (bridge.writeFailed || result == MSPACK_ERR_WRITE) return Fail(fdiTargetFile);
        switch (result) {
            case MSPACK_ERR_NOMEMORY:
                return Fail(fdiAllocFail);
            case MSPACK_ERR_OPEN:
                return Fail(fdiCabinetNotFound);
            case MSPACK_ERR_DECRUNCH:
                return Fail(fdiDecompressionFail);
            default:
                return Fail(fdiCorruptCabinet);
        }
    }

    // The answer to copy-file is -1 to abort, 0 to skip, else the output handle. On a failed
    // extraction the handle is closed here; on success close-file-info passes it back to the
    // client.
    bool Visit(OpenCab& cab, const CabEntryInfo& entry) {
        FdiNotification n;
        n.name = entry.name;
        n.setId = cab.dir.header.setId;
        n.index = cab.dir.header.index;
        if (entry.folderIndex == kFolderContinuedFromPrev || entry.folderIndex == kFolderContinuedBoth) {
            // Written by the copy of the cabinet it began in.
            if (client.Notify(fdintPartialFile, n) == -1) return Fail(fdiUserAbort);
            return true;
        }
        n.size = entry.size;
        n.date = entry.date;
        n.time = entry.time;
        n.attribs = entry.attribs;
        n.folderIndex = entry.folderIndex;
        FdiHandle handle = client.Notify(fdintCopyFile, n);
        if (handle == -1) return Fail(fdiUserAbort);
        if (handle == 0) return true;
        if (!Extract(cab, entry, handle)) {
            client.Close(handle);
            return false;
        }
        n.handle = handle;
        if (client.Notify(fdintCloseFileInfo, n) == -1) return Fail(fdiUserAbort);
        return true;
    }

    bool Copy(const std::string& name, const std::string& folder) {
        if (!cabd) return Fail(fdiAllocFail);
        std::string path = JoinPath(folder, name);
        OpenCab* cab = Find(path);
        if (!cab) {
            std::unique_ptr<OpenCab> loaded;
            FdiError e = Load(path, folder, loaded);
            if (e != fdiNone) return Fail(e);
            // A follower of the last cabinet joins its set, so a folder that began there goes on.
            OpenCab* last = cabs.empty() ? nullptr : cabs.back().get();
            const CabHeader& h = loaded->dir.header;
            // Only the most recent, still unlinked cabinet is joined. Example: last is index 0 of
            // set 5 with the next flag; loaded is index 1 of set 5 with the previous flag.
            // Otherwise the loaded cabinet stands alone.
            if (last && !last->next && (last->dir.header.flags & kCabFlagNext) && (h.flags & kCabFlagPrev) &&
                h.setId == last->dir.header.setId && h.index == uint16_t(last->dir.header.index + 1)) {
                if (!Append(*last, *loaded)) {
                    cabd->close(cabd, loaded->cab);
                    return Fail(fdiWrongCabinet);
                }
            }
            cab = loaded.get();
            cabs.push_back(std::move(loaded));
        }
        FdiNotification info = CabinetInfo(*cab, false);
        if (client.Notify(fdintCabinetInfo, info) == -1) return Fail(fdiUserAbort);

        const auto& entries = cab->dir.entries;
        size_t visited = 0;
        while (visited < entries.size()) {
            FdiNotification e;
            e.size = int64_t(entries.size() - visited);
            e.setId = cab->dir.header.setId;
            e.index = cab->dir.header.index;
            // The client may lower e.size to limit the batch. Example: 10 entries and an answer of
            // 4 visits entries 0–3, then asks again with 6; larger answers are clamped.
            if (client.Notify(fdintEnumerate, e) == -1) return Fail(fdiUserAbort);
            if (e.size <= 0) break;  // the client wants no more entries of this cabinet
            size_t take = std::min<size_t>(size_t(e.size), entries.size() - visited);
            for (size_t i = visited; i < visited + take; ++i)
                if (!Visit(*cab, entries[i])) return false;
            visited += take;
        }
        return true;
    }
};

FdiDecoder::FdiDecoder(FdiClient& client) : impl_(std::make_unique<Impl>(client)) {}
FdiDecoder::~FdiDecoder() = default;

// False only when libmspack's decompressor could not be created.
bool FdiDecoder::Valid() const { return impl_->cabd != nullptr; }

bool FdiDecoder::Copy(const std::string& name, const std::string& folder) {
    // Cleared on every call, so LastError reflects only the latest Copy.
    impl_->error = fdiNone;
    bool ok = impl_->Copy(name, folder);
    error_ = ok ? fdiNone : impl_->error;
    return ok;
}

}  // namespace dorvex
