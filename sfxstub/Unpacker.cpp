// Unpacking: the decoder's file callbacks and notifications as the stub answers them.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>

#include "CabDirectory.h"
#include "Format.h"
#include "Session.h"
#include "Texts.h"

namespace dorvex {

namespace {

// Uses the locale's thousands separator only when it is exactly one character, otherwise a comma.
// For 1234567 the seven digits get a separator before index 1 and index 4, because 6 and 3 digits
// remain after them, giving 1,234,567.
std::string Grouped(uint64_t value) {
    const lconv* lc = localeconv();
    char sep = lc && lc->thousands_sep && lc->thousands_sep[0] && !lc->thousands_sep[1] ? lc->thousands_sep[0] : ',';
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

// tm_year counts from 1900 and tm_mon from 0, so both are shifted back for display.
std::string DateText(const tm& t) { return Format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }
std::string TimeText(const tm& t) { return Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec); }

// Unpacks the packed 16-bit date and time fields: date bits 9 to 15 are years after 1980, bits 5
// to 8 the month from 1, bits 0 to 4 the day; time bits 11 to 15 are hours, bits 5 to 10 minutes,
// bits 0 to 4 seconds halved. For example, time 0x6C2F gives 13:33:30. tm_isdst of -1 lets mktime
// decide daylight saving.
tm DosTime(uint16_t date, uint16_t time) {
    tm t{};
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;
    return t;
}

// Entry times are local times.
timespec DosTimespec(uint16_t date, uint16_t time) {
    tm t = DosTime(date, time);
    timespec ts{};
    ts.tv_sec = mktime(&t);
    return ts;
}

// Loops over partial writes and retries after EINTR; a write of zero bytes or any other error
// fails the whole call.
bool WriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = write(fd, p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        size -= size_t(put);
    }
    return true;
}

// Retries only after EINTR; short counts, 0 at end of file and other errors go back to the caller
// unchanged.
int64_t ReadSome(int fd, void* buffer, size_t size) {
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

}  // namespace

// ---- file callbacks ------------------------------------------------------------------------

FdiHandle Session::Open(const std::string& path, bool write) {
    // The decoder never gets a writable file here, because OnCopyFile creates every output file.
    if (write) return -1;  // output files are opened by the copy-file answer
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    OpenFile f{fd, 0, path};
    // fd + 1 is at least 1, so a plain file's handle never equals the 0 and -1 that notifications
    // use for "skip" and "fail".
    FdiHandle handle = fd + 1;
    if (path == own_.path && own_.cabinetOffset != 0) {
        // The embedded cabinet: positions on this handle count from the cabinet's start.
        f.base = own_.cabinetOffset;
        if (lseek(fd, off_t(f.base), SEEK_SET) < 0) {
            close(fd);
            return -1;
        }
        // The embedded cabinet's handle is -(fd + 2), at most -2. It stays apart from plain
        // handles and from -1.
        handle = -(FdiHandle(fd) + 2);
    }
    files_[handle] = f;
    return handle;
}

int64_t Session::Seek(FdiHandle handle, int64_t offset, int origin) {
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    const OpenFile& f = it->second;
    // Only SEEK_SET offsets are shifted by the cabinet's base; other origins pass through. The
    // result is always counted from the base. For example, with base 1000, Seek(h, 20, SEEK_SET)
    // moves to 1020 and returns 20, and any position before the base is refused.
    int64_t target = origin == SEEK_SET ? offset + int64_t(f.base) : offset;
    if (origin == SEEK_SET && target < int64_t(f.base)) return -1;
    off_t pos = lseek(f.fd, off_t(target), origin);
    if (pos < 0 || uint64_t(pos) < f.base) return -1;
    return int64_t(pos) - int64_t(f.base);
}

int64_t Session::Read(FdiHandle handle, void* buffer, size_t size) {
    // When CheckBreak reports false, the read fails with -1, which makes the decoder stop.
    if (!CheckBreak(0)) return -1;
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    const OpenFile& f = it->second;
    if (!protection_.Seen() || !protection_.HasRegion(f.path)) return ReadSome(f.fd, buffer, size);

    // The protected region is addressed in cabinet-relative positions, so the file position is
    // taken relative to the base.
    off_t now = lseek(f.fd, 0, SEEK_CUR);
    if (now < 0) return -1;
    uint64_t pos = uint64_t(now) - f.base;
    uint64_t start = protection_.RegionStart(f.path);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // For example, at position 100 with the region starting at 150 and 64 bytes wanted, 50 bytes
    // are read plainly. The other 14 then go through the protection.
    if (pos < start) {
        // The plain part before the protected region.
        size_t plain = size_t(std::min<uint64_t>(size, start - pos));
        int64_t got = ReadSome(f.fd, out, plain);
        // A short plain read is handed back as it is: partial data, 0 or -1.
        if (got < int64_t(plain)) return got;
        done = plain;
        pos += plain;
        if (done == size) return int64_t(done);
    }
    auto seekTo = [&](uint64_t p) { return lseek(f.fd, off_t(p + f.base), SEEK_SET) >= 0; };
    auto readPlain = [&](void* b, size_t n) { return ReadSome(f.fd, b, n); };
    // Reach gets callbacks that seek and read in cabinet-relative positions. Its failure fails the
    // read. Apply then covers exactly the bytes that were read.
    if (!protection_.Reach(f.path, pos, seekTo, readPlain)) return -1;
    int64_t got = ReadSome(f.fd, out + done, size - done);
    if (got < 0) return -1;
    protection_.Apply(f.path, out + done, size_t(got));
    return int64_t(done) + got;
}

int64_t Session::Write(FdiHandle handle, const void* data, size_t size) {
    if (!CheckBreak(0)) return -1;
    // The directory handle has no file behind it, so writes to it are counted as done and dropped.
    if (handle == kDirectoryHandle) return int64_t(size);
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    return WriteAll(it->second.fd, data, size) ? int64_t(size) : -1;
}

int Session::Close(FdiHandle handle) {
    if (handle == kDirectoryHandle) return 0;
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    // Any output details still waiting for this handle are dropped with it. The result of close is
    // returned.
    int r = close(it->second.fd);
    files_.erase(it);
    outputs_.erase(handle);
    return r;
}

// ---- notifications -------------------------------------------------------------------------

FdiHandle Session::Notify(FdiNotificationType type, FdiNotification& n) {
    // A return of 0 lets the decoder go on or skip an entry, -1 stops it, and any other value is a
    // handle.
    switch (type) {
        case fdintCabinetInfo:
            OnCabinetInfo(n);
            return 0;
        case fdintPartialFile:
            return 0;
        case fdintCopyFile:
            return OnCopyFile(n);
        case fdintCloseFileInfo:
            return OnCloseFile(n);
        case fdintNextCabinet:
            return OnNextCabinet(n);
        case fdintEnumerate:
            // Very large cabinets are visited in chunks.
            if (entryCount_ >= 65536 && handedOut_ < entryCount_) {
                uint32_t remaining = entryCount_ - handedOut_;
                if (remaining > 65535) {
                    n.size = 10000;
                    handedOut_ += 10000;
                } else {
                    n.size = remaining;
                    handedOut_ = entryCount_;
                }
            }
            return 0;
    }
    return -1;
}

void Session::OnCabinetInfo(const FdiNotification& n) {
    // After a switch, the cabinet is the one OnNextCabinet stored; otherwise it is the one Unpack
    // is copying.
    std::string cabinet = n.switched ? switchedCabinet_ : copyingCabinet_;
    // Links to the next cabinet come only from the cabinet being copied, not from one the decoder
    // switched to. CheckContinuation checks the stored set id and the index plus one against the
    // follower's header.
    if (!n.switched) {
        nextName_ = n.name;
        nextDisk_ = n.disk;
        cabinetFolder_ = n.folder;
        setId_ = n.setId;
        expectedIndex_ = uint16_t(n.index + 1);
    }
    // A following cabinet file of a protected set has its own stream, found for its first folder.
    if (protection_.Seen() && !protection_.HasRegion(cabinet) && cabinet != own_.path)
        if (auto start = RegionOf(cabinet, 0, 0)) protection_.SetRegion(cabinet, *start);
}

// Reads through pread at base + offset, so positions inside an embedded cabinet count from its
// start. It returns nothing when the file cannot be opened or no region is found.
std::optional<uint32_t> Session::RegionOf(const std::string& cabinet, uint64_t base, uint16_t folderIndex) {
    int fd = open(cabinet.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ReadAt readAt = [&](uint64_t offset, void* buffer, size_t length) -> size_t {
        ssize_t got = pread(fd, buffer, length, off_t(base + offset));
        return got < 0 ? 0 : size_t(got);
    };
    auto start = FindProtectedRegion(readAt, folderIndex);
    close(fd);
    return start;
}

// The handle is built as fd + 1, the same way Open builds plain handles. A copy of the current
// entry's details is kept under it for OnCloseFile.
FdiHandle Session::RegisterOutput(int fd) {
    FdiHandle handle = fd + 1;
    files_[handle] = OpenFile{fd, 0, std::string()};
    outputs_[handle] = pending_;
    return handle;
}

// The existing file is examined without following a symbolic link. If it cannot be examined, the
// answer is overwrite without asking.
OverwriteChoice Session::AskOverwrite(const std::string& relative, const FdiNotification& n, std::string& renamed) {
    std::string full = target_.Folder() + "/" + relative;
    struct stat st;
    if (fstatat(target_.Fd(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return OverwriteChoice::overwrite;
    tm existing{};
    localtime_r(&st.st_mtime, &existing);
    tm entry = DosTime(n.date, n.time);
    std::string text = Format(texts::kOverwriteQuestion, full.c_str(), Grouped(uint64_t(st.st_size)).c_str(),
                              DateText(existing).c_str(), TimeText(existing).c_str(), relative.c_str());
    text += Format(texts::kOverwriteEntry, Grouped(uint64_t(n.size)).c_str(), DateText(entry).c_str(),
                   TimeText(entry).c_str());
    return prompts_->Overwrite(text, full, renamed);
}

FdiHandle Session::OnCopyFile(FdiNotification& n) {
    // The protected region of the cabinet being copied is found once, for the entry's folder.
    // Inside the stub's own file it is counted from the embedded cabinet's offset. Failing to find
    // it fails the copy.
    if ((n.attribs & kAttribProtected) && !protection_.HasRegion(copyingCabinet_)) {
        uint64_t base = copyingCabinet_ == own_.path ? own_.cabinetOffset : 0;
        auto start = RegionOf(copyingCabinet_, base, n.folderIndex);
        if (!start) return -1;
        protection_.SetRegion(copyingCabinet_, *start);
    }
    std::string name = EntryNameToUtf8(n.name, n.attribs & kAttribUtf8Name);
    // A name that ContainedName rejects is logged, counted as skipped and skipped by returning 0.
    auto relative = ContainedName(name);
    if (!relative) {
        AppendLog(Format(texts::kLogRefused, name.c_str()));
        ++filesSkipped_;
        return 0;
    }
    // The entry's details are reset for each entry. RegisterOutput and the directory branch copy
    // them for the close.
    pending_ = PendingEntry{};
    pending_.date = n.date;
    pending_.time = n.time;
    pending_.attribs = n.attribs;
    pending_.relative = *relative;
    pending_.shownName = *relative;

    std::vector<std::string> created;
    if (n.attribs & kAttribDirectory) {
        SafeTarget::Result r = target_.CreateFolder(*relative, created);
        // The folder is new only when the last folder created is the entry's own path. An existing
        // folder returns 0, so it gets no log line and no time setting.
        bool isNew = !created.empty() && created.back() == *relative;
        NoteCreatedFolders(created);
        if (r == SafeTarget::Result::refused) {
            AppendLog(Format(texts::kLogRefused, name.c_str()));
            ++filesSkipped_;
            return 0;
        }
        if (r != SafeTarget::Result::ok) return -1;
        if (!isNew) return 0;
        // The folder's deletion record is removed here because OnCloseFile adds it again.
        if (Recording() && !deletion_.empty() && deletion_.back().path == *relative) deletion_.pop_back();
        AppendLog(Format(texts::kLogExtracting, relative->c_str()));
        outputs_[kDirectoryHandle] = pending_;
        return kDirectoryHandle;
    }

    // The loop runs again after an existing file has been removed, so the file is created afresh.
    for (;;) {
        SafeTarget::Result r;
        int fd = target_.CreateFile(*relative, created, r);
        NoteCreatedFolders(created);
        created.clear();
        if (fd >= 0) {
            AppendLog(Format(texts::kLogExtracting, relative->c_str()));
            return RegisterOutput(fd);
        }
        if (r == SafeTarget::Result::refused) {
            AppendLog(Format(texts::kLogRefused, name.c_str()));
            ++filesSkipped_;
            return 0;
        }
        if (r == SafeTarget::Result::exists) {
            OverwriteChoice choice = OverwriteChoice::overwrite;
            std::string renamed;
            // overwriteMode_ 1 overwrites every later file and 2 skips every later file; any other
            // value asks each time.
            if (overwriteMode_ == 1)
                choice = OverwriteChoice::overwrite;
            else if (overwriteMode_ == 2)
                choice = OverwriteChoice::skip;
            else
                choice = AskOverwrite(*relative, n, renamed);
            switch (choice) {
                case OverwriteChoice::overwriteAll:
                    overwriteMode_ = 1;
                    [[fallthrough]];
                case OverwriteChoice::overwrite:
                    // A read-only file goes as well: removing needs only the folder's permission.
                    pending_.replacedExisting = true;
                    // When removal fails, break leaves the switch and drops into the loop that
                    // asks for another name.
                    if (!target_.RemoveFile(*relative)) break;  // then a new name is asked for
                    continue;
                case OverwriteChoice::skipAll:
                    overwriteMode_ = 2;
                    [[fallthrough]];
                case OverwriteChoice::skip:
                    ++filesSkipped_;
                    // Skipping or renaming an entry clears runAfter_.
                    runAfter_ = false;
                    return 0;
                case OverwriteChoice::rename: {
                    runAfter_ = false;
                    unlink(renamed.c_str());
                    // O_EXCL together with O_NOFOLLOW means that if anything is created again at
                    // that name after the unlink, the open fails instead of writing through it;
                    // that failure also falls to the loop that asks for another name.
                    int rfd = open(renamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                    if (rfd < 0) break;
                    // An empty relative name marks the output as an absolute path when the entry
                    // is closed.
                    pending_.relative.clear();
                    pending_.absolute = renamed;
                    pending_.shownName = renamed;
                    AppendLog(Format(texts::kLogExtracting, renamed.c_str()));
                    return RegisterOutput(rfd);
                }
                case OverwriteChoice::cancel:
                    return -1;
            }
        }
        // The target cannot be created: ask for another name until one works.
        for (;;) {
            auto other = prompts_->SaveAs(target_.Folder() + "/" + *relative);
            // Cancelling the question fails the whole unpacking; a name that cannot be opened is
            // asked for again.
            if (!other) return -1;
            unlink(other->c_str());
            int ofd = open(other->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (ofd < 0) continue;
            pending_.relative.clear();
            pending_.absolute = *other;
            pending_.shownName = *other;
            // Marking the entry as replacing keeps a user-chosen file out of the deletion records.
            pending_.replacedExisting = true;
            AppendLog(Format(texts::kLogExtracting, other->c_str()));
            return RegisterOutput(ofd);
        }
    }
}

FdiHandle Session::OnCloseFile(FdiNotification& n) {
    auto it = outputs_.find(n.handle);
    if (it == outputs_.end()) return -1;
    PendingEntry entry = it->second;
    outputs_.erase(it);
    // Both the access time and the modification time are set to the entry's time.
    timespec times[2] = {DosTimespec(entry.date, entry.time), DosTimespec(entry.date, entry.time)};
    if (n.handle == kDirectoryHandle) {
        utimensat(target_.Fd(), entry.relative.c_str(), times, AT_SYMLINK_NOFOLLOW);
        ++filesExtracted_;
        if (Recording()) deletion_.push_back({entry.relative, false});
    } else {
        auto f = files_.find(n.handle);
        if (f == files_.end()) return -1;
        int fd = f->second.fd;
        futimens(fd, times);
        // Attribute bit 0x01 marks a read-only entry, so every write permission bit is cleared
        // after the times are set.
        if (entry.attribs & 0x01) {
            struct stat st;
            if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~mode_t(0222));
        }
        if (Close(n.handle) != 0) return -1;
        ++filesExtracted_;
        // Only outputs with a name inside the destination folder are listed as unpacked files.
        if (!entry.relative.empty()) unpackedFiles_.push_back(entry.relative);
        // Only what this run brought into being is ever deleted again.
        if (Recording() && !entry.replacedExisting)
            deletion_.push_back(entry.relative.empty() ? Record{entry.absolute, true} : Record{entry.relative, false});
    }
    AppendLog(texts::kLogOk);
    // A return of 1 tells the decoder the file was closed successfully.
    return 1;
}

// On this call the index is taken as given, without adding one.
FdiHandle Session::OnNextCabinet(FdiNotification& n) {
    nextName_ = n.name;
    nextDisk_ = n.disk;
    setId_ = n.setId;
    expectedIndex_ = n.index;
    // The cabinet being copied goes on with its own entry count.
    uint32_t count = entryCount_, handed = handedOut_;
    auto path = LocateNext(n.error != fdiNone);
    entryCount_ = count;
    handedOut_ = handed;
    if (!path) return -1;
    // The decoder continues with the returned folder and name. switchedCabinet_ lets OnCabinetInfo
    // find the file later.
    n.folder = FolderOf(*path);
    n.name = NameOf(*path);
    switchedCabinet_ = n.folder + n.name;
    return 0;
}

// ---- the set -------------------------------------------------------------------------------

std::string Session::CheckContinuation(const std::string& path) {
    // Returns an empty string when the file belongs to this set and has the expected index,
    // otherwise the text to show. Only on success is the enumeration restarted with the new
    // cabinet's entry count.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Format(texts::kNextCabinetMissing, path.c_str());
    uint8_t head[kCabHeaderSize];
    CabHeader h;
    bool ok = pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
              ParseCabHeader(head, sizeof head, h) == CabCheck::ok && h.setId == setId_ && h.index == expectedIndex_;
    close(fd);
    if (!ok) return texts::kWrongNextCabinet;
    entryCount_ = h.EntryCount();
    handedOut_ = 0;
    return std::string();
}

std::optional<std::string> Session::LocateNext(bool previousFailed) {
    // A folder gets a trailing slash, while an empty folder stays empty and means the current
    // folder.
    std::string folder = cabinetFolder_.empty() || cabinetFolder_.back() == '/' ? cabinetFolder_ : cabinetFolder_ + "/";
    std::string expected = folder + nextName_;
    // Cabinets name their followers as Windows does, where case does not matter.
    if (access(expected.c_str(), F_OK) != 0)
        if (DIR* d = opendir(folder.empty() ? "." : folder.c_str())) {
            while (dirent* e = readdir(d))
                if (strcasecmp(e->d_name, nextName_.c_str()) == 0) {
                    expected = folder + e->d_name;
                    break;
                }
            closedir(d);
        }
    // After a failed cabinet, a warning is shown and the user is asked, without checking the
    // expected path again.
    if (previousFailed) {
        prompts_->Message(Icon::warning, texts::kWrongNextCabinet);
    } else if (CheckContinuation(expected).empty()) {
        return expected;
    }
    std::string text = Format(texts::kNeedsNextCabinet, nextName_.c_str(), nextDisk_.c_str());
    // The check returns an empty string to accept a path, or the text explaining why it was
    // refused.
    auto chosen = prompts_->NextCabinet(expected, text, nextName_, [this](const std::string& p) {
        if (p.empty()) return std::string(texts::kEnterNextCabinet);
        if (access(p.c_str(), F_OK) != 0) return Format(texts::kNextCabinetMissing, p.c_str());
        return CheckContinuation(p);
    });
    if (!chosen) return std::nullopt;
    // The chosen file's folder is where the rest of the set is looked for.
    std::string path = MakeAbsolute(*chosen, currentFolder_);
    cabinetFolder_ = FolderOf(path);
    nextName_ = NameOf(path);
    return path;
}

// A self-extractor with a ZIP reader hands the whole job to it. Otherwise the embedded cabinet is
// decoded, and then each follower that OnCabinetInfo names, until a cabinet names none.
bool Session::Unpack(Prompts& prompts) {
    prompts_ = &prompts;
    state_ = ExtractionState::working;
    bool ok = false;
    int fd = own_.unpackZip ? -1 : open(own_.path.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t head[kCabHeaderSize];
    CabHeader h;
    if (own_.unpackZip) {
        // Entries left out of the choice count as skipped files.
        if (!chosen_.empty() && entries_)
            for (size_t i = 0; i < chosen_.size(); ++i)
                if (!chosen_[i] && !((*entries_)[i].attribs & kAttribDirectory)) ++filesSkipped_;
        ok = own_.unpackZip(*this, own_.path, own_.cabinetOffset, chosen_.empty() ? nullptr : &chosen_);
    } else if (fd >= 0 && pread(fd, head, sizeof head, off_t(own_.cabinetOffset)) == ssize_t(sizeof head) &&
               ParseCabHeader(head, sizeof head, h) == CabCheck::ok) {
        entryCount_ = h.EntryCount();
        handedOut_ = 0;
        FdiDecoder decoder(*this);
        if (decoder.Valid()) {
            copyingCabinet_ = own_.path;
            ok = decoder.Copy(NameOf(own_.path), FolderOf(own_.path));
            // Each Copy may set nextName_ again through OnCabinetInfo, which keeps the chain going
            // until a cabinet names no follower.
            while (ok && !nextName_.empty()) {
                auto next = LocateNext(false);
                if (!next) {
                    ok = false;
                    break;
                }
                copyingCabinet_ = FolderOf(*next) + NameOf(*next);
                ok = decoder.Copy(NameOf(*next), FolderOf(*next));
            }
        }
    }
    if (fd >= 0) close(fd);
    // Whatever the decoder left open is closed; nothing written is removed.
    for (auto& [handle, file] : files_) close(file.fd);
    files_.clear();
    outputs_.clear();
    // The final state only tells unpacked from failed, and a cancelled unpacking counts as failed.
    state_ = ok ? ExtractionState::unpacked : ExtractionState::failed;
    return ok;
}

}  // namespace dorvex
