/*
 * Builds one ChangeArchive operation, hands its ownership to the controller through
 * KeptByController, and fills the operation's window hooks with lambdas. Each lambda builds the
 * real dialog on its own stack, runs it modally and copies the result back. The two menu entries
 * in controller.operations then call the operation's handlers, which reach these hooks when they
 * need a window. The lambdas hold raw pointers to the operation and the controller, so both must
 * outlive the menu entries.
 */
#include "InstallChange.h"

#include <QFileDialog>
#include <QObject>
#include <QProgressBar>
#include <memory>

#include "ChangeArchive.h"
#include "ChangeWindows.h"
#include "operations/KeptByController.h"
#include "session/MainController.h"
#include "session/WidgetUserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

ChangeArchive& InstallChange(MainController& controller, QWidget* window) {
    ChangeArchive* op = &KeptByController(controller, std::make_unique<ChangeArchive>(controller));
    MainController* c = &controller;
    // Read once at install time: when non-interactive, askJarCfgTarget returns an empty name
    // instead of opening a file dialog.
    const bool headless = WidgetUserInterface::NonInteractive();

    op->showCopynew = [c, window](CopynewChoice& choice) {
        const ArchiveSession& s = c->Session();
        Tcopynew w(s.ArchiveKind, s.Flags.PasswordProtected, s.Flags.HasRecoveryRecords,
                   c->Program().JarInternationalEdition, s.ArchivePath, c->Program().AlwaysDosBox, c->Ui(), window);
        // A cancelled window returns false and leaves choice untouched.
        if (w.exec() != QDialog::Accepted) return false;
        choice = w.Choice();
        return true;
    };
    op->showZipcopynew = [c, window](ZipcopynewChoice& choice) {
        Tzipcopynew w(c->Ui(), window);
        // The picker captures the window by reference, so it is only valid during the exec below,
        // while w still exists.
        w.askIconFile = [&w] {
            return QFileDialog::getOpenFileName(&w, QStringLiteral("Select your Icon"), QString(),
                                                QStringLiteral("Icons (*.ico)"));
        };
        if (w.exec() != QDialog::Accepted) return false;
        choice = w.Choice();
        return true;
    };
    op->showDorvex = [op, window](bool rar, const std::function<bool(const DorvexSettings&)>&) {
        TDorvex w(rar, window);
        w.onOk = [op, &w](const DorvexSettings& s) {
            return op->DorvexOk(
                s, [&w](qint64 max) { w.sfxcopy->setMaximum(int(max / 1024 + 1)); },
                [&w](qint64 done) { w.sfxcopy->setValue(int(done / 1024)); });
        };
        w.exec();
    };
    op->askJarCfgTarget = [window, headless](const QString& startFolder) -> QString {
        if (headless) return QString();
        return QFileDialog::getSaveFileName(window, Tr("Mainform", "53", "Extract Jar CFG-file"),
                                            startFolder + QStringLiteral("/Jar.cfg"),
                                            QStringLiteral("Jar Configuration file (Jar.cfg)"));
    };
    controller.operations.change = [op] { op->menucopynewClick(); };
    controller.operations.makeJarCfg = [op] { op->menuMakecfgClick(); };
    return *op;
}

}  // namespace pellora
