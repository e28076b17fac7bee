#include "InstallMultiExtract.h"

#include <QFileDialog>
#include <QPushButton>
#include <cstdio>

#include "Tmultifileextract.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// "Name|*.a;*.b|Other|*.c" as the file dialog writes filters.
QString DialogFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace

void InstallMultiExtract(MainController& controller, ExtractOperation& extract, QWidget* window) {
    controller.operations.multiArchiveExtract = [&controller, &extract, window] {
        if (qgetenv("PELLORA_NONINTERACTIVE") == "1") {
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
