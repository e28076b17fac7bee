// Fake jar32: "l -jb1- [-g<password>] <archive> [-he]" prints a JAR listing.
#include "FakeListing.h"

namespace {

// When the flags hold any of these words (a case-sensitive substring match), main prints them on
// their own line under "Archive created". Other flags, such as SECURED alone, are appended to that
// line.
bool HasStopFlag(const std::string& flags) {
    for (const char* w : {"LOCKED", "RECOVERY RECORDS", "AUTO-LOCK", "PROTECTED", "ENCRYPTED", "HIDDEN"})
        if (flags.find(w) != std::string::npos) return true;
    return false;
}

// The root folder "\" shows as "Root" and any other folder gets a leading space. Folder "docs"
// with 3 files gives " docs files:    3".
std::string FolderHeader(const std::string& folder, int files) {
    char count[16];
    std::snprintf(count, sizeof count, " files:%5d", files);
    return (folder == "\\" ? std::string("Root") : " " + folder) + count;
}

}  // namespace

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    std::vector<std::string> a(argv + 1, argv + argc);
    bool skipEnvelope = false;
    // -he is recognised only as the last argument and is removed before the argument count is
    // checked.
    if (!a.empty() && a.back() == "-he") {
        skipEnvelope = true;
        a.pop_back();
    }
    std::string password;
    // A password is taken only from the third of exactly four arguments. "l -jb1- -gabc a.j" gives
    // "abc" and leaves three arguments. An -g anywhere else fails the shape check.
    if (a.size() == 4 && a[2].rfind("-g", 0) == 0) {
        password = a[2].substr(2);
        a.erase(a.begin() + 2);
    }
    if (a.size() != 3 || a[0] != "l" || a[1] != "-jb1-") return fake::BadCommandLine();
    fake::Listing l;
    // PrepareListing returns -1 to go on. With no -g the password is empty, so it matches only a
    // script that has no password line.
    if (const int end = fake::PrepareListing(a[2], &password, l); end >= 0) return end;

    std::printf("JAR32 fake listing\n");
    if (HasStopFlag(l.flags)) {
        std::printf("Archive created %s\n", l.created.c_str());
        std::printf("%s\n", l.flags.c_str());
    } else {
        std::printf("Archive created %s%s%s\n", l.created.c_str(), l.flags.empty() ? "" : " ", l.flags.c_str());
    }
    for (const auto& c : l.comment) std::printf("%s\n", c.c_str());
    // More chapters print as a range, for example 3 gives "1-3".
    if (l.chapters == 1)
        std::printf("Chapters in archive: 1\n");
    else
        std::printf("Chapters in archive: 1-%d\n", l.chapters);
    std::printf("Analyzing archive ...\n");
    std::printf("Listing\n");

    // Files per folder, for the folder headers.
    auto filesIn = [&](std::size_t from) {
        int n = 0;
        for (std::size_t j = from; j < l.entries.size() && l.entries[j].folder == l.entries[from].folder; ++j) ++n;
        return n;
    };
    // A header is printed even for an empty listing, as "Root files:    0".
    std::printf(
        "%s\n",
        FolderHeader(l.entries.empty() ? "\\" : l.entries[0].folder, l.entries.empty() ? 0 : filesIn(0)).c_str());
    std::printf("      Size Attr.  Date and time         Name\n");
    std::printf("---------- ------ --------------------  ----------------\n");
    for (std::size_t i = 0; i < l.entries.size(); ++i) {
        const fake::Entry& e = l.entries[i];
        // A new header starts whenever the folder differs from the row before, so one folder that
        // appears twice gets two headers.
        if (i > 0 && e.folder != l.entries[i - 1].folder)
            std::printf("\n%s\n", FolderHeader(e.folder, filesIn(i)).c_str());
        std::string row = fake::Pad(e.size, 10, true) + " " + fake::Pad(e.attr, 6, false) + " " +
                          fake::Pad(e.date, 20, false) + "  " + e.name;
        if (!e.extra.empty()) row += " <" + e.extra + ">";
        std::printf("%s\n", row.c_str());
    }
    std::printf("---------- ------ --------------------  ----------------\n");
    std::printf("Total files: %zu\n", l.entries.size());
    std::printf("%s%s\n", fake::Pad("Total size (bytes):", 28, false).c_str(), l.totalSize.c_str());
    std::printf("Compression ratio = %s\n", l.totalRatio.c_str());
    // The envelope is shown only when the script sets one and -he was not given.
    if (!l.envelope.empty() && !skipEnvelope) {
        std::printf("Security envelope\n");
        std::printf("  (%s)\n", l.envelope.c_str());
    }
    return 0;
}
