#include "MultiExtractRun.h"

#include <QFileInfo>

#include "ExtractNames.h"
#include "ExtractOperation.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// The one place the run reaches the window's extraction: no window, the target of the run.
// One archive of the run: the request of a multi-archive extraction, without the window.
void ExtractInto(ExtractOperation& x, const QString& folder, const MultiExtractRun::Options& options) {
    ExtractRequest request;
    request.MultiExtractRunning = true;
    request.MultiExtractFolder = folder;
    request.MultiExtractSameFolder = options.sameFolder;
    request.SkipSplitDetection = options.skipSplitDetection;
    x.Run(request);
}

}  // namespace

QStringList MultiExtractRun::Run(const QStringList& archives, const Options& options,
                                 const std::function<void(int)>& onArchive) {
    MultiTargetFolder = options.targetFolder;
    multiCancel_ = false;
    running_ = true;
    QStringList failed;
    auto clear = [this] {
        c_.OperationConfirmed = false;
        running_ = false;
    };
    try {
        for (int j = 0; j < archives.size() && !multiCancel_; ++j) {
            const QString& archive = archives[j];
            if (onArchive) onArchive(j);
            c_.OperationConfirmed = true;
            c_.Session().ArchivePath = archive;
            c_.Open();
            if (c_.Model().Count() == 0) {
                // Open has said why; the summary names it again.
                failed << archive + QStringLiteral("  (") +
                              (QFileInfo::exists(archive) ? QStringLiteral("not listed") : QStringLiteral("missing")) +
                              QLatin1Char(')');
                continue;
            }
            c_.OperationConfirmed = true;
            ExtractInto(x_, MultiTargetFolder, options);
            // A folder of its own that the extraction made and left empty is gone again.
            if (!options.sameFolder && !QFileInfo(FolderNamedAfterArchive(MultiTargetFolder, archive)).isDir())
                failed << archive + QStringLiteral("  (nothing extracted)");
        }
    } catch (...) {
        clear();
        throw;
    }
    clear();
    return failed;
}

bool MultiExtractRun::RequestCancel() {
    if (!running_) return false;
    c_.EscPressed();  // offers to cancel the current archive's operation
    const int answer = c_.Ui().ShowMessageBox(
        Tr("Multiextract", "13", "Cancel Multi archive extract") + QStringLiteral(" ?"), mkConfirmation, 0, mbYesNo);
    if (answer == 0) multiCancel_ = true;
    return multiCancel_;
}

}  // namespace pellora
