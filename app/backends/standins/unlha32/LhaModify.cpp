/*
 * Adds, replaces and deletes entries of a plain LHA archive by rebuilding the whole file.
 * ReadExisting indexes the current entries by their header and data offsets. For additions,
 * ExpandNames turns the command's names and wildcards into disk files with stored names, and
 * BuildEntry compresses each one into a complete level 2 entry whose header comes from MakeHeader.
 * ModifyLhaArchive decides for each old entry whether to keep, drop or replace it. It copies kept
 * entries byte for byte from the old file, writes rebuilt and new entries from memory, and renames
 * the finished temporary file over the archive.
 */
#include "LhaModify.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Crc.h"
#include "LhaEncoder.h"
#include "LhaFormat.h"
#include "LhaHeader.h"
#include "ZuvArcApi.h"

namespace zuv {

namespace {

// Lets FilePtr close its stream on every return path; unique_ptr never calls the deleter for a
// null pointer, so a failed fopen is not closed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Every output line ends with CR LF.
void AddLine(std::string& output, const std::string& line) { output += line + "\r\n"; }

// Header fields are little-endian; only the low 16 bits of x are written.
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Precondition: h ends with a two-byte next size field, which MakeHeader lays down at the end of
// its fixed part. Example: for the name "a.txt" the value 8 (type byte, 5 name bytes, 2 next size
// bytes) goes into those two bytes, then 0x01, the name and a zero next size follow; that zero
// ends the chain unless another AddExt overwrites it.
void AddExt(std::vector<std::uint8_t>& h, std::uint8_t type, const std::string& data) {
    // The size of this extended header goes into the "next size" field before it.
    std::uint32_t size = static_cast<std::uint32_t>(3 + data.size());
    h[h.size() - 2] = size & 0xFF;
    h[h.size() - 1] = (size >> 8) & 0xFF;
    h.push_back(type);
    h.insert(h.end(), data.begin(), data.end());
    Put16(h, 0);
}

// A level 2 header for one file.
std::vector<std::uint8_t> MakeHeader(const std::string& storedName, const char* method, std::uint32_t packed,
                                     std::uint32_t size, std::int64_t mtime, std::uint16_t crc, unsigned mode) {
    std::vector<std::uint8_t> h;
    h.reserve(64 + storedName.size());
    // The fixed part is 26 bytes: total size, method, packed size, original size, time, attribute
    // 0x20, level 2, data CRC, OS 'U' and the first next size.
    Put16(h, 0);  // total size, filled in below
    // method must point to at least five characters; the callers pass "-lh0-" or "-lh5-".
    h.insert(h.end(), method, method + 5);
    Put32(h, packed);
    Put32(h, size);
    // Only the low 32 bits of the Unix time are kept.
    Put32(h, static_cast<std::uint32_t>(mtime));
    h.push_back(0x20);
    h.push_back(2);
    Put16(h, crc);
    h.push_back('U');
    Put16(h, 0);
    AddExt(h, 0x00, std::string(2, '\0'));  // header CRC, filled in below
    // After AddExt the header ends with type, two data bytes and two next size bytes, so size - 4
    // is the first of the zero CRC bytes.
    const size_t crcPos = h.size() - 4;
    size_t slash = storedName.find_last_of('/');
    std::string file = slash == std::string::npos ? storedName : storedName.substr(slash + 1);
    AddExt(h, 0x01, file);
    if (slash != std::string::npos) {
        // The folder keeps its trailing slash and each slash becomes 0xFF; for "src/x/a.c" the
        // name is "a.c" and the folder is "src", 0xFF, "x", 0xFF.
        std::string dir = storedName.substr(0, slash + 1);
        for (char& c : dir)
            if (c == '/') c = static_cast<char>(0xFF);
        AddExt(h, 0x02, dir);
    }
    std::string perm;
    // The 9 permission bits with the regular file type bit 0100000 added, low byte first.
    perm += static_cast<char>((mode | 0100000) & 0xFF);
    perm += static_cast<char>(((mode | 0100000) >> 8) & 0xFF);
    AddExt(h, 0x50, perm);
    // A level 2 size whose low byte is 0 would read as the end mark: pad by one byte.
    if ((h.size() & 0xFF) == 0) h.push_back(0);
    // The total size includes any padding; for example, 256 bytes padded to 257 store 0x01 0x01.
    h[0] = h.size() & 0xFF;
    h[1] = (h.size() >> 8) & 0xFF;
    // The CRC covers the whole header while its own field still holds zeros, then goes into that
    // field.
    std::uint16_t headerCrc = Crc16(0, h.data(), h.size());
    h[crcPos] = headerCrc & 0xFF;
    h[crcPos + 1] = headerCrc >> 8;
    return h;
}

// One entry of the current archive; headerOffset up to end is the span copied unchanged when the
// entry is kept.
struct Existing {
    LhaEntry e;
    std::uint64_t end = 0;  // one past the entry's data
};

// Returns -1 when the file cannot be opened, 0 with entries filled, or an error code with message
// set.
int ReadExisting(const std::string& path, std::vector<Existing>& entries, std::string& message) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return -1;
    int first = std::fgetc(f.get());
    // An empty file, or one holding a single zero byte (just an end mark), counts as an archive
    // with no entries.
    if (first == EOF || (first == 0 && std::fgetc(f.get()) == EOF)) return 0;
    long long start = FindLhaStart(f.get());
    // Only archives whose first header is at offset 0 are edited; -1 (nothing found) and a later
    // start both end here.
    if (start != 0) {
        message = "Not an LHA archive (or a self-extractor, which is not changed): " + path;
        return ZUV_ERROR_NOT_ARC_FILE;
    }
    std::fseek(f.get(), 0, SEEK_SET);
    for (;;) {
        Existing x;
        LhaRead r = ReadLhaHeader(f.get(), x.e, message);
        if (r == LhaRead::End) return 0;
        if (r == LhaRead::Error) return ZUV_ERROR_HEADER_BROKEN;
        // The next header follows the packed data directly, and the same end bounds the copy in
        // ModifyLhaArchive.
        x.end = x.e.dataOffset + x.e.entry.packed;
        entries.push_back(x);
        std::fseek(f.get(), static_cast<long>(x.end), SEEK_SET);
    }
}

struct NewFile {
    std::string diskPath;
    std::string storedName;
    struct stat st;
};

bool IsWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty() || a == ".") return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// Files below `folder` matching `pattern` (recursing into subfolders when asked).
void CollectFolder(const std::string& folder, const std::string& relative, const std::string& pattern, bool recursive,
                   const std::string& base, std::vector<std::pair<std::string, std::string>>& out) {
    // An empty folder means the current directory.
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* de = readdir(d)) {
        std::string n = de->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // Sorting makes the order of added entries independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string full = JoinPath(folder, n);
        struct stat st {};
        // lstat does not follow links, so symbolic links are neither folders nor regular files
        // here and are skipped.
        if (lstat(full.c_str(), &st) != 0) continue;
        std::string rel = relative.empty() ? n : relative + "/" + n;
        if (S_ISDIR(st.st_mode)) {
            if (recursive) CollectFolder(full, rel, pattern, recursive, base, out);
        } else if (S_ISREG(st.st_mode) && WildcardMatch(pattern, n)) {
            out.push_back({full, rel});
        }
    }
}

