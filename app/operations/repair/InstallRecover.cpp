#include "InstallRecover.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

#include "RecoverArchive.h"
#include "host/DialogFilters.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

RecoverArchive& InstallRecover(MainController& controller, QWidget* window) {
    RecoverArchive* op = &KeptByController(controller, std::make_unique<RecoverArchive>(controller));
    const bool headless = WidgetUserInterface::NonInteractive();
    op->askDamagedArchive = [window, headless](const QString& folder, const QString& filter) {
        if (headless) return QString();  // nobody can choose a file
        QFileDialog dialog(window, Tr("Mainform", "56", "Recover archive"), folder, DialogFilters(filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    op->busyCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    controller.operations.recover = [op] { op->menuRecoverClick(); };
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_REPAIR")) {
        // For benchmarks only: the archive named on the command line is the one chosen, and the
        // program ends as soon as the repaired copy is written, so that a timer outside measures
        // start-up and the repair as a whole program and nothing after them.
        const QString named = QFileInfo(QCoreApplication::arguments().value(1)).absoluteFilePath();
        op->askDamagedArchive = [named](const QString&, const QString&) { return named; };
        op->openRepaired = false;
        controller.operations.recover = [op] {
            qint64 entries = -1;
            try {
                op->menuRecoverClick();
                entries = op->LastRepairedEntries();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "pellora: %s\n", e.what());
            }
            std::fprintf(stdout, "entries repaired: %lld\n", static_cast<long long>(entries));
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(entries >= 0 ? 0 : 1);
        };
    }
    return *op;
}

}  // namespace pellora
