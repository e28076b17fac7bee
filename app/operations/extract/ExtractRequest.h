#pragma once
// What one extraction is asked to do, apart from what the window or the start mode chooses:
// its purpose and, for multi-archive runs, where each archive goes.
#include <QList>
#include <QString>
#include <optional>

#include "ExtractTypes.h"

namespace pellora {

struct ExtractRequest {
    // Normal extraction shows the extract window (unless unattended); view, install and
    // drag-out go into their folder of the private temp folder without it.
    TExtractPurpose Purpose = epNormal;
    // Multi-archive extraction: no window, each archive into `MultiExtractFolder` or a folder
    // named after the archive below it.
    bool MultiExtractRunning = false;
    QString MultiExtractFolder;
    bool MultiExtractSameFolder = false;
    // The caller has dealt with manual split parts already.
    bool SkipSplitDetection = false;
    // The rows asked for (view: the focused entry; drag-out: the dragged rows) instead of the
    // list's selection at the time of the run.
    std::optional<QList<int>> Rows;
};

}  // namespace pellora