// With fullPath the disk path loses its leading slashes, with keepFolders the relative path is
// used, and otherwise only the base name.
std::string StoredName(const std::string& diskPath, const std::string& relative, bool fullPath, bool keepFolders) {
    std::string name;
    if (fullPath) {
        name = diskPath;
        while (!name.empty() && name[0] == '/') name.erase(0, 1);
    } else if (keepFolders) {
        name = relative;
    } else {
        size_t slash = relative.find_last_of('/');
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    }
    // Never store ".." or "." steps.
    std::vector<std::string> parts;
    std::string part, clean;
    // Splits on '/' and drops empty, "." and ".." steps without resolving them: "/a/./../b//c"
    // becomes "a/b/c", and a name made only of dots gives "", which ExpandNames skips.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (!part.empty() && part != "." && part != "..") clean += (clean.empty() ? "" : "/") + part;
            part.clear();
        } else {
            part += name[i];
        }
    }
    return clean;
}

std::vector<NewFile> ExpandNames(const Command& command, std::string& output) {
    // Recursion also keeps folder names, as x does.
    const bool recursive = command.HasSwitch("r");
    const bool keepFolders = command.HasSwitch("x") || recursive;
    const bool fullPath = command.HasSwitch("p");
    std::vector<NewFile> files;
    for (const std::string& raw : command.names) {
        std::string name = NormalizeName(raw);
        std::vector<std::pair<std::string, std::string>> found;
        struct stat st {};
        // An existing name without wildcards is taken as it is: a file stands for itself under its
        // base name, and a folder adds its files only with r.
        if (!IsWildcard(name) && stat(name.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                if (recursive) CollectFolder(name, "", "*", true, name, found);
            } else {
                size_t slash = name.find_last_of('/');
                found.push_back({name, slash == std::string::npos ? name : name.substr(slash + 1)});
            }
        } else {
            // Otherwise the last path part is the pattern and the rest the folder; a missing name
            // without wildcards finds nothing.
            size_t slash = name.find_last_of('/');
            std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
            std::string pattern = slash == std::string::npos ? name : name.substr(slash + 1);
            if (IsWildcard(pattern)) CollectFolder(folder, "", pattern, recursive, folder, found);
        }
        // Reported once per name; the remaining names are still processed.
        if (found.empty()) AddLine(output, "Not found   " + raw);
        for (auto& [disk, relative] : found) {
            NewFile nf;
            nf.diskPath = disk;
            nf.storedName = StoredName(disk, relative, fullPath, keepFolders);
            // This stat follows links, so a symbolic link named directly contributes its target's
            // size and time.
            if (nf.storedName.empty() || stat(disk.c_str(), &nf.st) != 0) continue;
            files.push_back(nf);
        }
    }
    return files;
}

