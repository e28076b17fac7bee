// Fake rkive: "-v -y [-P<password>] <archive>" prints an Rkive listing.
#include "FakeListing.h"

namespace {

// The columns are 35, 16, a 4-space gap, then 9, 10 and 5 right-aligned: 79 characters, the width
// of the rule below. Pad never cuts text, so a longer number widens its row.
std::string Row(const std::string& path, const std::string& date, const std::string& size, const std::string& packed,
                const std::string& ratio) {
    // The path column is 35 wide; longer paths are cut.
    return fake::Pad(path.substr(0, 35), 35, false) + fake::Pad(date.substr(0, 16), 16, false) + "    " +
           fake::Pad(size, 9, true) + fake::Pad(packed, 10, true) + fake::Pad(ratio, 5, true);
}

}  // namespace

int main(int argc, char** argv) {
    fake::RecordArguments(argc, argv);
    std::vector<std::string> a(argv + 1, argv + argc);
    std::string password;
    // Takes a password only from the third of exactly four arguments; "-Pabc" gives "abc".
    if (a.size() == 4 && a[2].rfind("-P", 0) == 0) {
        password = a[2].substr(2);
        a.erase(a.begin() + 2);
    }
    if (a.size() != 3 || a[0] != "-v" || a[1] != "-y") return fake::BadCommandLine();
    fake::Listing l;
    if (const int end = fake::PrepareListing(a[2], &password, l); end >= 0) return end;
    std::printf("Rkive fake listing\n\n");
    std::printf("%s\n", Row("Name", "Date/Time", "Size", "Packed", "Ratio").c_str());
    const std::string rule(79, '-');
    std::printf("%s\n", rule.c_str());
    // The entry's attr field fills the Packed column and its extra field fills the Ratio column.
    for (const fake::Entry& e : l.entries) std::printf("%s\n", Row(e.name, e.date, e.size, e.attr, e.extra).c_str());
    std::printf("%s\n", rule.c_str());
    // The total row leaves the date and packed columns blank.
    std::printf("%s\n", Row("Total", "", l.totalSize, "", l.totalRatio).c_str());
    return 0;
}
