#include "RarNameText.h"

#include <cstring>
#include <QByteArray>
#include <QStringDecoder>

namespace pellora {

namespace {

struct OemLetter {
    unsigned char oem;
    unsigned char ansi;
};

// The console code page's German letters and their ANSI bytes.
constexpr OemLetter kOemLetters[] = {
    {0x81, 0xFC}, {0x84, 0xE4}, {0x8E, 0xC4}, {0x94, 0xF6}, {0x99, 0xD6}, {0x9A, 0xDC}, {0xE1, 0xDF},
};

}  // namespace

QString RarNameText(const char* bytes, std::size_t maxSize) {
    if (!bytes) return {};
    const void* zero = std::memchr(bytes, 0, maxSize);
    const std::size_t size = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : maxSize;
    QByteArray raw(bytes, static_cast<qsizetype>(size));

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError()) return text;

    for (char& c : raw) {
        for (const OemLetter& letter : kOemLetters) {
            if (static_cast<unsigned char>(c) == letter.oem) {
                c = static_cast<char>(letter.ansi);
                break;
            }
        }
    }
    return QString::fromLatin1(raw);
}

}  // namespace pellora
