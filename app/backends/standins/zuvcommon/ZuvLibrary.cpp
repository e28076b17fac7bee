/*
 * Serves the common-archiver entry points over a Format. Opening scans the archive once into a
 * heap record whose pointer is the handle, and the record is kept in a locked set so closed
 * handles are refused. FindFirst and FindNext move a current entry through that list, and the
 * name, method and field queries read it. Command parses one text command, runs one at a time, and
 * scans the archive again for x, e and t, extracting through SafeExtractor or only reading data
 * for a test.
 */
#include "ZuvLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "SafeExtract.h"

namespace zuv {

namespace {

// One open archive. LibOpenArchive fills the entry list once and nothing changes it afterwards, so
// `current`, which points into it, stays valid until the handle is closed.
struct OpenArc {
    std::string path;
    std::vector<Entry> entries;
    std::string pattern;
    // Index of the next entry FindFrom examines; it has already moved past the entry `current`
    // points to.
    size_t next = 0;
    const Entry* current = nullptr;
    std::uint64_t fileSize = 0;
};

std::mutex gHandlesLock;
// Every handle LibOpenArchive returned and LibCloseArchive has not yet freed; a HARC is accepted
// only if it is found here.
std::set<OpenArc*> gHandles;
bool gRunning = false;
HWND gOwnerWindow = nullptr;
ZUV_ARCHIVERPROC gOwnerProc = nullptr;

OpenArc* Lookup(HARC harc) {
    std::lock_guard<std::mutex> lock(gHandlesLock);
    auto it = gHandles.find(static_cast<OpenArc*>(harc));
    return it == gHandles.end() ? nullptr : *it;
}

// Strips blanks and double quotes from the two ends only, so a quoted name loses its quotes while
// inner ones stay; null gives an empty text.
std::string Unquote(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '"')) s.pop_back();
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '"')) ++b;
    return s.substr(b);
}

// Copies at most size - 1 bytes and always ends with a zero: with size 4, "abcdef" becomes "abc".
int CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return ZUV_ERROR_NOT_FILENAME;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return 0;
}

// Scans with default Options, so there is no password, and copies every entry without touching its
// Source, so no entry data is decoded.
int ListEntries(Library& lib, const std::string& path, std::vector<Entry>& entries, std::string& message) {
    return lib.format.Scan(
        path, Options(),
        [&](const Entry& e, Source&) {
            entries.push_back(e);
            return true;
        },
        message);
}

// Returns 0 with `current` and the record set, or -1 with `current` cleared once the list is used
// up; after that the name and method queries answer ZUV_ERROR_NOT_SEARCH_MODE.
int FindFrom(OpenArc* arc, INDIVIDUALINFO* info) {
    const bool all = arc->pattern.empty() || arc->pattern == "*.*" || arc->pattern == "*";
    while (arc->next < arc->entries.size()) {
        const Entry& e = arc->entries[arc->next++];
        if (all || NameSelected({arc->pattern}, e.name)) {
            arc->current = &e;
            if (info) FillRecord(e, info);
            return 0;
        }
    }
    arc->current = nullptr;
    return -1;
}

// Packed size per mille of the original, rounded: packed 300 of size 1000 gives (300000 + 500) /
// 1000 = 300. An entry that grew goes above 1000, and the cap keeps the result within a WORD.
unsigned RatioOf(std::uint64_t packed, std::uint64_t size) {
    if (size == 0) return 0;
    return static_cast<unsigned>(std::min<std::uint64_t>((packed * 1000 + size / 2) / size, 65535));
}

void AddLine(std::string& output, const std::string& line) { output += line + "\r\n"; }

}  // namespace

void FillRecord(const Entry& e, INDIVIDUALINFO* info) {
    // Zeroing first leaves the last byte of each text field zero, since each strncpy copies one
    // byte less than the field holds.
    std::memset(info, 0, sizeof(*info));
    info->dwOriginalSize = static_cast<DWORD>(std::min<std::uint64_t>(e.size, 0xFFFFFFFFu));
    info->dwCompressedSize = static_cast<DWORD>(std::min<std::uint64_t>(e.packed, 0xFFFFFFFFu));
    info->dwCRC = e.crc;
    info->uFlag = e.encrypted ? 1 : 0;
    info->uOSType = e.osType;
    info->wRatio = static_cast<WORD>(RatioOf(e.packed, e.size));
    info->wDate = static_cast<WORD>(e.dosDateTime >> 16);
    info->wTime = static_cast<WORD>(e.dosDateTime & 0xFFFF);
    std::string name = e.name;
    if (e.isDir && (name.empty() || name.back() != '/')) name += '/';
    std::strncpy(info->szFileName, name.c_str(), sizeof(info->szFileName) - 1);
    std::strncpy(info->szAttribute, e.attribute.c_str(), sizeof(info->szAttribute) - 1);
    std::strncpy(info->szMode, e.method.c_str(), sizeof(info->szMode) - 1);
}

