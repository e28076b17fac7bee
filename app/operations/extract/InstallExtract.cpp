/*
 * Puts the extraction on real widgets and hooks it into the main controller. `WidgetExtractUi`
 * forwards the target question to the `Tselextractfolder` dialog and the password question to the
 * controller's password window. It also drives the controller's single progress bar.
 * `InstallExtract` hands the UI and then the operation to `KeptByController`; the UI has to exist
 * first because the operation is built holding a reference to it. The controller's extract action
 * and its cancel hooks are then wired to that operation.
 */
#include "InstallExtract.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>
#include <cstdio>

#include "ExtractOperation.h"
#include "RarLister.h"
#include "Tselextractfolder.h"
#include "ZipLister.h"
#include "ZuvListers.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "settings/SettingsStore.h"

namespace pellora {

namespace {

class WidgetExtractUi : public ExtractUi {
public:
    WidgetExtractUi(MainController& controller, SettingsStore& store, QWidget* window)
        : controller_(controller), store_(store), window_(window) {}
    bool AskTarget(const ExtractWindowSetup& setup, ExtractChoice& choice) override {
        // With no one to answer, the window is only reported on stderr, and false makes the caller
        // treat the run as cancelled.
        if (WidgetUserInterface::NonInteractive()) {
            std::fprintf(stderr, "pellora: dialog: Select extract directory\n");
            return false;  // nobody can answer the window: nothing is extracted
        }
        Tselextractfolder dialog(setup, store_.User(), window_);
        if (dialog.exec() != QDialog::Accepted) return false;
        choice = dialog.Choice();
        return true;
    }
    bool AskPassword(QString& password) override {
        // The password is copied only when the window gave one; on cancel the caller's string is
        // left as it was.
        const bool given = controller_.AskPassword();  // the main window's password window
        if (given) password = controller_.SessionPassword;
        return given;
    }
    // The window's one progress bar follows the controller.
    void SetProgressMax(int max) override { controller_.SetProgressMaximum(max); }
    void SetProgressPosition(int position) override { controller_.SetProgress(position); }
    void SetProgressVisible(bool visible) override { controller_.SetProgressShown(visible); }
    void ShowLastOutputWindow() override {
        // The hook may be unset, so it is called only when present.
        if (controller_.showLastOutputWindow) controller_.showLastOutputWindow();
    }
    void OpenFolder(const QString& folder) override { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

private:
    MainController& controller_;
    SettingsStore& store_;
    QWidget* window_;
};

}  // namespace

std::unique_ptr<ExtractUi> MakeWidgetExtractUi(MainController& controller, SettingsStore& store, QWidget* window) {
    return std::make_unique<WidgetExtractUi>(controller, store, window);
}

ExtractOperation& InstallExtract(MainController& controller, SettingsStore& store, QWidget* window) {
    // The references come from objects the controller keeps, so the `op` pointer captured by the
    // lambdas below stays usable after this function returns.
    ExtractUi& ui = KeptByController(controller, MakeWidgetExtractUi(controller, store, window));
    ExtractOperation* op =
        &KeptByController(controller, std::make_unique<ExtractOperation>(controller, store, ui, controller.Back()));
    controller.operations.extract = [op] { op->extractClick(); };
    // A `cabCancel` hook that is already set is kept, while `operationCancel` is always replaced.
    // Both only raise `CancelRequested`, which the running extraction checks.
    if (!controller.cancels.cabCancel) controller.cancels.cabCancel = [op] { op->CancelRequested = true; };
    controller.cancels.operationCancel = [op] { op->CancelRequested = true; };
    return *op;
}

}  // namespace pellora
