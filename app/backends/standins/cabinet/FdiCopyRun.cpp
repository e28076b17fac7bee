/*
 * Carries out one FDICopy call. Run opens the named cabinet, reports it and each of its files to
 * the client's notify callback, and extracts the files the client accepts through a libmspack
 * cabinet decompressor. Open parses the header with ReadCabHeader and opens the same file in the
 * decompressor, so each header record pairs with a decompressor entry. chain_ keeps the opened
 * cabinets in set order; when a file's folder began in an earlier cabinet or goes on into a later
 * one, PrependPrevious and AppendNext open those cabinets and link them into the decompressor's
 * set before extraction.
 */
#include "FdiCopyRun.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "CabFormat.h"
#include "NameLookup.h"

namespace plrcab {

namespace {

constexpr int kMaxNextCabinetTries = 10;  // a client that never finds the cabinet must not loop forever
// Caps chain_, so a set that keeps naming further cabinets ends with a corrupt-cabinet error.
constexpr size_t kMaxSetLength = 4096;

// Lower-cases ASCII letters only; it keys seenCabinets so that lookups ignore case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Any error not listed is reported as a corrupt cabinet.
FDIERROR OpenErrorFromMspack(int error) {
    switch (error) {
        case MSPACK_ERR_OPEN:
            return FDIERROR_CABINET_NOT_FOUND;
        case MSPACK_ERR_SIGNATURE:
            return FDIERROR_NOT_A_CABINET;
        case MSPACK_ERR_NOMEMORY:
            return FDIERROR_ALLOC_FAIL;
        default:
            return FDIERROR_CORRUPT_CABINET;
    }
}

// True when the cabinet lists `file` as going on in the next cabinet.
bool ContinuesToNext(const CabHeader& header, const CabFileRecord& file) {
    // Records are matched by offset, size and name because the record comes from another cabinet's
    // header.
    for (const CabFileRecord& f : header.files)
        if ((f.folderIndex == kFolderContinuedToNext || f.folderIndex == kFolderContinuedPrevAndNext) &&
            f.folderOffset == file.folderOffset && f.size == file.size && f.name == file.name)
            return true;
    return false;
}

bool LastFolderGoesOn(const CabHeader& header) {
    if (!header.HasNext()) return false;
    for (const CabFileRecord& f : header.files)
        if (f.folderIndex == kFolderContinuedToNext || f.folderIndex == kFolderContinuedPrevAndNext) return true;
    return false;
}

}  // namespace

// The bridge routes the decompressor's file operations to the context's callbacks; if the
// decompressor could not be created, Run reports ALLOC_FAIL.
FdiCopyRun::FdiCopyRun(FdiContext& context, PFNFDINOTIFY notify, void* user)
    : context_(context), notify_(notify), user_(user), bridge_(&context) {
    decompressor_ = mspack_create_cab_decompressor(&bridge_.system);
}

FdiCopyRun::~FdiCopyRun() {
    if (!decompressor_) return;
    // Linked cabinets are freed together through any one of them; lone ones one by one.
    std::vector<mscabd_cabinet*> heads;
    // Several chain entries can belong to one linked set, so each set's head is collected once and
    // closed once.
    for (auto& c : chain_) {
        if (!c->cab) continue;
        mscabd_cabinet* head = c->cab;
        while (head->prevcab) head = head->prevcab;
        if (std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
    }
    for (mscabd_cabinet* head : heads) decompressor_->close(decompressor_, head);
    mspack_destroy_cab_decompressor(decompressor_);
}

bool FdiCopyRun::Fail(FDIERROR code) {
    context_.Fail(code);
    return false;
}

// A later copy call can then find this cabinet from a previous-cabinet name written in any case.
void FdiCopyRun::Remember(const std::string& path) {
    std::string folder, name;
    SplitPath(path, folder, name);
    context_.seenCabinets[Lower(name)] = path;
}

// On success, out.links pairs each header record, by position, with the decompressor's file entry.
FDIERROR FdiCopyRun::Open(const std::string& path, OpenCabinet& out) {
    out.path = path;
    std::string name;
    SplitPath(path, out.folder, name);
    CAB_INT_PTR handle =
        context_.open(const_cast<char*>(path.c_str()), CAB_O_RDONLY | CAB_O_BINARY, CAB_S_IREAD | CAB_S_IWRITE);
    if (handle == -1) return FDIERROR_CABINET_NOT_FOUND;
    // The header is read record by record: through a window of the file, so that a cabinet of
    // thousands of files costs a few reads, not two system calls per record.
    std::vector<char> window;
    uint64_t windowAt = 0;
    auto readThrough = [&](uint64_t offset, void* buffer, size_t length) -> size_t {
        if (context_.seek(handle, long(offset), 0) == -1) return 0;
        unsigned got = context_.read(handle, buffer, unsigned(length));
        return got == unsigned(-1) ? 0 : got;
    };
    ReadAtFunction readAt = [&](uint64_t offset, void* buffer, size_t length) -> size_t {
        constexpr size_t kWindow = 64 * 1024;
        if (length > kWindow) return readThrough(offset, buffer, length);
        // The window is refilled from offset when the request is not inside it; near the end of
        // the file the refill leaves a smaller window.
        if (offset < windowAt || offset + length > windowAt + window.size()) {
            window.resize(kWindow);
            window.resize(readThrough(offset, window.data(), kWindow));
            windowAt = offset;
        }
        // Only what the window holds is copied. For example, with a 1000-byte window at 0, a
        // 16-byte request at 990 returns 10 bytes.
        const size_t available = offset >= windowAt && offset - windowAt < window.size()
                                     ? std::min(length, size_t(window.size() - (offset - windowAt)))
                                     : 0;
        if (available > 0) std::memcpy(buffer, window.data() + (offset - windowAt), available);
        return available;
    };
    FDIERROR result = ReadCabHeader(readAt, out.header);
    // The handle is closed before the decompressor opens the file by its path.
    context_.close(handle);
    if (result != FDIERROR_NONE) return result;
    // libmspack keeps the name pointer for later reads: hand it the copy that lives on.
    out.cab = decompressor_->open(decompressor_, out.path.c_str());
    if (!out.cab) return OpenErrorFromMspack(decompressor_->last_error(decompressor_));
    // Name, offset and length let FindInSet find the entry again after linking rearranges the
    // set's lists.
    for (mscabd_file* f = out.cab->files; f; f = f->next) out.links.push_back({f->filename, f->offset, f->length});
    // Differing counts mean the two readers disagree, so the cabinet is treated as corrupt.
    if (out.links.size() != out.header.files.size()) {
        decompressor_->close(decompressor_, out.cab);
        out.cab = nullptr;
        return FDIERROR_CORRUPT_CABINET;
    }
    Remember(path);
    return FDIERROR_NONE;
}

bool FdiCopyRun::Run(const std::string& folder, const std::string& name) {
    if (!decompressor_) return Fail(FDIERROR_ALLOC_FAIL);
    auto first = std::make_unique<OpenCabinet>();
    // The cabinet name is matched without regard to case inside the folder.
    FDIERROR opened = Open(FindFileNoCase(folder, name), *first);
    if (opened != FDIERROR_NONE) return Fail(opened);
    // current_ stays valid as chain_ grows at either end, because each entry is a heap object held
    // by unique_ptr.
    current_ = first.get();
    chain_.push_back(std::move(first));
    const CabHeader& header = current_->header;

    FDINOTIFICATION info{};
    info.pv = user_;
    info.psz1 = const_cast<char*>(header.nextCabinet.c_str());
    info.psz2 = const_cast<char*>(header.nextDisk.c_str());
    info.psz3 = const_cast<char*>(folder.c_str());
    info.setID = header.setID;
    info.iCabinet = header.cabinetIndex;
    if (notify_(fdintCABINET_INFO, &info) == -1) return Fail(FDIERROR_USER_ABORT);

    for (size_t i = 0; i < header.files.size(); ++i) {
        const CabFileRecord& file = header.files[i];
        FDINOTIFICATION n{};
        n.pv = user_;
        n.psz1 = const_cast<char*>(file.name.c_str());
        n.setID = header.setID;
        n.iCabinet = header.cabinetIndex;
        // The client gets the previous cabinet and disk names, and nothing is extracted from this
        // cabinet.
        if (file.folderIndex == kFolderContinuedFromPrev || file.folderIndex == kFolderContinuedPrevAndNext) {
            // Written by the copy of the cabinet it began in.
            n.psz2 = const_cast<char*>(header.prevCabinet.c_str());
            n.psz3 = const_cast<char*>(header.prevDisk.c_str());
            if (notify_(fdintPARTIAL_FILE, &n) == -1) return Fail(FDIERROR_USER_ABORT);
            continue;
        }
        n.cb = long(file.size);
        n.date = file.date;
        n.time = file.time;
        n.attribs = file.attribs;
        n.iFolder = file.folderIndex;
        // The client returns -1 to abort, 0 to skip the file, or an open handle to receive its
        // data.
        CAB_INT_PTR handle = notify_(fdintCOPY_FILE, &n);
        if (handle == -1) return Fail(FDIERROR_USER_ABORT);
        if (handle == 0) continue;
        // On failure the handle is closed here; on success it is handed back in CLOSE_FILE_INFO
        // for the client to close.
        if (!Extract(*current_, i, handle)) {
            context_.close(handle);
            return false;
        }
        n.hf = handle;
        // cb carries the execute flag: 1 when the attributes include CAB_A_EXEC.
        n.cb = (file.attribs & CAB_A_EXEC) ? 1 : 0;
        CAB_INT_PTR closed = notify_(fdintCLOSE_FILE_INFO, &n);
        if (closed == 0 || closed == -1) return Fail(FDIERROR_USER_ABORT);
    }

    FDINOTIFICATION done{};
    done.pv = user_;
    // The count covers every file record in this cabinet, partial ones included.
    done.cb = long(header.files.size());
    done.iFolder = 0;
    done.setID = header.setID;
    done.iCabinet = header.cabinetIndex;
    if (notify_(fdintENUMERATE, &done) == -1) return Fail(FDIERROR_USER_ABORT);
    return true;
}

bool FdiCopyRun::Extract(const OpenCabinet& cabinet, size_t index, CAB_INT_PTR handle) {
    const CabFileRecord& file = cabinet.header.files[index];
    uint16_t folderIndex = file.folderIndex;
    // A file going on to the next cabinet has a marker instead of a folder number, so it is given
    // the last folder; for example, three folders give slot 2.
    uint16_t folderSlot =
        folderIndex == kFolderContinuedToNext ? uint16_t(cabinet.header.folders.size() - 1) : folderIndex;
    uint16_t type = cabinet.header.folders[folderSlot].compression & tcompMASK_TYPE;
    if (type > tcompTYPE_LZX) return Fail(FDIERROR_BAD_COMPR_TYPE);
    // Only the first folder can be continued from an earlier cabinet, so only its files need the
    // previous cabinets linked.
    if (folderSlot == 0 && cabinet.header.FirstFolderContinued() && !PrependPrevious()) return false;
    // The decoders read ahead, so any file of a folder that goes on needs the next cabinet too.
    bool lastFolderGoesOn = size_t(folderSlot) + 1 == cabinet.header.folders.size() && LastFolderGoesOn(cabinet.header);
    // When the last folder goes on, at least one next cabinet is opened even for a file that ends
    // in this cabinet.
    if ((folderIndex == kFolderContinuedToNext || lastFolderGoesOn) && !AppendNext(file, lastFolderGoesOn))
        return false;

    mscabd_file* entry = FindInSet(cabinet.links[index]);
    if (!entry) return Fail(FDIERROR_CORRUPT_CABINET);
    // The bridge writes to handle only during this extraction; resetting it afterwards keeps later
    // writes away from the client's file.
    bridge_.outputHandle = handle;
    bridge_.writeFailed = false;
    int error = decompressor_->extract(decompressor_, entry, kBridgeOutputName);
    bridge_.outputHandle = -1;
    if (error == MSPACK_ERR_OK) return true;
    if (bridge_.writeFailed || error == MSPACK_ERR_WRITE) return Fail(FDIERROR_TARGET_FILE);
    switch (error) {
        case MSPACK_ERR_NOMEMORY:
            return Fail(FDIERROR_ALLOC_FAIL);
        case MSPACK_ERR_OPEN:
            return Fail(FDIERROR_CABINET_NOT_FOUND);
        case MSPACK_ERR_DECRUNCH:
            return Fail(FDIERROR_MDI_FAIL);
        default:
            return Fail(FDIERROR_CORRUPT_CABINET);
    }
}

// Paths are compared as strings, so two spellings of one file do not match.
bool FdiCopyRun::InChain(const std::string& path) const {
    for (const auto& c : chain_)
        if (c->path == path) return true;
    return false;
}

mscabd_file* FdiCopyRun::FindInSet(const FileLink& link) {
    auto same = [&](const mscabd_file* f) {
        return f->offset == link.offset && f->length == link.length && link.name == f->filename;
    };
    // Files are taken in their order: the one after the last found is nearly always the one,
    // and a walk over the whole set per file would make many small files cost the square.
    if (lastFound_ && lastFound_->next && same(lastFound_->next)) return lastFound_ = lastFound_->next;
    // The whole linked set is searched, starting from its first cabinet found through prevcab.
    mscabd_cabinet* head = chain_.front()->cab;
    while (head->prevcab) head = head->prevcab;
    for (mscabd_cabinet* c = head; c; c = c->nextcab)
        for (mscabd_file* f = c->files; f; f = f->next)
            if (same(f)) return lastFound_ = f;
    return nullptr;
}

bool FdiCopyRun::PrependPrevious() {
    // Moves back from the first cabinet in chain_ while its first folder is continued; a link
    // already made in this run makes the call return at once.
    OpenCabinet* head = chain_.front().get();
    if (head->cab->prevcab) return true;  // done already
    while (head->header.FirstFolderContinued()) {
        if (chain_.size() >= kMaxSetLength) return Fail(FDIERROR_CORRUPT_CABINET);
        auto seen = context_.seenCabinets.find(Lower(head->header.prevCabinet));
        // A cabinet seen in an earlier call is opened from its remembered path; otherwise it is
        // looked up in the same folder.
        std::string path =
            seen != context_.seenCabinets.end() ? seen->second : FindFileNoCase(head->folder, head->header.prevCabinet);
        if (InChain(path)) return Fail(FDIERROR_WRONG_CABINET);  // a set pointing back at itself
        auto previous = std::make_unique<OpenCabinet>();
        FDIERROR opened = Open(path, *previous);
        if (opened != FDIERROR_NONE) return Fail(opened);
        // The set ID must match and the link must succeed; if not, the opened cabinet is closed
        // and the run fails.
        if (previous->header.setID != head->header.setID ||
            decompressor_->prepend(decompressor_, head->cab, previous->cab) != MSPACK_ERR_OK) {
            decompressor_->close(decompressor_, previous->cab);
            previous->cab = nullptr;
            return Fail(FDIERROR_WRONG_CABINET);
        }
        head = previous.get();
        chain_.insert(chain_.begin(), std::move(previous));
        lastFound_ = nullptr;  // the merge may rearrange the set's lists
    }
    return true;
}

bool FdiCopyRun::AppendNext(const CabFileRecord& file, bool atLeastOne) {
    OpenCabinet* tail = chain_.back().get();
    // The forced step applies only while the tail is still the current cabinet, that is, before
    // any next cabinet is linked.
    bool wantOne = atLeastOne && tail == current_;
    // Open further cabinets only as far as this file reaches.
    while (tail->header.HasNext() && (wantOne || ContinuesToNext(tail->header, file))) {
        wantOne = false;
        if (chain_.size() >= kMaxSetLength) return Fail(FDIERROR_CORRUPT_CABINET);
        // The notify callback may write a new path into this buffer, which is terminated
        // afterwards whatever it wrote.
        char path[CB_MAX_CAB_PATH] = {};
        std::strncpy(path, current_->folder.c_str(), sizeof path - 1);
        FDIERROR problem = FDIERROR_NONE;
        std::unique_ptr<OpenCabinet> next;
        // Each failed attempt passes its error to the client in fdie with the next NEXT_CABINET
        // notice.
        for (int attempt = 0; attempt < kMaxNextCabinetTries && !next; ++attempt) {
            FDINOTIFICATION n{};
            n.pv = user_;
            n.psz1 = const_cast<char*>(tail->header.nextCabinet.c_str());
            n.psz2 = const_cast<char*>(tail->header.nextDisk.c_str());
            n.psz3 = path;
            n.fdie = problem;
            n.setID = tail->header.setID;
            n.iCabinet = uint16_t(tail->header.cabinetIndex + 1);
            if (notify_(fdintNEXT_CABINET, &n) == -1) return Fail(FDIERROR_USER_ABORT);
            path[sizeof path - 1] = '\0';
            std::string folder = path;
            // The client may name the cabinet file itself (one renamed by the user).
            struct stat named;
            const bool namedFile = ::stat(path, &named) == 0 && S_ISREG(named.st_mode);
            if (!folder.empty() && folder.back() != '/') folder += '/';
            std::string candidatePath =
                namedFile ? std::string(path) : FindFileNoCase(folder, tail->header.nextCabinet);
            // Linking a cabinet that is already in the chain would make the set loop.
            if (InChain(candidatePath)) {
                problem = FDIERROR_WRONG_CABINET;
                continue;
            }
            auto candidate = std::make_unique<OpenCabinet>();
            problem = Open(candidatePath, *candidate);
            if (problem != FDIERROR_NONE) continue;
            if (candidate->header.setID != tail->header.setID ||
                decompressor_->append(decompressor_, tail->cab, candidate->cab) != MSPACK_ERR_OK) {
                decompressor_->close(decompressor_, candidate->cab);
                candidate->cab = nullptr;
                problem = FDIERROR_WRONG_CABINET;
                continue;
            }
            next = std::move(candidate);
        }
        // When the tries run out, the last problem is reported.
        if (!next) return Fail(problem);
        tail = next.get();
        chain_.push_back(std::move(next));
        lastFound_ = nullptr;
    }
    return true;
}

}  // namespace plrcab
