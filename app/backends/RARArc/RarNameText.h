#pragma once
#include <cstddef>
#include <QString>

namespace pellora {

// Text of a name or comment as the RAR library wrote it: UTF-8 when the bytes are valid
// UTF-8 (what the library writes on Linux); otherwise the stored bytes of a DOS archive,
// where the console code page's German letters 0x81 0x84 0x8E 0x94 0x99 0x9A 0xE1 become
// ü ä Ä ö Ö Ü ß and every other byte stands for itself. Reads up to the first zero byte.
QString RarNameText(const char* bytes, std::size_t maxSize);

}  // namespace pellora
