/*
 * Hands stored text to the shared name codec, with code page 850 as the fallback reading.
 */
#include "NameText.h"

#include "platform/namecodec/NameCodec.h"

namespace plr::ace {

std::string ToUtf8(const std::string& stored) {
    return pellora::namecodec::ArchiveNameToUtf8(stored, pellora::namecodec::CodePage::Cp850);
}

}  // namespace plr::ace