BOOL LibSetOwnerWindowEx(HWND window, ZUV_ARCHIVERPROC proc) {
    gOwnerWindow = window;
    gOwnerProc = proc;
    return 1;
}

BOOL LibKillOwnerWindowEx(HWND) {
    gOwnerWindow = nullptr;
    gOwnerProc = nullptr;
    return 1;
}

BOOL LibGetRunning() { return gRunning ? 1 : 0; }

BOOL LibCheckArchive(Library& lib, const char* fileName) { return lib.format.Check(Unquote(fileName)) ? 1 : 0; }

// Reads the whole entry list before returning. A scan error gives a null handle, and on that path
// the unique_ptr frees the record.
HARC LibOpenArchive(Library& lib, const char* fileName) {
    auto arc = std::make_unique<OpenArc>();
    arc->path = Unquote(fileName);
    std::string message;
    if (ListEntries(lib, arc->path, arc->entries, message) != 0) return nullptr;
    struct stat st {};
    if (stat(arc->path.c_str(), &st) == 0) arc->fileSize = static_cast<std::uint64_t>(st.st_size);
    std::lock_guard<std::mutex> lock(gHandlesLock);
    OpenArc* raw = arc.release();
    gHandles.insert(raw);
    return raw;
}

int LibCloseArchive(HARC harc) {
    std::lock_guard<std::mutex> lock(gHandlesLock);
    auto it = gHandles.find(static_cast<OpenArc*>(harc));
    if (it == gHandles.end()) return ZUV_ERROR_HARC_ISNOT_OPENED;
    delete *it;
    gHandles.erase(it);
    return 0;
}

int LibFindFirst(HARC harc, const char* wildName, INDIVIDUALINFO* info) {
    OpenArc* arc = Lookup(harc);
    if (!arc) return ZUV_ERROR_HARC_ISNOT_OPENED;
    // A null pattern counts as empty, which selects every entry; restarting at index 0 lets a
    // search be repeated.
    arc->pattern = wildName ? wildName : "";
    arc->next = 0;
    return FindFrom(arc, info);
}

int LibFindNext(HARC harc, INDIVIDUALINFO* info) {
    OpenArc* arc = Lookup(harc);
    if (!arc) return ZUV_ERROR_HARC_ISNOT_OPENED;
    return FindFrom(arc, info);
}

int LibGetFileName(HARC harc, char* buffer, int size) {
    OpenArc* arc = Lookup(harc);
    if (!arc) return ZUV_ERROR_HARC_ISNOT_OPENED;
    if (!arc->current) return ZUV_ERROR_NOT_SEARCH_MODE;
    return CopyText(arc->current->name, buffer, size);
}

int LibGetMethod(HARC harc, char* buffer, int size) {
    OpenArc* arc = Lookup(harc);
    if (!arc) return ZUV_ERROR_HARC_ISNOT_OPENED;
    if (!arc->current) return ZUV_ERROR_NOT_SEARCH_MODE;
    return CopyText(arc->current->method, buffer, size);
}

int LibGetArcFileName(HARC harc, char* buffer, int size) {
    OpenArc* arc = Lookup(harc);
    if (!arc) return ZUV_ERROR_HARC_ISNOT_OPENED;
    return CopyText(arc->path, buffer, size);
}

