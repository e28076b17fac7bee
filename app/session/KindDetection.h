#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include "kinds/ArchiveKind.h"

namespace pellora {

// Upper-cased text from the last "." of the file name, "" when there is none.
QString UpperExtension(const QString& path);

// Kind set by the extension table; `current` when the extension is not in the table.
TArchiveKind KindFromExtension(const QString& upperExtension, TArchiveKind current);

// Result of scanning the start of a self-extracting program.
struct SfxScanResult {
    TArchiveKind kind = akNone;
    QStringList contentsLines;  // "Ace SFX archive", ...
};

// Scans up to 128 KiB from the start of `path` for the embedded archive's signature.
SfxScanResult ScanSelfExtractor(const QString& path);
SfxScanResult ScanSelfExtractorBytes(const QByteArray& buffer);

// The name and content rules used with the "All files" filter. `extension` may be rewritten
// and `kind` set; `askUnknown` shows the unknown-extension window and returns the chosen
// list position (0..14) or -1 for Cancel.
void ApplyNameAndContentRules(QString& extension, TArchiveKind& kind, const QString& archivePath,
                              const std::function<int()>& askUnknown);

// The kind chosen at a list position of the unknown-extension window (MD5 cannot be chosen).
TArchiveKind KindFromUnknownListPosition(int position);

}  // namespace pellora
