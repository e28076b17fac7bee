// "Always on top" and the windows of New archive, on the real main window (offscreen): the main
// window is minimised while the save dialog is up and comes back afterwards, and the add window
// is never below it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"
#include "support/QtApplication.h"

using namespace pellora;

namespace {

// What the user saw while each window was up.
struct Seen {
    bool shown = false;
    bool mainMinimised = false;
    bool mainOnTop = false;
    bool windowOnTop = false;
    bool windowVisible = false;
};

}  // namespace

class AddOnTopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qunsetenv("PELLORA_NONINTERACTIVE");  // the dialogs are shown and answered here
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }
    QTemporaryDir dir;
};

TEST_F(AddOnTopTest, TheMainWindowStepsAsideForTheNewArchiveDialogAndNeverCoversTheAddWindow) {
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop ? "always on top" : "normal");
        SettingsStore store(dir.filePath(onTop ? "m1" : "m2"), dir.filePath(onTop ? "u1" : "u2"));
        Tlumbra w(store, {});
        w.show();
        QAction* always = w.Action(QStringLiteral("menualways"));
        ASSERT_NE(always, nullptr);
        if (onTop) always->trigger();
        ASSERT_EQ(always->isChecked(), onTop);
        ASSERT_EQ(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);

        Seen dialog, addWindow;
        QStringList boxes;
        QPointer<QWidget> answered;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == answered) return;
            answered = modal;
            auto see = [&](Seen& seen) {
                seen.shown = true;
                seen.mainMinimised = w.isMinimized();
                seen.mainOnTop = w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                seen.windowOnTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                seen.windowVisible = modal->isVisible();
            };
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                see(dialog);
                if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(dir.filePath(onTop ? "new1.zip" : "new2.zip"));
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            } else if (modal->objectName() == QLatin1String("Taddfiles")) {
                see(addWindow);
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                if (!box->buttons().isEmpty()) box->buttons().front()->click();
            }
        });
        user.start(20);
        w.Action(QStringLiteral("menunew"))->trigger();
        user.stop();

        for (const QString& box : std::as_const(boxes)) std::printf("[ box ] %s\n", qPrintable(box));
        ASSERT_TRUE(dialog.shown);
        EXPECT_TRUE(dialog.windowVisible);
        EXPECT_EQ(dialog.mainMinimised, onTop);
        ASSERT_TRUE(addWindow.shown);
        EXPECT_TRUE(addWindow.windowVisible);
        EXPECT_FALSE(addWindow.mainMinimised);  // back once the dialog was answered
        EXPECT_EQ(addWindow.mainOnTop, onTop);
        EXPECT_EQ(addWindow.windowOnTop, onTop);  // above a main window that stays on top
        // Afterwards the main window is as it was.
        EXPECT_FALSE(w.isMinimized());
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_EQ(always->isChecked(), onTop);
    }
}
