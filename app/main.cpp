#include <QApplication>
#include <QStringList>

#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pellora"));
    QApplication::setApplicationVersion(QStringLiteral(PELLORA_VERSION_TEXT));
    QApplication::setDesktopFileName(QStringLiteral("pellora"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    pellora::SettingsStore settings;
    auto* window = new pellora::Tlumbra(settings, arguments);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return QApplication::exec();
}
