#pragma once
// One multi-archive run: each archive of the list is opened by the main window's Open and,
// when it lists at least one entry, extracted by its Extract without the extract window.
#include <QString>
#include <QStringList>
#include <functional>

namespace pellora {

class ExtractOperation;
class MainController;

class MultiExtractRun {
public:
    MultiExtractRun(MainController& controller, ExtractOperation& extract) : c_(controller), x_(extract) {}

    struct Options {
        QString targetFolder;     // with its trailing "/"
        bool sameFolder = false;  // "All to the same directory"
        bool skipSplitDetection = false;
    };
    // Runs the list in order until the end or a confirmed cancel. `onArchive` hears of each
    // archive (its index) before it is opened. Returns the archives that could not be
    // extracted, with the reason.
    QStringList Run(const QStringList& archives, const Options& options, const std::function<void(int)>& onArchive);

    bool Running() const { return running_; }
    // Cancel pressed while the run is going: the current operation is offered its own cancel
    // (the Esc key of the entry list), then the run itself; true when the run will stop after
    // the current archive.
    bool RequestCancel();
    bool CancelRequested() const { return multiCancel_; }

    QString MultiTargetFolder;  // the last run's target, kept afterwards

private:
    MainController& c_;
    ExtractOperation& x_;
    bool running_ = false;
    bool multiCancel_ = false;
};

}  // namespace pellora
