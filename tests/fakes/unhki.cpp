// Fake unhki: "l <archive>" prints an HKI listing.
#include "FakeListing.h"

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    if (argc != 3 || std::string(argv[1]) != "l") return fake::BadCommandLine();
    fake::Listing l;
    // Passing nullptr skips the password check, so a password line in the script has no effect.
    if (const int end = fake::PrepareListing(argv[2], nullptr, l); end >= 0) return end;
    std::printf("UNHKI fake listing\n");
    std::printf("Name|Size|Packed|Folder\n");
    for (const fake::Entry& e : l.entries)
        std::printf("%s|%s|%s|%s\n", e.name.c_str(), e.size.c_str(), e.attr.c_str(), e.extra.c_str());
    std::printf("----\n");
    std::printf("%zu file(s)\n", l.entries.size());
    return 0;
}
