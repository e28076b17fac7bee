#include "InstallMultiExtract.h"

#include <QFileDialog>
#include <QPushButton>
#include <cstdio>

#include "Tmultifileextract.h"
#include "host/DialogFilters.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

void InstallMultiExtract(MainController& controller, ExtractOperation& extract, QWidget* window) {
    controller.operations.multiArchiveExtract = [&controller, &extract, window] {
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
