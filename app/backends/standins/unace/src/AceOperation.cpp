/*
 * Carries out one list, test or extract request over an ACE archive set. Run wraps Walk and turns
 * thrown cancels, archive damage and allocation failure into the library's result codes after
 * telling the error callback. Walk opens the first volume, publishes its main header through
 * archiveData_, then takes entry headers one by one, moving to the following volume while the
 * archive is multi-volume and the next file exists. HandleEntry decides for each entry whether to
 * list it, skip it, only feed it through the decoder, or decode it into a file under the
 * destination; EntrySource supplies the packed bytes and calls back into ContinueInNextVolume when
 * an entry runs on into the next volume. Callback records point at the member structures
 * archiveData_, fileData_ and progress_, and at strings kept as members, so a callback always sees
 * the entry FillFileData last described.
 */
#include "AceOperation.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "AceCipher.h"
#include "AceCrc.h"
#include "AceError.h"
#include "NameText.h"
#include "SafePath.h"
#include "platform/safewrite/EntryName.h"

namespace plr::ace {
namespace {

// Attribute bits tested on each entry: read-only entries are extracted with mode 0444, and
// directory entries create a folder while their data is skipped.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;
// Decoded bytes between progress callbacks within one entry; a file of 3.5 MiB reports at 1, 2 and
// 3 MiB and once more at its end.
constexpr uint64_t kProgressStep = 1 << 20;

bool IsExtract(int op) { return op == ACE_CALLBACK_OPERATION_EXTRACT; }

// Turns backslashes into slashes and strips leading slashes, so stored names and requested
// patterns compare in one form: \dir\a.txt becomes dir/a.txt, and a name made only of slashes
// becomes empty.
std::string Normalized(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    while (!s.empty() && s.front() == '/') s.erase(s.begin());
    return s;
}

std::string BaseName(const std::string& s) {
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Fields of the packed value: years since 1980 in bits 25-31 (tm_year counts from 1900, hence
// +80), month 1-12 in bits 21-24 (tm_mon counts from 0, hence -1), day, hour, minute, and seconds
// halved in bits 0-4, so a seconds field of 29 gives 58. tm_isdst -1 lets mktime decide on
// daylight saving, and the result is local time.
time_t DosTimeToUnix(uint32_t dos) {
    std::tm t{};
    t.tm_year = int((dos >> 25) & 0x7F) + 80;
    t.tm_mon = int((dos >> 21) & 0x0F) - 1;
    t.tm_mday = int((dos >> 16) & 0x1F);
    t.tm_hour = int((dos >> 11) & 0x1F);
    t.tm_min = int((dos >> 5) & 0x3F);
    t.tm_sec = int(dos & 0x1F) * 2;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The packed bytes of one entry, following it into later volumes when it continues there.
class EntrySource : public ByteSource {
public:
    // Starts at the header's data offset with packedSize bytes left in this volume; header_ is a
    // copy that ContinueInNextVolume overwrites with each continuation header.
    EntrySource(AceOperation& op, AceVolume& volume, const FileHeader& h)
        : op_(op), volume_(volume), header_(h), offset_(h.dataOffset), left_(h.packedSize) {}

    size_t Read(uint8_t* buffer, size_t n) override {
        // When this volume's part is used up, the loop moves into the next volume while the header
        // held says the entry continues, so a continuation part of zero bytes is stepped over too;
        // 0 is returned only at the real end.
        while (left_ == 0) {
            if (ended_ || !(header_.flags & ACE_FILE_FLAG_CONTINUEDNEXT)) return 0;
            op_.ContinueInNextVolume(header_);
            offset_ = header_.dataOffset;
            left_ = header_.packedSize;
        }
        // Never asks for more than is left of the current part, so data reads cannot run into the
        // following header.
        size_t got = volume_.ReadAt(offset_, buffer, size_t(std::min<uint64_t>(n, left_)));
        if (got == 0) {
            ended_ = true;  // the volume is shorter than its header says
            left_ = 0;
            return 0;
        }
        offset_ += got;
        left_ -= got;
        return got;
    }

    // Passes over what is left, including continuations in later volumes.
    void SkipRest() {
        // Nothing is read: NextFile already placed the volume past this part's data, so only the
        // continuation volumes have to be stepped through until a header without the continue
        // flag.
        left_ = 0;
        while (!ended_ && (header_.flags & ACE_FILE_FLAG_CONTINUEDNEXT)) {
            op_.ContinueInNextVolume(header_);
            left_ = 0;
        }
    }

    // The CRC in the header held now, which is the latest continuation header once the entry has
    // crossed volumes.
    uint32_t ExpectedCrc() const { return header_.crc; }

private:
    AceOperation& op_;
    AceVolume& volume_;
    FileHeader header_;
    uint64_t offset_;
    uint64_t left_;
    bool ended_ = false;
};

}  // namespace

AceOperation::AceOperation(tACEGlobalDataStruc& global, OperationRequest request)
    : global_(global), request_(std::move(request)) {}

// A missing callback counts as OK, so with no callbacks nothing is cancelled, existing files are
// overwritten and a password request goes ahead.
int AceOperation::Call(tACECallbackProc proc, tACECallbackStruc& record) {
    return proc ? proc(&record) : ACE_CALLBACK_RETURN_OK;
}

// The record holds pointers to the live archiveData_ and fileData_, not copies, so they must
// describe the current entry before the call.
int AceOperation::Error(uint32_t type, uint32_t code) {
    tACECallbackStruc r{};
    r.ArchivedFile =
        tACECallbackArchivedFileStruc{type, code, uint32_t(request_.operation), &global_, &archiveData_, &fileData_};
    return Call(global_.ErrorCallbackProc, r);
}

int AceOperation::Request(uint32_t type, uint32_t code) {
    tACECallbackStruc r{};
    r.ArchivedFile =
        tACECallbackArchivedFileStruc{type, code, uint32_t(request_.operation), &global_, &archiveData_, &fileData_};
    return Call(global_.RequestCallbackProc, r);
}

// The record layout follows the type: progress carries progress_, a CRC check carries crcOk_,
// everything else the archived-file layout. The operation is a parameter so an unselected entry
// can be announced as an analyze step.
int AceOperation::State(uint32_t type, uint32_t code, int operation) {
    tACECallbackStruc r{};
    if (type == ACE_CALLBACK_TYPE_PROGRESS) {
        r.Progress =
            tACECallbackProgressStruc{type, code, uint32_t(operation), &global_, &archiveData_, &fileData_, &progress_};
    } else if (type == ACE_CALLBACK_TYPE_CRCCHECK) {
        r.CRCCheck =
            tACECallbackCRCCheckStruc{type, code, uint32_t(operation), &global_, &archiveData_, &fileData_, crcOk_};
    } else {
        r.ArchivedFile =
            tACECallbackArchivedFileStruc{type, code, uint32_t(operation), &global_, &archiveData_, &fileData_};
    }
    return Call(global_.StateCallbackProc, r);
}

int AceOperation::Run() {
    try {
        return Walk();
    } catch (const Cancelled&) {
        return ACE_ERROR_USER;
    } catch (const BrokenArchive& e) {
        // Damage other than read and open failures ends with ACE_ERROR_OTHER; whatever the kind, a
        // cancel answer to the error callback turns the result into ACE_ERROR_USER.
        uint32_t code = ACE_CALLBACK_ERROR_ARCHIVEBROKEN;
        int result = ACE_ERROR_OTHER;
        switch (e.kind) {
            case BrokenArchive::Kind::NotAnArchive:
                code = ACE_CALLBACK_ERROR_ISNOTANARCHIVE;
                break;
            case BrokenArchive::Kind::HigherVersion:
                code = ACE_CALLBACK_ERROR_HIGHERVERSION;
                break;
            case BrokenArchive::Kind::Read:
                code = ACE_CALLBACK_ERROR_READARCHIVE;
                result = ACE_ERROR_READ;
                break;
            case BrokenArchive::Kind::Open:
                code = ACE_CALLBACK_ERROR_OPENARCHIVEREAD;
                result = ACE_ERROR_OPEN;
                break;
            case BrokenArchive::Kind::Broken:
                break;
        }
        return Error(ACE_CALLBACK_TYPE_ARCHIVE, code) == ACE_CALLBACK_RETURN_CANCEL ? ACE_ERROR_USER : result;
    } catch (const std::bad_alloc&) {
        // The memory error is reported, but its answer is ignored: the result is ACE_ERROR_MEM
        // either way.
        Error(ACE_CALLBACK_TYPE_GLOBAL, ACE_CALLBACK_ERROR_MEMORY);
        return ACE_ERROR_MEM;
    }
}

int AceOperation::Walk() {
    archiveName_ = request_.archive;
    // archiveData_ keeps raw pointers into archiveName_ and av_, so the pointers are taken again
    // each time those strings are reassigned.
    archiveData_.ArchiveName = archiveName_.data();
    archiveData_.AV = av_.data();
    // Only a file that cannot be opened lands here; one that opens but is not a usable archive
    // throws and is reported by Run.
    if (!volume_.Open(archiveName_, global_.MaxArchiveTestBytes)) {
        return Error(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_ERROR_OPENARCHIVEREAD) == ACE_CALLBACK_RETURN_CANCEL
                   ? ACE_ERROR_USER
                   : ACE_ERROR_OPEN;
    }
    const MainHeader& main = volume_.Main();
    av_ = ToUtf8(main.av);
    archiveData_.AV = av_.data();
    archiveData_.Flags = main.flags;
    archiveData_.Host = uint32_t(main.host);
    archiveData_.TimeCreated = main.time;
    archiveData_.VersionCreated = uint32_t(main.versionCreated);
    archiveData_.VersionExtract = uint32_t(main.versionExtract);
    solid_ = main.flags & ACE_ARCHIVE_FLAG_SOLID;
    multiVolume_ = main.flags & ACE_ARCHIVE_FLAG_MULTIVOLUME;
    // The comment is copied up to CommentBufSize bytes and terminated; with no comment flag the
    // buffer becomes an empty string.
    if (global_.CommentBuf && global_.CommentBufSize > 0) {
        std::string text = (main.flags & ACE_ARCHIVE_FLAG_COMMENT) ? ToUtf8(main.comment) : std::string();
        size_t n = std::min<size_t>(text.size(), global_.CommentBufSize);
        std::memcpy(global_.CommentBuf, text.data(), n);
        global_.CommentBuf[n] = '\0';
    }
    pellora::safewrite::WriteError openError;
    // For extraction the destination is opened before any entry, so an unusable destination fails
    // the run before the start-archive callback.
    if (IsExtract(request_.operation) && !target_.Open(request_.destination, true, openError)) {
        if (Error(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_ERROR_CREATION) == ACE_CALLBACK_RETURN_CANCEL)
            return ACE_ERROR_USER;
        return ACE_ERROR_WRITE;
    }
    if (State(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_STATE_STARTARCHIVE, request_.operation) ==
        ACE_CALLBACK_RETURN_CANCEL)
        return ACE_ERROR_USER;

    for (;;) {
        FileHeader h;
        while (volume_.NextFile(h)) {
            if (h.flags & ACE_FILE_FLAG_CONTINUEDPREV) {
                // The rest of an entry that began in a volume we did not read.
                EntrySource(*this, volume_, h).SkipRest();
                continue;
            }
            // Only a cancel stops the walk; other entry failures are kept in result_ and the next
            // entry follows.
            if (HandleEntry(h) == ACE_ERROR_USER) return ACE_ERROR_USER;
        }
        // The next volume is tried only for multi-volume archives, and a next file that does not
        // exist ends the walk without asking.
        if (!multiVolume_) break;
        bool opened = false;
        if (!OpenNextVolume(false, opened)) return ACE_ERROR_USER;
        if (!opened) break;
    }
    // Listing returns before Selected is reached and never counts matches, which is why it is
    // excluded from the no-files report.
    if (!request_.names.empty() && matched_ == 0 && request_.operation != ACE_CALLBACK_OPERATION_LIST) {
        if (Error(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_ERROR_NOFILES) == ACE_CALLBACK_RETURN_CANCEL)
            return ACE_ERROR_USER;
        return ACE_ERROR_FILES;
    }
    // The last per-entry failure code stored, or ACE_ERROR_NOERROR when no entry failed.
    return result_;
}

// Returns false only when the change-volume request gets an answer other than OK; opened tells
// whether a volume was actually opened. With required false, a missing next file means the set has
// ended.
bool AceOperation::OpenNextVolume(bool required, bool& opened) {
    opened = false;
    const std::string next = NextVolumeName(volume_.Path());
    const bool exists = ::access(next.c_str(), F_OK) == 0;
    if (!required && !exists) return true;
    // The callback sees the new volume's name before it is opened.
    archiveName_ = next;
    archiveData_.ArchiveName = archiveName_.data();
    if (Request(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_REQUEST_CHANGEVOLUME) != ACE_CALLBACK_RETURN_OK) return false;
    if (!exists) {
        // After OK on a missing volume, look once more: the caller may have put it in place, and
        // then hears of it as of any volume found. Asking again instead would repeat the question
        // for ever to a caller that always answers OK.
        if (::access(next.c_str(), F_OK) != 0) throw BrokenArchive(BrokenArchive::Kind::Open, "volume missing");
        if (Request(ACE_CALLBACK_TYPE_ARCHIVE, ACE_CALLBACK_REQUEST_CHANGEVOLUME) != ACE_CALLBACK_RETURN_OK)
            return false;
    }
    // A volume that exists but cannot be opened throws, so the run ends as a read error.
    if (!volume_.Open(next, global_.MaxArchiveTestBytes))
        throw BrokenArchive(BrokenArchive::Kind::Read, "volume unreadable");
    opened = true;
    return true;
}

// Continuations are required: a refused volume request becomes Cancelled, and the new volume's
// first entry header must carry the continued-from-previous flag or the archive counts as broken.
// The caller's header is replaced so its data offset and size describe the new part.
bool AceOperation::ContinueInNextVolume(FileHeader& continued) {
    bool opened = false;
    if (!OpenNextVolume(true, opened)) throw Cancelled();
    FileHeader h;
    if (!volume_.NextFile(h) || !(h.flags & ACE_FILE_FLAG_CONTINUEDPREV))
        throw BrokenArchive(BrokenArchive::Kind::Broken, "next volume does not continue the entry");
    continued = h;
    return true;
}

void AceOperation::SkipData(const FileHeader& h) { EntrySource(*this, volume_, h).SkipRest(); }

// Case-insensitive, in three ways: the whole normalized name, a glob over the whole name, and, for
// a pattern without a slash, a glob over the last name part. The pattern a.txt fails the first two
// against docs/a.txt and matches by the third. Empty patterns match nothing.
bool AceOperation::Selected(const std::string& name) const {
    if (request_.names.empty()) return true;
    const std::string stored = Normalized(name);
    for (const std::string& item : request_.names) {
        const std::string want = Normalized(item);
        if (want.empty()) continue;
        if (strcasecmp(want.c_str(), stored.c_str()) == 0) return true;
        if (fnmatch(want.c_str(), stored.c_str(), FNM_CASEFOLD) == 0) return true;
        // Without a folder in the pattern, the file name part decides.
        if (want.find('/') == std::string::npos && fnmatch(want.c_str(), BaseName(stored).c_str(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

// Names are copied into sourceName_ and destName_ because fileData_ keeps only pointers to their
// bytes; the per-entry progress count restarts here.
void AceOperation::FillFileData(const FileHeader& h, const std::string& dest) {
    sourceName_ = ToUtf8(h.name);
    destName_ = dest;
    fileData_ = tACEFileDataStruc{};
    fileData_.SourceFileName = sourceName_.data();
    fileData_.DestinationFileName = destName_.data();
    fileData_.Flags = h.flags;
    fileData_.CRC32 = h.crc;
    fileData_.Method = uint32_t(h.method);
    // Low four bits of params plus 10: a nibble of 7 gives 17.
    fileData_.Dictionary = uint32_t((h.params & 15) + 10);
    fileData_.CompressedSize = h.packedSize;
    fileData_.Size = h.size;
    fileData_.Time = h.time;
    fileData_.Attributes = h.attributes;
    progress_.FileSize = h.size;
    progress_.FileProcessedSize = 0;
}

// A password in the request wins. Otherwise the caller is asked only when the global password is
// null or empty; any answer but cancel goes on, and whatever the global buffer holds afterwards,
// possibly still empty, is used.
bool AceOperation::EnsurePassword() {
    if (!request_.password.empty()) {
        password_ = request_.password;
        return true;
    }
    if (!global_.DecryptPassword || !*global_.DecryptPassword) {
        if (Request(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_PASSWORD) == ACE_CALLBACK_RETURN_CANCEL)
            return false;
    }
    password_ = global_.DecryptPassword ? global_.DecryptPassword : "";
    return true;
}

bool AceOperation::DecodeEntry(const FileHeader& h, int fd, uint32_t& crcOut, uint32_t& expected, bool& writeFailed) {
    EntrySource entry(*this, volume_, h);
    std::optional<DecryptingSource> decrypted;
    ByteSource* source = &entry;
    // Encrypted entries are read through a DecryptingSource stacked on EntrySource, so the decoder
    // always sees plain packed bytes; the optional builds it only when needed.
    if (h.flags & ACE_FILE_FLAG_PASSWORD) source = &decrypted.emplace(entry, password_);

    AceCrc32 crc;
    uint64_t nextReport = kProgressStep;
    const int op = request_.operation;
    // The CRC covers every decoded byte even after a failed write; short writes are continued, and
    // the first failed or zero-byte write stops all writing for this entry.
    auto sink = [&](const uint8_t* p, size_t n) {
        crc.Add(p, n);
        if (fd >= 0 && !writeFailed) {
            size_t off = 0;
            while (off < n) {
                ssize_t w = ::write(fd, p + off, n - off);
                if (w <= 0) {
                    writeFailed = true;
                    break;
                }
                off += size_t(w);
            }
        }
        progress_.FileProcessedSize += n;
        progress_.TotalProcessedSize += n;
        // Reports whenever the per-entry count passes the next multiple of kProgressStep; a cancel
        // throws straight out of the decoder.
        if (progress_.FileProcessedSize >= nextReport) {
            nextReport += kProgressStep;
            if (State(ACE_CALLBACK_TYPE_PROGRESS, ACE_CALLBACK_STATE_PROGRESS, op) == ACE_CALLBACK_RETURN_CANCEL)
                throw Cancelled();
        }
    };
    bool ok = true;
    try {
        decoder_.Decode(*source, h.method, h.size, sink);
    } catch (const CorruptData&) {
        ok = false;
    }
    // Steps over whatever the decoder left, including later continuation volumes, so the next
    // header is read from the right volume.
    entry.SkipRest();
    // The closing report is made only after a clean decode, so an entry smaller than kProgressStep
    // reports exactly once.
    if (ok && State(ACE_CALLBACK_TYPE_PROGRESS, ACE_CALLBACK_STATE_PROGRESS, op) == ACE_CALLBACK_RETURN_CANCEL)
        throw Cancelled();
    crcOut = crc.Value();
    // Taken after SkipRest, so it comes from the last continuation header the entry reached.
    expected = entry.ExpectedCrc();
    return ok;
}

// Returns ACE_ERROR_USER only on a cancel; every other outcome returns ACE_ERROR_NOERROR and
// leaves any failure in result_.
int AceOperation::HandleEntry(const FileHeader& h) {
    const int op = request_.operation;
    const std::string name = ToUtf8(h.name);
    const bool isDir = h.attributes & kAttrDirectory;
    // Filled before any callback, so listed and unselected entries are described with an empty
    // destination.
    FillFileData(h, "");

    if (op == ACE_CALLBACK_OPERATION_LIST) {
        if (State(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, op) == ACE_CALLBACK_RETURN_CANCEL)
            return ACE_ERROR_USER;
        SkipData(h);
        return ACE_ERROR_NOERROR;
    }

    // Entries passed over still go through the decoder in solid archives: later
    // entries build on their data.
    auto passOver = [&]() -> int {
        // Only a solid archive needs the decode; directories, unknown methods and empty entries
        // add nothing for later entries and are just skipped.
        if (solid_ && !isDir && AceDecoder::KnowsMethod(h.method) && h.size > 0) {
            if ((h.flags & ACE_FILE_FLAG_PASSWORD) && !EnsurePassword()) return ACE_ERROR_USER;
            uint32_t crc = 0, expected = 0;
            bool writeFailed = false;
            // Nothing is written (fd -1) and the outcome is dropped: no CRC is reported for an
            // entry passed over.
            DecodeEntry(h, -1, crc, expected, writeFailed);
        } else {
            SkipData(h);
        }
        return ACE_ERROR_NOERROR;
    };

    if (!Selected(name)) {
        if (State(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, ACE_CALLBACK_OPERATION_ANALYZE) ==
            ACE_CALLBACK_RETURN_CANCEL)
            return ACE_ERROR_USER;
        return passOver();
    }
    ++matched_;

    std::vector<std::string> steps;
    std::string dest;
    if (IsExtract(op)) {
        // An empty list means the name cannot become a path under the destination; the entry is
        // still passed over so a solid stream stays in step.
        steps = SafeSteps(name, request_.excludePath);
        if (steps.empty()) {
            if (Error(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_ERROR_EXTRACTNAME) == ACE_CALLBACK_RETURN_CANCEL)
                return ACE_ERROR_USER;
            result_ = ACE_ERROR_WRITE;
            return passOver();
        }
        dest = JoinPath(request_.destination, steps);
        // Refilled so callbacks from here on carry the destination name.
        FillFileData(h, dest);
    }

    if (isDir) {
        pellora::safewrite::WriteError error;
        // With excludePath no folder is made for a directory entry.
        if (IsExtract(op) && !request_.excludePath && target_.Folder(steps, error) < 0) {
            if (Error(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_ERROR_CREATION) == ACE_CALLBACK_RETURN_CANCEL)
                return ACE_ERROR_USER;
            result_ = ACE_ERROR_WRITE;
        }
        SkipData(h);
        return ACE_ERROR_NOERROR;
    }

    // An unknown method cannot be decoded, so even in a solid archive its data is skipped.
    if (!AceDecoder::KnowsMethod(h.method)) {
        if (Error(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_ERROR_METHOD) == ACE_CALLBACK_RETURN_CANCEL)
            return ACE_ERROR_USER;
        result_ = ACE_ERROR_OTHER;
        SkipData(h);
        return ACE_ERROR_NOERROR;
    }

    // Anything already at the destination prompts a question: NO passes the entry over, CANCEL
    // ends the run, and any other answer overwrites.
    if (IsExtract(op) && target_.Probe(steps) != pellora::safewrite::Target::Existing::None) {
        int answer = Request(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_REQUEST_OVERWRITE);
        if (answer == ACE_CALLBACK_RETURN_CANCEL) return ACE_ERROR_USER;
        if (answer == ACE_CALLBACK_RETURN_NO) return passOver();
    }

    if (State(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_STATE_STARTFILE, op) == ACE_CALLBACK_RETURN_CANCEL)
        return ACE_ERROR_USER;
    if ((h.flags & ACE_FILE_FLAG_PASSWORD) && !EnsurePassword()) return ACE_ERROR_USER;

    // Written under a temporary name that replaces the destination only at the end: a
    // cancelled or failed file is removed and never leaves a half-written one in its place.
    pellora::safewrite::OutputFile file;
    if (IsExtract(op)) {
        pellora::safewrite::WriteError error;
        if (!target_.CreateFile(steps, 0666, file, error)) {
            // Folder problems are reported as creation errors, any other failure as an
            // open-for-write error.
            const bool folder = error.kind == pellora::safewrite::WriteError::Kind::MakeFolder ||
                                error.kind == pellora::safewrite::WriteError::Kind::NotAFolder;
            if (Error(ACE_CALLBACK_TYPE_ARCHIVEDFILE,
                      folder ? ACE_CALLBACK_ERROR_CREATION : ACE_CALLBACK_ERROR_OPENWRITE) ==
                ACE_CALLBACK_RETURN_CANCEL)
                return ACE_ERROR_USER;
            result_ = ACE_ERROR_WRITE;
            return passOver();
        }
    }
    // fd stays -1 when testing, so DecodeEntry only computes the CRC.
    const int fd = file.IsOpen() ? file.Fd() : -1;

    uint32_t crc = 0, expected = 0;
    bool writeFailed = false;
    // A cancel (an exception) drops `file`, which removes it.
    const bool ok = DecodeEntry(h, fd, crc, expected, writeFailed);
    if (fd >= 0) {
        if (writeFailed) {
            file.Discard();
        } else {
            // Damaged data is kept as decoded; the CRC result tells the caller.
            if (h.attributes & kAttrReadOnly) file.SetMode(0444);
            file.SetModified(DosTimeToUnix(h.time));
            pellora::safewrite::WriteError error;
            if (!file.Commit(error)) writeFailed = true;
        }
    }
    if (writeFailed) {
        result_ = ACE_ERROR_WRITE;
        if (Error(ACE_CALLBACK_TYPE_ARCHIVEDFILE, ACE_CALLBACK_ERROR_WRITE) == ACE_CALLBACK_RETURN_CANCEL)
            return ACE_ERROR_USER;
    }
    // Also carried by the CRC callback record; damaged data counts as a failure even if the sums
    // agree.
    crcOk_ = ok && crc == expected ? 1 : 0;
    if (!crcOk_) result_ = ACE_ERROR_CRC;
    if (State(ACE_CALLBACK_TYPE_CRCCHECK, ACE_CALLBACK_STATE_ENDCRCCHECK, op) == ACE_CALLBACK_RETURN_CANCEL)
        return ACE_ERROR_USER;
    return ACE_ERROR_NOERROR;
}

}  // namespace plr::ace
