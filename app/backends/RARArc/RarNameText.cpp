#include "RarNameText.h"

#include <cstring>
#include <QByteArray>

#include "platform/namecodec/NameCodec.h"

namespace pellora {

QString RarNameText(const char* bytes, std::size_t maxSize) {
    if (!bytes) return {};
    const void* zero = std::memchr(bytes, 0, maxSize);
    const std::size_t size = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : maxSize;
    const std::string_view raw(bytes, size);
    if (namecodec::IsValidUtf8(raw)) return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    // The console code page's German letters become their ANSI bytes; the rest is Latin-1.
    const std::string ansi = namecodec::OemLettersToAnsi(raw);
    return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

}  // namespace pellora