// Copies the bytes from begin up to end in 64 KiB pieces; returns false if the file ends early or
// a write comes up short.
bool CopyRange(std::FILE* from, std::uint64_t begin, std::uint64_t end, std::FILE* to) {
    std::vector<char> buf(1 << 16);
    std::fseek(from, static_cast<long>(begin), SEEK_SET);
    std::uint64_t left = end - begin;
    while (left > 0) {
        size_t want = left < buf.size() ? static_cast<size_t>(left) : buf.size();
        size_t got = std::fread(buf.data(), 1, want, from);
        if (got == 0 || std::fwrite(buf.data(), 1, got, to) != got) return false;
        left -= got;
    }
    return true;
}

// Compresses one file into a complete entry (header + data).
int BuildEntry(const NewFile& nf, bool store, std::vector<std::uint8_t>& entry, std::string& message,
               unsigned& ratioPercent) {
    FilePtr in(std::fopen(nf.diskPath.c_str(), "rb"));
    if (!in) {
        message = "Cannot open " + nf.diskPath;
        return ZUV_ERROR_FILE_OPEN;
    }
    // The whole file is held in memory, sized from the stat taken in ExpandNames; a file that
    // shrank since then fails the read.
    std::vector<std::uint8_t> data(static_cast<size_t>(nf.st.st_size));
    if (!data.empty() && std::fread(data.data(), 1, data.size(), in.get()) != data.size()) {
        message = "Cannot read " + nf.diskPath;
        return ZUV_ERROR_CANNOT_READ;
    }
    if (data.size() > 0xFFFFFFFFull) {
        message = "Too large for an LHA entry: " + nf.diskPath;
        return ZUV_ERROR_NOT_SUPPORT;
    }
    std::uint16_t crc = Crc16(0, data.data(), data.size());
    std::vector<std::uint8_t> packed;
    const char* method = "-lh0-";
    if (!store && !data.empty()) {
        EncodeLh5(data.data(), data.size(), packed);
        method = "-lh5-";
    }
    // Data that does not shrink is stored as it is.
    if (store || data.empty() || packed.size() >= data.size()) {
        packed = data;
        method = "-lh0-";
    }
    entry = MakeHeader(nf.storedName, method, static_cast<std::uint32_t>(packed.size()),
                       static_cast<std::uint32_t>(data.size()), nf.st.st_mtime, crc, nf.st.st_mode & 0777);
    entry.insert(entry.end(), packed.begin(), packed.end());
    // Percent of the original size, rounded down: 1000 bytes packed to 437 give 43; stored data
    // gives 100 and an empty file gives 0.
    ratioPercent = data.empty() ? 0 : static_cast<unsigned>(packed.size() * 100 / data.size());
    return 0;
}

// mkstemp replaces the X's and creates the file in the archive's own folder, so the later rename
// stays within one file system; on failure fd is negative and the name empty.
std::string TempNameBeside(const std::string& path, int& fd) {
    std::string templ = path + ".XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    fd = mkstemp(buf.data());
    return fd >= 0 ? std::string(buf.data()) : std::string();
}

}  // namespace

