#include "formats/checksums/ChecksumListText.h"

#include "formats/gzip/NameText.h"

namespace pellora {

QString ChecksumListLine(QByteArray raw, bool firstLine)
{
    if (firstLine && raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    qsizetype end = raw.size();
    while (end > 0) {
        const char c = raw[end - 1];
        if (c != '\n' && c != '\r' && c != '\0' && c != ' ' && c != '\t')
            break;
        --end;
    }
    raw.truncate(end);
    return DecodeStoredText(raw);
}

}  // namespace pellora
