/*
 * Converts raw header bytes to a QString through the name codec, giving it code page 1252.
 */
#include "formats/gzip/NameText.h"

#include "platform/namecodec/NameCodec.h"

namespace pellora {

QString DecodeStoredText(const QByteArray& bytes) {
    return QString::fromStdString(namecodec::ArchiveNameToUtf8(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), namecodec::CodePage::Cp1252));
}

}  // namespace pellora
