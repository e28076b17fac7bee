// "Recover / repair archive" in the real main window, as a user does it: the menu item, the
// file dialog, the message box, and the repaired archive listed in the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "session/MainController.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"
#include "support/QtApplication.h"

using namespace pellora;

TEST(RecoverWindow, ACutZipChosenInTheDialogIsRepairedAndOpensWithItsEntries) {
    EnsureQApplication();
    QTemporaryDir dir;
    qunsetenv("PELLORA_NONINTERACTIVE");  // the real dialogs, answered below
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    QDir().mkpath(dir.filePath("src"));
    for (const char* name : {"first.txt", "second.txt", "third.txt"}) {
        QFile f(dir.filePath(QStringLiteral("src/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(name).repeated(300));
    }
    QProcess zip;
    zip.setWorkingDirectory(dir.filePath("src"));
    zip.start("zip", {"-q", dir.filePath("photos.zip"), "first.txt", "second.txt", "third.txt"});
    ASSERT_TRUE(zip.waitForFinished(60000));
    QFile archive(dir.filePath("photos.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    const QByteArray bytes = archive.readAll();
    ASSERT_TRUE(archive.resize(bytes.indexOf(QByteArray("PK\x01\x02", 4))));  // the directory is lost
    archive.close();

    SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    Tlumbra w(store, {});
    w.show();
    QStringList dialogs;
    QPointer<QFileDialog> typedInto;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            // The name is typed into the dialog's name field, as a user does, and the dialog accepted.
            if (files != typedInto) {
                typedInto = files;
                dialogs << files->windowTitle();
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(dir.filePath("photos.zip"));
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            dialogs << box->text();
            if (!box->buttons().isEmpty()) box->buttons().front()->click();
        }
    });
    user.start(30);
    w.Action("menuRecover")->trigger();
    user.stop();

    EXPECT_EQ(dialogs, (QStringList{"Recover archive", "Archive repaired !"}));
    MainController& c = w.Controller();
    EXPECT_EQ(c.Session().ArchivePath, dir.filePath("Repaired-photos.zip"));
    ASSERT_EQ(c.Model().Count(), 3);
    EXPECT_EQ(c.Model().Row(2).EntryName, "third.txt");
    EXPECT_TRUE(w.windowTitle().endsWith("Repaired-photos.zip"));
    EXPECT_TRUE(c.Busy());
}
