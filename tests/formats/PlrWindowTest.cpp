/*
 * Drives the Tcryptplr encryption window through its own widgets, with a ScriptedUi standing in
 * for message boxes: it records every text shown and answers each Yes/No box from its queued
 * answers. One test encrypts a file and decrypts it back, one checks the passphrase length bar,
 * and one checks the Escape key. Each test builds its window over a fresh temporary folder. The
 * suite makes a single QApplication before any widget exists.
 */
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FormatsTestSupport.h"
#include "formats/plr/Tcryptplr.h"
#include "support/ScriptedUi.h"

using namespace pellora;
using namespace formats_test;

namespace {

class FormatsPlrWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv, so they are static and outlive it. It is
        // made only when none exists and is never deleted, so it lasts for the whole test process.
        static int argc = 1;
        static char name[] = "FormatsPlrWindowTest";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    QTemporaryDir dir;
    pellora::test::ScriptedUi ui;
};

TEST_F(FormatsPlrWindow, EncryptsAFileAndDecryptsItBack) {
    const QByteArray plain = SampleData(50000);
    const QString input = dir.filePath("letter.txt");
    WriteAll(input, plain);

    Tcryptplr window(ui, dir.path());
    EXPECT_EQ(window.windowTitle(), "Encryption  / Decryption ");
    EXPECT_TRUE(window.loadkeyfile->isHidden());
    window.SetInputFile(input);
    EXPECT_EQ(window.savestring->text(), input + ".plr");
    EXPECT_TRUE(window.passconfirm->isEnabled());
    window.passphrase->setPlainText("open\nsesame");
    window.passconfirm->setPlainText("open\nsesame");
    // The bar shows the passphrase length with the line break counted: "open\nsesame" is 4 + 1 + 6
    // = 11 characters.
    EXPECT_EQ(window.Pbar->value(), 11);
    window.crypt->click();
    EXPECT_EQ(ui.Texts(), QStringList{"File encrypted"});
    // The encrypted file is exactly 32 bytes longer than the plain text, here 50000 + 32.
    EXPECT_EQ(QFile(input + ".plr").size(), plain.size() + 32);
    EXPECT_TRUE(window.passphrase->toPlainText().isEmpty());
    EXPECT_TRUE(window.passconfirm->toPlainText().isEmpty());
    EXPECT_EQ(window.Pbar->value(), 0);
    EXPECT_EQ(window.progbar->value(), 0);
    EXPECT_TRUE(window.crypt->isEnabled());

    // Removing the plain file shows two things: decryption recreates it, and a failed attempt
    // writes nothing under its name.
    QFile::remove(input);
    window.SetInputFile(input + ".plr");
    EXPECT_EQ(window.savestring->text(), input);
    EXPECT_FALSE(window.passconfirm->isEnabled());
    window.passphrase->setPlainText("open sesame");  // one line: a different passphrase
    window.Decrypt->click();
    EXPECT_EQ(ui.Texts().last(), "Incorrect passphrase");
    EXPECT_FALSE(QFile::exists(input));
    window.passphrase->setPlainText("open\nsesame");
    window.Decrypt->click();
    EXPECT_EQ(ui.Texts().last(), "File decrypted");
    EXPECT_EQ(ReadAll(input), plain);
}

TEST_F(FormatsPlrWindow, QualityBarShowsTheLengthUpTo32) {
    Tcryptplr window(ui, dir.path());
    window.passphrase->setPlainText("12345");
    EXPECT_EQ(window.Pbar->value(), 5);
    window.passphrase->setPlainText(QString(40, 'x'));
    // Forty characters are capped at 32.
    EXPECT_EQ(window.Pbar->value(), 32);
    window.clearkey->click();
    EXPECT_EQ(window.Pbar->value(), 0);
    EXPECT_TRUE(window.passphrase->toPlainText().isEmpty());
}

// Esc asks "Cancel operation ?" and only cancels; the window stays open either way.
TEST_F(FormatsPlrWindow, EscAsksAndNeverClosesTheWindow) {
    Tcryptplr window(ui, dir.path());
    window.show();
    ui.answers = {1};  // No
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Cancel operation ?");
    // Escape shows one Yes/No box per press. Answering Yes only cancels, and the window stays
    // visible after both answers.
    EXPECT_EQ(ui.boxes[0].buttons, unsigned(mbYesNo));
    ui.answers = {0};  // Yes
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(window.isVisible());
    // The close button still closes it.
    window.close();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
