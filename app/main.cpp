#include <QApplication>
#include <QStringList>

#include <cstdlib>
#include <unistd.h>

#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"

int main(int argc, char* argv[]) {
    // Without TZ the C library checks /etc/localtime again for every local time it converts
    // (each date of a listing); naming that same file reads it once and gives the same zone.
    if (!std::getenv("TZ") && ::access("/etc/localtime", R_OK) == 0) ::setenv("TZ", ":/etc/localtime", 0);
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