// Upper-case fields describe the whole archive and are summed over all entries on each call, with
// or without a search. Lower-case fields need a current entry and give -1 without one, which the
// exported DWORD calls turn into 0xFFFFFFFF.
long long LibEntryField(HARC harc, char field) {
    OpenArc* arc = Lookup(harc);
    if (!arc) return -1;
    std::uint64_t totalSize = 0, totalPacked = 0;
    for (const Entry& e : arc->entries) {
        totalSize += e.size;
        totalPacked += e.packed;
    }
    switch (field) {
        case 'F':
            return static_cast<long long>(arc->fileSize);
        case 'S':
            return static_cast<long long>(totalSize);
        case 'P':
            return static_cast<long long>(totalPacked);
        case 'R':
            return RatioOf(totalPacked, totalSize);
        default:
            break;
    }
    const Entry* e = arc->current;
    if (!e) return -1;
    switch (field) {
        case 's':
            return static_cast<long long>(e->size);
        case 'p':
            return static_cast<long long>(e->packed);
        case 'r':
            return RatioOf(e->packed, e->size);
        case 'd':
            return e->dosDateTime >> 16;
        case 't':
            return e->dosDateTime & 0xFFFF;
        case 'c':
            return e->crc;
        case 'o':
            return e->osType;
        case 'w':
            return e->mtime;
        default:
            return -1;
    }
}

BOOL LibEntryField64(HARC harc, char field, std::uint64_t* value) {
    long long v = LibEntryField(harc, field);
    if (v < 0 || !value) return 0;
    *value = static_cast<std::uint64_t>(v);
    return 1;
}

int LibGetFileCount(Library& lib, const char* fileName) {
    std::vector<Entry> entries;
    std::string message;
    if (ListEntries(lib, Unquote(fileName), entries, message) != 0) return -1;
    return static_cast<int>(entries.size());
}

// Verb t only reads each file's data, x writes entries under their stored folders, and e writes
// every file straight into the destination. The password is the value of a -g switch and stays
// empty without one.
int RunReadCommand(Library& lib, const Command& command, std::string& output) {
    const bool test = command.verb == 't';
    const bool keepFolders = command.verb == 'x';
    Options options;
    command.SwitchValue("g", options.password);

    std::unique_ptr<SafeExtractor> extractor;
    if (!test) {
        // Without a destination, files go to the current folder. An extractor that cannot open it
        // ends the run before the archive is read.
        std::string dest = command.destination.empty() ? std::string(".") : command.destination;
        extractor = std::make_unique<SafeExtractor>(dest);
        std::string message;
        if (!extractor->Open(message)) {
            AddLine(output, message);
            return ZUV_ERROR_MAKEDIRECTORY;
        }
    }
    int firstError = 0;
    int done = 0, failed = 0;
    auto fail = [&](int code) {
        ++failed;
        if (firstError == 0) firstError = code;
    };
    auto report = [&](const std::string& name, int r, const std::string& message) {
        if (r == 0) {
            ++done;
            AddLine(output, "Extracting  " + name + "  OK");
        } else {
            fail(r);
            AddLine(output, "Extracting  " + name + "  " + message);
        }
    };
    // Files finished by the extractor's second thread are reported as they come in.
    auto reportFinished = [&] {
        if (extractor)
            for (const SafeExtractor::Outcome& o : extractor->Finished()) report(o.name, o.rc, o.message);
    };
    std::string scanMessage;
    bool cancelled = false;
    int rc = lib.format.Scan(
        command.archive, options,
        [&](const Entry& e, Source& data) {
            reportFinished();
            // When a procedure is set, it is asked before every entry, selected or not; a false
            // answer stops the scan by returning false.
            if (gOwnerProc && !gOwnerProc(gOwnerWindow, 0, kArchiverProcNextEntry, nullptr)) {
                cancelled = true;
                return false;
            }
            if (!NameSelected(command.names, e.name)) return true;
            std::string message;
            if (e.isLink) {
                AddLine(output, "Skipped     " + e.name + "  (symbolic links are not extracted)");
                return true;
            }
            if (test) {
                // Folders and hard links carry no data of their own, so a test skips them without
                // counting them.
                if (e.isDir || !e.hardLinkTarget.empty()) return true;
                // The caller may stop between blocks too: a single large entry is no wait.
                int r = data.Read(
                    [&](const std::uint8_t*, std::size_t) {
                        if (gOwnerProc && !gOwnerProc(gOwnerWindow, 0, kArchiverProcInProgress, nullptr))
                            cancelled = true;
                        return !cancelled;
                    },
                    message);
                if (cancelled) return false;  // the entry is neither OK nor damaged
                if (r == 0) {
                    ++done;
                    AddLine(output, "Testing     " + e.name + "  OK");
                } else {
                    fail(r);
                    AddLine(output, "Testing     " + e.name + "  " + message);
                }
                return true;
            }
            std::vector<std::string> parts;
            std::string reason;
            // A folder entry with an unusable name is dropped silently, whereas a file with one
            // counts as an error below.
            if (e.isDir && !SafeParts(e.name, parts, reason))
                return true;  // a folder entry without a usable name adds nothing
            if (!SafeParts(e.name, parts, reason)) {
                fail(ZUV_ERROR_NOT_FILENAME);
                AddLine(output, "Skipped     " + e.name + "  (" + reason + ")");
                return true;
            }
            // For e only the last part remains, so a/b/c.txt is written as c.txt and names from
            // different folders meet in one place.
            if (!keepFolders) parts.erase(parts.begin(), parts.end() - 1);
            if (e.isDir) {
                if (keepFolders && extractor->MakeFolders(parts, message) != 0) {
                    fail(ZUV_ERROR_MAKEDIRECTORY);
                    AddLine(output, "Skipped     " + e.name + "  " + message);
                }
                return true;
            }
            int r;
            std::vector<std::string> fromParts;
            if (!e.hardLinkTarget.empty()) {
                if (!SafeParts(e.hardLinkTarget, fromParts, reason)) {
                    fail(ZUV_ERROR_NOT_FILENAME);
                    AddLine(output, "Skipped     " + e.name + "  (" + reason + ")");
                    return true;
                }
                // The link's target is cut down the same way, so the copy reads the file where the
                // earlier entry was written.
                if (!keepFolders) fromParts.erase(fromParts.begin(), fromParts.end() - 1);
                r = extractor->CopyFile(fromParts, parts, e, message);
            } else {
                r = extractor->WriteFile(parts, e, data, message);
            }
            // kFinishesLater means the second thread writes the file; its outcome is reported
            // later through reportFinished.
            if (r != SafeExtractor::kFinishesLater) report(e.name, r, message);
            return true;
        },
        scanMessage);
    // Waiting before the last reportFinished makes every outcome of the second thread reach the
    // output and the counts.
    if (extractor) extractor->Wait();
    reportFinished();
    // A cancel takes precedence over a scan error, and the scan message is added only when the run
    // was not cancelled.
    if (cancelled) {
        AddLine(output, "Cancelled by the user");
        fail(ZUV_ERROR_USER_CANCEL);
    } else if (rc != 0) {
        AddLine(output, scanMessage);
        fail(rc);
    }
    // For example "  3 file(s) extracted, 1 error(s)"; the error part appears only when failed is
    // nonzero.
    AddLine(output, "  " + std::to_string(done) + (test ? " file(s) tested" : " file(s) extracted") +
                        (failed ? ", " + std::to_string(failed) + " error(s)" : std::string()));
    // A run the caller stopped did not finish, whatever it met before: it says so, and an
    // earlier error does not pass for its result.
    return cancelled ? ZUV_ERROR_USER_CANCEL : firstError;
}

