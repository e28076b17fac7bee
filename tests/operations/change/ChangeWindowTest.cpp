// The change windows under a real (offscreen) display: their rules, and the whole way a new
// user goes — open a cabinet, Change, fill in caption, folder and command, OK — down to the
// self-extractor unpacking into that folder and running the command.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "ChangeWindows.h"
#include "SfxTestSupport.h"
#include "session/MainController.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/QtApplication.h"
#include "support/ScriptedUi.h"

using namespace pellora;

namespace {

// The command after unpacking is started, not waited for: its file appears a moment later.
bool AppearsSoon(const QString& path) {
    // Polls up to 200 times at 50 ms each, about 10 seconds, then reports whether the file exists.
    for (int i = 0; i < 200 && !QFile::exists(path); ++i) QThread::msleep(50);
    return QFile::exists(path);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    // Creates the missing parent folders first. The ASSERT only ends this helper, not the test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ChangeWindows, NewUserMakesACabinetSelfExtractorThatUnpacksAndRunsTheCommand) {
    EnsureQApplication();
    QTemporaryDir dir;
    qunsetenv("PELLORA_NONINTERACTIVE");
    WriteFile(dir.filePath("src/manual.txt"), "how to use it\n");
    WriteFile(dir.filePath("src/lib/core.dat"), QByteArray(50000, 'c'));
    QProcess gcab;
    gcab.setWorkingDirectory(dir.filePath("src"));
    // Relative names from src make the cabinet hold manual.txt and lib/core.dat with their folder.
    // -z compresses.
    gcab.start("gcab", {"-c", "-z", dir.filePath("tool.cab"), "manual.txt", "lib/core.dat"});
    ASSERT_TRUE(gcab.waitForFinished(60000));
    ASSERT_EQ(gcab.exitCode(), 0);

    SettingsStore store(dir.filePath("m"), dir.filePath("u"));
    Tlumbra w(store, {});
    w.show();
    MainController& c = w.Controller();
    // Set before the change so that the check after it shows the operation cleared the flag.
    c.OperationConfirmed = true;
    c.Session().ArchivePath = dir.filePath("tool.cab");
    c.Open();
    ASSERT_EQ(c.Session().ArchiveKind, akCab);
    // Both files must be listed before Change is used, or the rest of the path is meaningless.
    ASSERT_EQ(c.Model().Count(), 2);
    EXPECT_TRUE(w.Action("Changearchive")->isEnabled());

    const QString dest = dir.filePath("installed tool");
    QString title;
    QPointer<TDorvex> filled;
    // trigger() blocks inside the modal dialog's loop. This timer fires there every 30 ms and
    // fills the dialog.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TDorvex*>(QApplication::activeModalWidget());
        // The QPointer remembers the window already filled, so later ticks do not click OK on it
        // again while it closes.
        if (!window || window == filled) return;
        filled = window;
        title = window->windowTitle();
        window->Edit1->setText("Tool");
        window->Edit2->setText(dest);
        window->commandline->setText("touch started");
        // OK hands the settings to the operation, which builds the self-extractor and closes the
        // dialog.
        window->BitBtn1->click();
    });
    user.start(30);
    w.Action("Changearchive")->trigger();
    user.stop();
    EXPECT_EQ(title, "Cabinet SFX");
    // The self-extractor is written beside the cabinet with the .exe extension.
    const QString exe = dir.filePath("tool.exe");
    ASSERT_TRUE(QFile::exists(exe));
    EXPECT_FALSE(c.OperationConfirmed);

    QDir().mkpath(dir.filePath("w"));
    // The standard input answers keep the offered destination, refuse overwriting and agree to run
    // the command.
    const sfxtest::StubRun run = sfxtest::RunSfx(exe, dir.filePath("w"), {"--text"}, "\n\ny\n", dir.filePath("home"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    QFile manual(dest + "/manual.txt");
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    EXPECT_EQ(manual.readAll(), QByteArray("how to use it\n"));
    EXPECT_EQ(QFileInfo(dest + "/lib/core.dat").size(), 50000);
    // The command "touch started" runs with the destination as its folder, so its file appears
    // there.
    EXPECT_TRUE(AppearsSoon(dest + "/started")) << run.out.toStdString() << run.err.toStdString();
}

TEST(ChangeWindows, DorvexForRarHidesWhatRarCannotDo) {
    EnsureQApplication();
    TDorvex cab(false), rar(true);
    EXPECT_EQ(rar.windowTitle(), "Rar SFX");
    EXPECT_TRUE(rar.rundel->isHidden());
    EXPECT_TRUE(rar.sfxcopy->isHidden());
    EXPECT_FALSE(cab.rundel->isHidden());
    // The memo stays disabled until its check box is ticked.
    EXPECT_FALSE(cab.Memo1->isEnabled());
    cab.CheckBox1->click();
    EXPECT_TRUE(cab.Memo1->isEnabled());
    cab.Memo1->setPlainText("one\ntwo");
    cab.rundel->setChecked(true);
    const DorvexSettings s = cab.Settings();
    // Line breaks typed in the memo are returned as CRLF.
    EXPECT_EQ(s.memo, "one\r\ntwo");
    EXPECT_TRUE(s.deleteAfter && s.message);
    rar.rundel->setChecked(true);
    // The Rar form never reports deleteAfter, even with the hidden box ticked.
    EXPECT_FALSE(rar.Settings().deleteAfter);
    // OK closes only when the operation says so (the overwrite question's No keeps it open).
    bool answer = false;
    cab.onOk = [&answer](const DorvexSettings&) { return answer; };
    cab.show();
    // onOk returning false leaves the dialog open; only true closes it.
    cab.BitBtn1->click();
    EXPECT_TRUE(cab.isVisible());
    answer = true;
    cab.BitBtn1->click();
    EXPECT_FALSE(cab.isVisible());
}

TEST(ChangeWindows, ZipWindowRulesAndIconChecks) {
    EnsureQApplication();
    QTemporaryDir dir;
    test::ScriptedUi ui;
    Tzipcopynew w(ui);
    EXPECT_FALSE(w.selfcaption->isEnabled());
    EXPECT_TRUE(w.leavezip->isChecked());
    // Ticking makesfx enables the caption and fills the default folder with the home folder.
    w.makesfx->click();
    EXPECT_TRUE(w.selfcaption->isEnabled());
    EXPECT_EQ(w.defaultdir->text(), QDir::homePath());
    w.autoextract->click();
    EXPECT_TRUE(w.addmessage->isChecked());
    EXPECT_TRUE(w.startupmessage->isEnabled());
    // Splitting and a self-extractor exclude each other. Choosing split clears every SFX option
    // and the folder.
    w.split1->click();
    EXPECT_FALSE(w.makesfx->isChecked());
    EXPECT_FALSE(w.addmessage->isChecked());
    EXPECT_FALSE(w.autoextract->isChecked());
    EXPECT_TRUE(w.defaultdir->text().isEmpty());
    EXPECT_EQ(w.splitsel->currentIndex(), 0);
    EXPECT_FALSE(w.splitsel->isEditable());
    // Only the last size entry, index 7, makes the box editable for a typed size.
    w.splitsel->setCurrentIndex(7);
    EXPECT_TRUE(w.splitsel->isEditable());
    w.makesfx->click();
    EXPECT_FALSE(w.split1->isChecked());

    WriteFile(dir.filePath("big.ico"), QByteArray(1078, '\0'));
    WriteFile(dir.filePath("ok.ico"), QByteArray(766, '\0'));
    WriteFile(dir.filePath("ok.bmp"), QByteArray(766, '\0'));
    w.takeico->setChecked(true);
    // Each refused icon shows its message through the ScriptedUi and leaves takeIcon off.
    w.SelectIconFile(dir.filePath("big.ico"));
    w.SelectIconFile(dir.filePath("ok.bmp"));
    EXPECT_EQ(ui.Texts(), (QStringList{"This is not a 32x32, 16 color icon", "This is not a icon file"}));
    EXPECT_FALSE(w.Choice().takeIcon);
    // An accepted icon adds no message, and its 766 bytes are kept in the choice.
    w.SelectIconFile(dir.filePath("ok.ico"));
    EXPECT_EQ(ui.Texts().size(), 2);
    EXPECT_TRUE(w.Choice().takeIcon);
    EXPECT_EQ(w.Choice().icon.size(), 766);
    w.defaulticon->click();
    EXPECT_FALSE(w.Choice().takeIcon);
    EXPECT_NE(w.findChild<QWidget*>("iconnote"), nullptr);
}

TEST(ChangeWindows, CopynewRulesPerKind) {
    EnsureQApplication();
    test::ScriptedUi ui;
    Tcopynew jar(akJar, false, true, false, "/d/a.j", false, ui);
    EXPECT_FALSE(jar.addrecovery->isEnabled());
    EXPECT_TRUE(jar.removerecovery->isEnabled());
    EXPECT_FALSE(jar.makesfx->isEnabled());
    EXPECT_TRUE(jar.lockselection->isEnabled());
    EXPECT_FALSE(jar.hidecontents->isEnabled());
    EXPECT_TRUE(jar.hide1->isChecked());
    // Changing the password enables hidecontents and the entry, which starts masked. hide1
    // switches the echo mode.
    jar.changepassword->click();
    EXPECT_TRUE(jar.passwordenter->isEnabled());
    EXPECT_TRUE(jar.hidecontents->isEnabled());
    EXPECT_EQ(jar.passwordenter->echoMode(), QLineEdit::Password);
    jar.hide1->click();
    EXPECT_EQ(jar.passwordenter->echoMode(), QLineEdit::Normal);
    jar.changepassword->click();
    EXPECT_FALSE(jar.hidecontents->isEnabled());
    jar.split->click();
    EXPECT_TRUE(jar.newname->isEnabled());
    EXPECT_FALSE(jar.Dosbox->isChecked());
    // Size entry 2 ticks Dosbox and locks it.
    jar.splitsel->setCurrentIndex(2);
    EXPECT_TRUE(jar.Dosbox->isChecked());
    EXPECT_FALSE(jar.Dosbox->isEnabled());
    jar.show();
    // OK runs CopynewProblem first. With a problem it shows the text and stays open.
    jar.copyok->click();  // no name for the volumes
    EXPECT_EQ(ui.Texts(), QStringList{"Please enter an archive filename for the multi volume archive"});
    EXPECT_TRUE(jar.isVisible());
    jar.newname->setText("/d/vol");
    jar.copyok->click();
    EXPECT_EQ(jar.result(), QDialog::Accepted);

    Tcopynew floppy(akJar, false, false, true, "a:/x.j", false, ui);
    EXPECT_TRUE(floppy.crypt1->isHidden());
    floppy.split->click();
    EXPECT_TRUE(floppy.Dosbox->isChecked());

    Tcopynew ace(akAce, true, false, false, "/d/a.ace", true, ui);
    for (QWidget* off : {static_cast<QWidget*>(ace.security), static_cast<QWidget*>(ace.split),
                         static_cast<QWidget*>(ace.changepassword), static_cast<QWidget*>(ace.removecomment),
                         static_cast<QWidget*>(ace.removerecovery), static_cast<QWidget*>(ace.lockselection)})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(ace.makesfx->isEnabled());
    EXPECT_TRUE(ace.hidecontents->isEnabled());
    EXPECT_TRUE(ace.Dosbox->isChecked());
    ace.addrecovery->click();
    ace.lockoption->click();
    // Clicking lockoption unticks addrecovery, and clicking makesfx then unticks lockoption.
    EXPECT_FALSE(ace.addrecovery->isChecked());
    ace.makesfx->click();
    EXPECT_FALSE(ace.lockoption->isChecked());

    Tcopynew exe(akAce, false, false, false, "/d/a.EXE", false, ui);
    // An archive path ending in .EXE, in any case, disables makesfx.
    EXPECT_FALSE(exe.makesfx->isEnabled());
}

}  // namespace
