#include "InstallMultiExtract.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "Tmultifileextract.h"
#include "host/DialogFilters.h"
#include "operations/BenchmarkStart.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

void InstallMultiExtract(MainController& controller, ExtractOperation& extract, QWidget* window) {
    controller.operations.multiArchiveExtract = [&controller, &extract, window] {
        if (qEnvironmentVariableIsSet("PELLORA_BENCH_MULTI")) {
            // For benchmarks only: the window of the "-multiarchive" start mode, filled in from
            // the shell list as always, extracts into the folder the variable names through its
            // own Extract button's command; the program ends with the run.
            Tmultifileextract dialog(controller, extract, window);
            dialog.dirtoextract->setText(QString::fromLocal8Bit(qgetenv("PELLORA_BENCH_MULTI")));
            const int archives = dialog.filestoextract->count();
            dialog.multiextractClick();
            std::fprintf(stdout, "archives: %d\nfailed: %d\n", archives, int(dialog.Failed().size()));
            EndBenchmarkRun(archives > 0 && dialog.Failed().isEmpty() ? 0 : 1);
        }
        if (WidgetUserInterface::NonInteractive()) {
            std::fprintf(stderr, "pellora: dialog: Multi archive extract\n");
            return;  // nobody could fill the window in
        }
        Tmultifileextract dialog(controller, extract, window);
        dialog.askArchives = [&dialog](const QString& folder, const QString& filter) {
            return QFileDialog::getOpenFileNames(&dialog, dialog.multiadd->text(), folder, DialogFilters(filter));
        };
        dialog.askFolder = [&dialog](const QString& folder) {
            return QFileDialog::getExistingDirectory(&dialog, Tr("Multiextract", "10", "Select directory"), folder);
        };
        dialog.exec();
    };
}

}  // namespace pellora