int LibCommand(Library& lib, const char* cmdLine, char* output, DWORD size) {
    std::string text;
    Command command;
    std::string error;
    int rc = 0;
    // Refuses a command issued while another runs, for instance one issued from the owner
    // procedure during an extraction.
    if (gRunning) {
        rc = ZUV_ERROR_ALREADY_RUNNING;
        text = "Another command is running\r\n";
    } else if (!ParseCommand(cmdLine ? cmdLine : "", command, error)) {
        rc = ZUV_ERROR_COMMAND_NAME;
        text = error + "\r\n";
    } else {
        gRunning = true;
        text = "Archive : " + command.archive + "\r\n";
        switch (command.verb) {
            case 'x':
            case 'e':
            case 't':
                rc = RunReadCommand(lib, command, text);
                break;
            case 'a':
            case 'm':
            case 'f':
            case 'u':
            case 'd':
                if (lib.modify) {
                    rc = lib.modify(command, text);
                } else {
                    rc = ZUV_ERROR_NOT_SUPPORT;
                    text += "This library cannot change archives\r\n";
                }
                break;
            default:
                rc = ZUV_ERROR_COMMAND_NAME;
                text += std::string("Unknown command \"") + command.verb + "\"\r\n";
                break;
        }
        gRunning = false;
    }
    // The report is cut to size - 1 bytes with a closing zero, as in CopyText. With a null buffer
    // or size 0 the text is lost, but the code is still returned.
    if (output && size > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(output, text.data(), n);
        output[n] = 0;
    }
    return rc;
}

}  // namespace zuv
