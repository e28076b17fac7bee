/*
 * Maps archive extensions to desktop MIME types through one static table. It answers lookups by
 * extension, lists the distinct types for the desktop entry and writes a shared-mime-info package
 * for the types the table marks as its own. Every query walks the table in order, so the first
 * matching row wins.
 */
#include "settings/ArchiveMimeTypes.h"

namespace pellora {

const std::vector<ArchiveMimeType>& ArchiveMimeTypes() {
    // The table is built once, on the first call; only rows with own set carry a comment, which
    // MimePackageXml reads.
    static const std::vector<ArchiveMimeType> table = {
        {".j", "application/x-pellora-j", true, "JAR archive (ARJ Software)"},
        {".ace", "application/x-ace", false, nullptr},
        {".zip", "application/zip", false, nullptr},
        {".cab", "application/vnd.ms-cab-compressed", false, nullptr},
        {".rar", "application/vnd.rar", false, nullptr},
        {".lzh", "application/x-lha", false, nullptr},
        {".arj", "application/x-arj", false, nullptr},
        {".jar", "application/x-java-archive", false, nullptr},
        {".war", "application/x-pellora-war", true, "Java web archive"},
        {".gz", "application/gzip", false, nullptr},
        {".tgz", "application/x-compressed-tar", false, nullptr},
        {".bz2", "application/x-bzip", false, nullptr},
        {".tbz2", "application/x-bzip-compressed-tar", false, nullptr},
        {".tbz", "application/x-bzip-compressed-tar", false, nullptr},
        {".sfv", "application/x-pellora-sfv", true, "SFV checksum list"},
        {".tar", "application/x-tar", false, nullptr},
        {".rkv", "application/x-pellora-rkv", true, "Rkive archive"},
        {".uue", "text/x-uuencode", false, nullptr},
        {".md5", "application/x-pellora-md5", true, "MD5 checksum list"},
        {".hki", "application/x-pellora-hki", true, "HKI archive"},
        {".7z", "application/x-7z-compressed", false, nullptr},
    };
    return table;
}

const ArchiveMimeType* ArchiveMimeTypeOf(const QString& extension) {
    for (const ArchiveMimeType& row : ArchiveMimeTypes())
        if (extension.compare(QLatin1String(row.extension), Qt::CaseInsensitive) == 0) return &row;
    return nullptr;
}

QString MimeTypeOfExtension(const QString& extension) {
    const ArchiveMimeType* row = ArchiveMimeTypeOf(extension);
    return row ? QString::fromLatin1(row->mimeType) : QString();
}

QStringList PelloraMimeTypes() {
    QStringList types;
    for (const ArchiveMimeType& row : ArchiveMimeTypes())
        if (!types.contains(QLatin1String(row.mimeType))) types << QString::fromLatin1(row.mimeType);
    return types;
}

QByteArray MimePackageXml(const QStringList& ownExtensions) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const QString& extension : ownExtensions) {
        const ArchiveMimeType* row = ArchiveMimeTypeOf(extension);
        // Unknown extensions and rows the desktop database already defines are skipped, so comment
        // is only read where it is set. Example: {".war", ".zip"} writes one block, for
        // application/x-pellora-war with glob "*.war"; an empty list gives just the mime-info
        // element.
        if (!row || !row->own) continue;
        xml += "  <mime-type type=\"" + QByteArray(row->mimeType) + "\">\n";
        xml += "    <comment>" + QByteArray(row->comment) + "</comment>\n";
        xml += "    <glob pattern=\"*" + QByteArray(row->extension) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

}  // namespace pellora
