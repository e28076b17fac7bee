// Dorvex: the self-extractor stub. A cabinet (and optionally a script) is appended to this
// program; run, it finds them, asks where to unpack, unpacks and may start a program.
// Built with DORVEX_ZIP it is ZipSFX.bin, the same program for a ZIP archive behind an "MBZS"
// block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "DialogFrontEnd.h"
#include "ImageEnd.h"
#include "Script.h"
#include "Session.h"
#include "TextFrontEnd.h"
#include "ZipReader.h"

using namespace dorvex;

#ifdef DORVEX_ZIP
// Archive managers recognise a ZIP self-extractor by a local-header signature near the start of
// the program; a note placed among the first headers carries one, so whatever follows the
// stub is found as the ZIP it is.
__asm__(
    ".section .note.pellora.zipsfx,\"a\",@note\n"
    ".balign 4\n"
    ".long 8\n.long 4\n.long 0x5a504c50\n"
    ".asciz \"Pellora\"\n"
    ".byte 'P','K',3,4\n"
    ".previous\n");
constexpr ArchiveFlavour kFlavour = ArchiveFlavour::zip;
#else
constexpr ArchiveFlavour kFlavour = ArchiveFlavour::cabinet;
#endif

namespace {

std::string OwnPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, size_t(n));
}

std::string CurrentFolder() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// The script and the cabinet's place; nothing for an invalid file.
std::optional<AppendedLayout> ReadLayout(int fd, uint64_t& dataOffset) {
    auto end = ElfImageEnd(fd);
    if (!end) return std::nullopt;
    dataOffset = *end;
    uint8_t buf[4096];
    size_t len = 0, pos = 0;
    uint64_t filePos = *end;
    NextByte next = [&]() -> std::optional<uint8_t> {
        if (pos == len) {
            ssize_t got = pread(fd, buf, sizeof buf, off_t(filePos));
            if (got <= 0) return std::nullopt;
            filePos += uint64_t(got);
            len = size_t(got);
            pos = 0;
        }
        return buf[pos++];
    };
    return ReadAppendedLayout(next, kFlavour);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bool textMode = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--text") == 0) textMode = true;  // everything else is ignored

    std::string own = OwnPath();
    std::string current = CurrentFolder();
    int fd = open(own.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 2;
    uint64_t dataOffset = 0;
    auto layout = ReadLayout(fd, dataOffset);
    close(fd);
    if (!layout) return 2;  // an invalid file or script ends without a word

    OwnFile ownFile{own, dataOffset + layout->cabinetOffset};
#ifdef DORVEX_ZIP
    ownFile.unpackZip = &UnpackZip;
    ownFile.listZip = &ListZip;
#endif
    Session session(ownFile, layout->script, current, BaseFolders::FromEnvironment());
    if (!session.ScriptUsable()) return 2;

    if (!textMode && DisplayAvailable()) return RunDialogFrontEnd(session);
    return RunTextFrontEnd(session, textMode || isatty(0));
}
