#pragma once
// What the properties window shows: read from the archive session, the status bar and the
// archive file itself. Nothing here changes anything.
#include <QString>
#include <array>
#include <cstdint>

namespace pellora {

class MainController;

struct ArchiveProperties {
    QString name;        // "Filename : <path>"
    QString size;        // status panel 3
    QString orgsize;     // "Archive size : <bytes>"
    QString files;       // status panel 2
    QString ratio;       // status panel 4
    QString chapter;     // `ChapterText`
    int ratioValue = 0;  // the percentage bar
    // Protected, Locked, Auto - Locked, Encryption, Hide contents, Recovery records,
    // Security envelope, in the window's order.
    std::array<bool, 7> flags{};
};

ArchiveProperties ReadArchiveProperties(MainController& controller);

// The bar's value from the ratio text: the digits after the first ":" (all of them when there
// is none) as one number, cut digit by digit from the end while above 120; 0 when none.
int RatioBarValue(const QString& ratioText);

// The length of the archive file; 0 when it cannot be opened for reading.
std::int64_t ArchiveFileLength(const QString& path);

}  // namespace pellora