// d deletes matching entries, f replaces only entries whose disk file is newer, u adds new files
// and replaces older entries, and any other verb adds or replaces without a time test, with m then
// deleting the sources.
int ModifyLhaArchive(const Command& command, std::string& output) {
    const char verb = command.verb;
    const std::string& path = command.archive;
    std::vector<Existing> existing;
    std::string message;
    int rc = ReadExisting(path, existing, message);
    // A missing archive is accepted when adding, since nothing has to be kept; d and f need
    // existing entries.
    if (rc == -1) {
        if (verb == 'd' || verb == 'f') {
            AddLine(output, "Cannot open the archive " + path);
            return ZUV_ERROR_ARC_FILE_OPEN;
        }
        rc = 0;
    }
    if (rc != 0) {
        AddLine(output, message);
        return rc;
    }

    // What goes into the new archive, in order: old entries (kept, replaced) then new ones.
    std::vector<bool> keep(existing.size(), true);
    // A non-empty replacement[i] is written in place of entry i's old bytes, so a replaced entry
    // keeps its position; a built entry is never empty because it holds its header.
    std::vector<std::vector<std::uint8_t>> replacement(existing.size());
    std::vector<std::vector<std::uint8_t>> appended;
    std::vector<std::string> movedSources;
    int changes = 0;
    int firstError = 0;

    if (verb == 'd') {
        for (size_t i = 0; i < existing.size(); ++i)
            if (NameSelected(command.names, existing[i].e.entry.name)) {
                keep[i] = false;
                ++changes;
                AddLine(output, "Deleting    " + existing[i].e.entry.name);
            }
        if (changes == 0) {
            AddLine(output, "No entries matched");
            return ZUV_ERROR_NOT_EXIST;
        }
    } else {
        const bool store = command.HasSwitch("z");
        for (const NewFile& nf : ExpandNames(command, output)) {
            int index = -1;
            for (size_t i = 0; i < existing.size(); ++i)
                if (existing[i].e.entry.name == nf.storedName) index = static_cast<int>(i);
            // Times are compared in whole seconds, so equal times count as not newer.
            const bool newer = index >= 0 && nf.st.st_mtime > existing[index].e.entry.mtime;
            if ((verb == 'f' && !newer) || (verb == 'u' && index >= 0 && !newer)) continue;
            std::vector<std::uint8_t> entry;
            unsigned ratio = 0;
            int r = BuildEntry(nf, store, entry, message, ratio);
            if (r != 0) {
                AddLine(output, "Skipped     " + nf.storedName + "  " + message);
                // The first failure is kept and returned even when other files go in.
                if (!firstError) firstError = r;
                continue;
            }
            AddLine(output, (index >= 0 ? "Replacing   " : "Adding      ") + nf.storedName + "  (" +
                                std::to_string(ratio) + "%)");
            if (index >= 0)
                replacement[index] = std::move(entry);
            else
                appended.push_back(std::move(entry));
            movedSources.push_back(nf.diskPath);
            ++changes;
        }
        if (changes == 0) {
            AddLine(output, "Nothing to add");
            // No new file is written, so the archive is left as it was.
            return firstError ? firstError : 0;
        }
    }

    // Written beside the archive and renamed over it only when complete.
    int fd = -1;
    std::string temp = TempNameBeside(path, fd);
    if (fd < 0) {
        AddLine(output, "Cannot create a temporary file beside " + path);
        return ZUV_ERROR_TMP_OPEN;
    }
    // If fdopen fails, out is null, ok stays false and the temporary file is unlinked below.
    FilePtr out(fdopen(fd, "wb"));
    // old is null for a new archive, and existing is then empty, so it is never read.
    FilePtr old(std::fopen(path.c_str(), "rb"));
    bool ok = out != nullptr;
    for (size_t i = 0; ok && i < existing.size(); ++i) {
        if (!keep[i]) continue;
        if (!replacement[i].empty())
            ok = std::fwrite(replacement[i].data(), 1, replacement[i].size(), out.get()) == replacement[i].size();
        else
            ok = old && CopyRange(old.get(), existing[i].e.headerOffset, existing[i].end, out.get());
    }
    for (size_t i = 0; ok && i < appended.size(); ++i)
        ok = std::fwrite(appended[i].data(), 1, appended[i].size(), out.get()) == appended[i].size();
    // A single zero byte ends the header chain, which is what ReadExisting stops on.
    ok = ok && std::fputc(0, out.get()) != EOF;
    // The data reaches the disk before the rename makes it the archive.
    ok = ok && std::fflush(out.get()) == 0 && fsync(fileno(out.get())) == 0;
    // release hands the stream to fclose so the deleter does not close it a second time; a failing
    // close counts as a failed write.
    if (out && std::fclose(out.release()) != 0) ok = false;
    struct stat st {};
    // mkstemp creates the file readable by its owner only, so the old archive's mode, or 0644 for
    // a new archive, is applied.
    if (ok && stat(path.c_str(), &st) == 0)
        chmod(temp.c_str(), st.st_mode & 0777);
    else if (ok)
        chmod(temp.c_str(), 0644);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        AddLine(output, "Cannot write the archive " + path + "; it is unchanged");
        return ZUV_ERROR_CANNOT_WRITE;
    }
    // Sources are removed only after the rename succeeded; a failed move leaves them in place.
    if (verb == 'm')
        for (const std::string& source : movedSources) unlink(source.c_str());
    // changes counts deleted entries, or added and replaced ones.
    AddLine(output, "  " + std::to_string(changes) + (verb == 'd' ? " file(s) deleted" : " file(s) added"));
    return firstError;
}

}  // namespace zuv
