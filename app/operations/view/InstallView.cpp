#include "InstallView.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "operations/BenchmarkStart.h"
#include "TViewing.h"
#include "ViewOperation.h"
#include "ViewerLauncher.h"
#include "session/EntryListView.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"

namespace pellora {

namespace {

// For benchmarks only: the file reaches no viewer; the program says which file it would have
// been and ends, the moment a viewer would have started.
class BenchmarkViewerLauncher : public ViewerLauncher {
public:
    void OpenAssociated(const QString& file, const QString&, std::function<void()>) override { Handed(file); }
    bool Start(const QString&, const QStringList& arguments, const QString&) override {
        Handed(arguments.value(arguments.size() - 1));
        return true;
    }
    QStringList TextEditor() const override { return {QStringLiteral("editor")}; }

private:
    [[noreturn]] static void Handed(const QString& file) {
        std::fprintf(stdout, "viewed: %s\n", qPrintable(file));
        EndBenchmarkRun(0);
    }
};

}  // namespace

ViewOperation& InstallView(MainController& controller, ExtractOperation& extract, EntryListView* list,
                           QWidget* window) {
    const bool benchmark = qEnvironmentVariableIsSet("PELLORA_BENCH_VIEW");
    std::unique_ptr<ViewerLauncher> made;
    if (benchmark)
        made = std::make_unique<BenchmarkViewerLauncher>();
    else
        made = std::make_unique<DesktopViewerLauncher>(&controller);
    ViewerLauncher& launcher = KeptByController(controller, std::move(made));
    ViewOperation* op = &KeptByController(controller, std::make_unique<ViewOperation>(controller, extract, launcher));
    op->focusedRow = [list] { return list && list->currentIndex().isValid() ? list->currentIndex().row() : -1; };
    op->shiftHeld = [list] { return list && list->lastPressWithShift; };
    op->askViewer = [window]() -> std::optional<ViewerChoice> {
        if (WidgetUserInterface::NonInteractive()) {
            std::fprintf(stderr, "pellora: dialog: Select program\n");
            return std::nullopt;  // nobody can choose
        }
        TViewing viewing(QStringLiteral("Open archive"), window);
        return viewing.Ask();
    };
    controller.operations.view = [op] { op->viewClick(); };
    if (benchmark && list) {
        // For benchmarks only: the entry the variable names (its stored folder and name) is
        // selected in the list and viewed by the window's own command; the program ends when
        // the file would reach the viewer, or when the view ended without handing one over.
        controller.operations.view = [&controller, op, list] {
            if (SelectBenchmarkEntries(controller, *list, BenchmarkEntryPaths("PELLORA_BENCH_VIEW")) == 1)
                op->viewClick();
            std::fprintf(stdout, "viewed: nothing\n");
            EndBenchmarkRun(1);
        };
    }
    if (list)
        QObject::connect(list, &QAbstractItemView::doubleClicked, &controller,
                         [&controller, op](const QModelIndex& index) {
                             if (index.isValid()) controller.RunCommand([op] { op->viewClick(); });
                         });
    return *op;
}

}  // namespace pellora
