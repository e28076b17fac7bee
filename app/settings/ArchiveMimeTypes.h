#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace pellora {

// The desktop's name (MIME type) of each extension Pellora can be associated with. Extensions
// the shared MIME database of the desktop does not know get a type of Pellora's own, defined by
// Pellora's MIME package.
struct ArchiveMimeType {
    const char* extension;  // ".zip"
    const char* mimeType;   // "application/zip"
    bool own;               // defined by Pellora's MIME package
    const char* comment;    // the type's description, for own types
};

const std::vector<ArchiveMimeType>& ArchiveMimeTypes();

// The type of an extension (".zip", any case); empty when Pellora has none for it.
QString MimeTypeOfExtension(const QString& extension);
const ArchiveMimeType* ArchiveMimeTypeOf(const QString& extension);

// Every type Pellora opens, in table order without repeats (the desktop entry's list).
QStringList PelloraMimeTypes();

// The MIME package that defines the given own types (shared-mime-info XML).
QByteArray MimePackageXml(const QStringList& ownExtensions);

}  // namespace pellora
