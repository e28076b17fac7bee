#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace pellora {

// A checksum list file that cannot be read.
class EChecksumListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TChecksumEntry {
    QString Name;      // file name as listed
    QString Expected;  // expected checksum text, upper case
};

// What a list file gives: every line (for the last-output log), the information lines for the
// archive information box, and the entries in file order.
struct TChecksumList {
    QStringList Lines;
    QStringList InfoLines;
    QList<TChecksumEntry> Entries;
};

}  // namespace pellora
