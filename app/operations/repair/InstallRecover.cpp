#include "InstallRecover.h"

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <memory>

#include "RecoverArchive.h"
#include "host/DialogFilters.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

RecoverArchive& InstallRecover(MainController& controller, QWidget* window) {
    struct Installed : QObject {
        std::unique_ptr<RecoverArchive> op;
    };
    auto* installed = new Installed;
    installed->setParent(&controller);  // lives and dies with the controller
    installed->op = std::make_unique<RecoverArchive>(controller);
    RecoverArchive* op = installed->op.get();
    const bool headless = qgetenv("PELLORA_NONINTERACTIVE") == "1";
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
    return *op;
}

}  // namespace pellora
