#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pellora {

// The banner the update list's first line is compared with (two trailing blanks included).
QString OwnBanner();

// Limits on what the update server sends: the list, one of its lines, a digest file.
inline constexpr qint64 kMaxUpdateListSize = 1024 * 1024;
inline constexpr int kMaxUpdateListLine = 4096;
inline constexpr qint64 kMaxDigestFileSize = 4096;

// "online-update.txt": a banner line, file names up to a line "@", then what is new.
struct UpdateList {
    bool newVersion = false;  // the banner differs from ours
    QStringList files;        // downloadable names, relative to the server's "files/"
    QString news;             // the lines after "@", unchanged
};

// Reads the list. Empty, too large, or with an over-long line: no list, and `why` says which.
// Names that are not a plain file name (a folder part, "..", control characters) are left
// out, so nothing the server says can lead a download outside the download folder.
std::optional<UpdateList> ParseUpdateList(const QByteArray& data, const QString& ownBanner, QString* why = nullptr);

// The published digest of a download ("files/<name>.sha256"): 64 hex digits, optionally
// followed by blanks and a name as sha256sum writes it. The 32 raw bytes, or none.
std::optional<QByteArray> ParseDigest(const QByteArray& text);

// A name that is one plain file name and nothing else.
bool IsPlainFileName(const QString& name);

}  // namespace pellora
