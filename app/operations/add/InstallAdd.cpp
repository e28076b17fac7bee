#include "InstallAdd.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <cstdio>

#include "AddConfirm.h"
#include "AddKinds.h"
#include "AddOperation.h"
#include "Taddfiles.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"

namespace pellora {

namespace {

bool StaysOnTop(const QWidget* window) { return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// With "Always on top" the main window would cover the New archive dialog: it is minimised
// while the dialog is up and comes back as it was afterwards.
class MinimisedWhileAsking {
public:
    explicit MinimisedWhileAsking(QWidget* window) : window_(window) {
        if (!StaysOnTop(window) || window->isMinimized() || !window->isVisible()) return;
        state_ = window->windowState();
        active_ = true;
        window->showMinimized();
    }
    ~MinimisedWhileAsking() {
        if (!active_ || !window_ || !window_->isMinimized()) return;
        Qt::WindowStates state = state_;
        state.setFlag(Qt::WindowMinimized, false);
        window_->setWindowState(state);
        window_->show();
    }
    MinimisedWhileAsking(const MinimisedWhileAsking&) = delete;
    MinimisedWhileAsking& operator=(const MinimisedWhileAsking&) = delete;
    bool Active() const { return active_; }

private:
    QPointer<QWidget> window_;
    Qt::WindowStates state_;
    bool active_ = false;
};

class WidgetAddUi : public AddUi {
public:
    WidgetAddUi(MainController& controller, QWidget* window) : controller_(controller), window_(window) {}

    QString AskNewArchive(const QString& folder, const QString& proposedName, int& filter) override {
        const QStringList filters = NewArchiveFilters();
        if (WidgetUserInterface::NonInteractive()) {
            // Nobody can answer the dialog: it is confirmed with the name it proposes.
            std::fprintf(stderr, "pellora: dialog: New archive\n");
            if (proposedName.isEmpty()) return {};
            return QFileInfo(proposedName).isAbsolute() ? proposedName : folder + QLatin1Char('/') + proposedName;
        }
        const MinimisedWhileAsking aside(window_);
        // A dialog that belongs to a minimised window may be hidden with it: it stands alone then.
        QFileDialog dialog(aside.Active() ? nullptr : window_, QStringLiteral("New archive"), folder);
        dialog.setObjectName(QStringLiteral("newarchivedialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(filter - 1));
        if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        const int chosen = int(filters.indexOf(dialog.selectedNameFilter()));
        if (chosen >= 0) filter = chosen + 1;
        return dialog.selectedFiles().front();
    }

    bool ShowAddWindow(const AddWindowSetup& setup, AddOptions& options, AddPlan& plan) override {
        Taddfiles window(setup, controller_.Ui(), window_);
        // Above a main window that stays on top, the add window must stay on top too.
        if (StaysOnTop(window_)) window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (WidgetUserInterface::NonInteractive()) {
            std::fprintf(stderr, "pellora: dialog: Add files\n");
            window.AddClick();
        } else if (window.exec() != QDialog::Accepted) {
            return false;
        }
        if (window.result() != QDialog::Accepted) return false;
        options = window.ConfirmedOptions();
        plan = window.Plan();
        return true;
    }

    // The window's one progress bar follows the controller.
    void SetProgressMax(int max) override { controller_.SetProgressMaximum(max); }
    void SetProgressPosition(int position) override { controller_.SetProgress(position); }
    void SetProgressVisible(bool visible) override { controller_.SetProgressShown(visible); }

private:
    MainController& controller_;
    QWidget* window_;
};

}  // namespace

std::unique_ptr<AddUi> MakeWidgetAddUi(MainController& controller, QWidget* window) {
    return std::make_unique<WidgetAddUi>(controller, window);
}

AddOperation& InstallAdd(MainController& controller, QWidget* window) {
    AddUi& ui = KeptByController(controller, MakeWidgetAddUi(controller, window));
    AddOperation* op = &KeptByController(controller, std::make_unique<AddOperation>(controller, ui));
    controller.operations.newArchive = [op] { op->newarchiveClick(); };
    controller.operations.add = [op] { op->tooladdClick(); };
    return *op;
}

}  // namespace pellora
