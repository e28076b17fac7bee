#include "InstallTest.h"

#include <QFileDialog>
#include <QObject>
#include <memory>

#include "TestOperation.h"
#include "operations/KeptByController.h"
#include "operations/BenchmarkStart.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

TestOperation& InstallTest(MainController& controller, QWidget* window) {
    TestOperation* op = &KeptByController(controller, std::make_unique<TestOperation>(controller, controller.Back()));
    const bool headless = WidgetUserInterface::NonInteractive();
    // `sfvdir`: the folder that holds the listed files.
    op->askFolder = [window, headless](const QString& start) {
        if (headless) return QString();  // nobody can choose a folder
        QFileDialog dialog(window, Tr("Mainmessages", "74", "SFV-Test"), start);
        dialog.setObjectName(QStringLiteral("sfvdir"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Select the directory containing the files"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    controller.operations.test = [op] { op->menutestClick(); };
    if (qEnvironmentVariableIsSet("PELLORA_BENCH_TEST")) {
        // For benchmarks only: the archive named on the command line is tested by the window's
        // own command, and the program ends when the test has given its verdict (a headless
        // run writes the verdict's box to standard error).
        controller.operations.test = [&controller, op] {
            op->menutestClick();
            std::fprintf(stdout, "tested: %d rows\n", controller.Model().Count());
            EndBenchmarkRun(0);
        };
    }
    // Esc: the checksum-list loop and the own decoders stop; the extraction's flag too.
    auto chain = [op](std::function<void()> previous) {
        return [op, previous] {
            op->Stop();
            if (previous) previous();
        };
    };
    controller.cancels.sfvStop = chain(controller.cancels.sfvStop);
    controller.cancels.operationCancel = chain(controller.cancels.operationCancel);
    controller.cancels.cabCancel = chain(controller.cancels.cabCancel);
    return *op;
}

}  // namespace pellora
