#pragma once
#include <functional>

#include "host/ListerHost.h"
#include "ZipMaster.h"

namespace pellora {

// What the ZIP directory update needs from the entry list beyond ListerHost: rebuilding the
// list after an operation must first empty it, and a tag-1 rebuild runs as one batch.
// Each hook is optional.
struct ZipListHooks {
    std::function<void()> ClearList;
    std::function<void()> BeginBatch;  // begin update, list callbacks detached
    std::function<void()> EndBatch;    // callbacks re-attached, update ended
};

// OnDirUpdate handler: fills the entry list, the information lines and the totals from the
// component's directory.
void ZipMasterDirUpdate(ListerHost& host, TZipMaster& zip, const ZipListHooks& hooks = {});
// The same; with `showProgress` the host's progress bar follows the rows added.
void ZipMasterDirUpdate(ListerHost& host, TZipMaster& zip, const ZipListHooks& hooks, bool showProgress);

// The ZIP lister: reads Session().ArchivePath through `zip`, whose OnDirUpdate it binds to
// ZipMasterDirUpdate for this host.
void ListZip(ListerHost& host, TZipMaster& zip, const ZipListHooks& hooks = {});

}  // namespace pellora
