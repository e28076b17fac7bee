// What an update server sends: the update list and a published digest. Whatever comes, the
// reader ends, and every name it lists is one plain file name.
#include <QByteArray>

#include <cstdlib>

#include "FuzzInput.h"
#include "settings/UpdateList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto list = pellora::ParseUpdateList(raw, pellora::OwnBanner());
    if (list) {
        for (const QString& name : list->files)
            if (!pellora::IsPlainFileName(name)) std::abort();
        if (!list->newVersion && (!list->files.isEmpty() || !list->news.isEmpty())) std::abort();
    }
    const auto digest = pellora::ParseDigest(raw);
    if (digest && digest->size() != 32) std::abort();
    return 0;
}
