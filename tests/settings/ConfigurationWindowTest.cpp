/*
 * Tests the Preferences window that a Tlumbra object builds, by finding its widgets by object name
 * and checking them against a SettingsStore. Each test builds that store over "machine" and "user"
 * folders inside a fresh temporary directory. TConfiguration runs modally once shown, so
 * PressWhenShown uses a timer to wait until it is visible, runs an optional step, then clicks a
 * named button so that the blocking show or exec call can return. Some tests reopen the same
 * folders to check that a change survives a new start.
 */
#include <gtest/gtest.h>

#include "support/QtApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "session/Tlumbra.h"
#include "settings/ConfigurationWindow.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

class ConfigurationWindowTest : public ::testing::Test {
protected:
    // Widgets can only be built once a QApplication exists, so one is ensured once for the whole
    // suite.
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        // The variables are set before the store is built, so temporary and cache files land
        // inside this test's own directory rather than the user's.
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        // The two paths are kept fixed so that a test can open a second SettingsStore over the
        // same folders and read back what the first one wrote.
        store = std::make_unique<SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
    }
    // Presses a button of the modal Preferences window once it is shown.
    static void PressWhenShown(TConfiguration* window, const char* button, std::function<void()> before = {}) {
        // Parenting the timer to the window ties its lifetime to the window if it never gets to
        // delete itself.
        auto* timer = new QTimer(window);
        QObject::connect(timer, &QTimer::timeout, window, [window, timer, button, before] {
            // The timer ticks every 20 ms; ticks that come before the modal loop has shown the
            // window do nothing.
            if (!window->isVisible()) return;
            timer->stop();
            // Stopping and deleting the timer makes sure the button is pressed only once;
            // deleteLater is used because this code runs inside the timer's own timeout slot.
            timer->deleteLater();
            // The extra step runs while the window is visible and before the press, so a test can
            // record visibility or change a widget that the button will then save or discard.
            if (before) before();
            window->findChild<QPushButton*>(button)->click();
        });
        timer->start(20);
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace

// The "-config" argument should leave a built Configuration window, and w.show() is then expected
// to bring it up modally with the defaults checked below.
TEST_F(ConfigurationWindowTest, ConfigSwitchShowsLinuxDefaultsAndOkStoresTheFavourite) {
    Tlumbra w(*store, {"-config"});
    TConfiguration* config = w.Configuration();
    ASSERT_NE(config, nullptr);
    auto* favourite = config->findChild<QComboBox*>("mainpacker");
    EXPECT_EQ(favourite->currentText(), "Zip");
    EXPECT_EQ(config->findChild<QLineEdit*>("defaultview")->text(), "xdg-open");
    EXPECT_EQ(config->findChild<QLineEdit*>("extractfolder")->text(), QDir::homePath());
    QStringList tabs;
    for (int i = 0; i < config->Tabs()->count(); ++i) tabs << config->Tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Start up options", "Directories", "Integration", "Versions", "Update"}));

    bool shown = false;
    // The lambda only runs from the timer, so shown can become true only if the window really
    // appeared.
    PressWhenShown(config, "configexit", [&] {
        shown = config->isVisible();
        // Index 12 should be stored as "favor" 12, and the program should then hold FavoriteKind
        // 13, one more than the index. The class key should record the ".7z" main format, and
        // after a restart the box should read "7-Zip".
        favourite->setCurrentIndex(12);
    });
    w.show();
    // QTRY_VERIFY_WITH_TIMEOUT keeps the event loop running for up to 5000 ms, which lets the
    // timer fire inside the modal window.
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    // The "configexit" button is expected to close the window after saving.
    QTRY_VERIFY(!config->isVisible());
    EXPECT_EQ(store->Machine().ReadInteger(PelloraKey(), "favor").value_or(-1), 12);
    EXPECT_EQ(store->Machine().ReadString("Software\\Classes\\Pellorafile", "mainformat").value_or(""), ".7z");
    EXPECT_EQ(w.Controller().Program().FavoriteKind, 13);

    // A restart shows the change.
    SettingsStore again(dir.filePath("machine"), dir.filePath("user"));
    // A second store and Tlumbra over the same folders stand in for a new start of the program.
    Tlumbra next(again, {});
    EXPECT_EQ(next.Configuration()->findChild<QComboBox*>("mainpacker")->currentText(), "7-Zip");
}

TEST_F(ConfigurationWindowTest, CancelReloadsTheStoredValues) {
    Tlumbra w(*store, {});
    TConfiguration* config = w.Configuration();
    auto* favourite = config->findChild<QComboBox*>("mainpacker");
    // Index 5 is chosen just before "Cancelconfig" is pressed, so the test can tell whether the
    // change was thrown away.
    PressWhenShown(config, "Cancelconfig", [&] { favourite->setCurrentIndex(5); });
    // exec blocks in the modal loop until the pressed button closes the window; the timer fires
    // inside that loop.
    config->exec();
    // Cancel should bring back index 2 and kind 3, the same index-plus-one pairing as above, and
    // nothing should be written under "favor".
    EXPECT_EQ(favourite->currentIndex(), 2);
    EXPECT_EQ(w.Controller().Program().FavoriteKind, 3);
    EXPECT_FALSE(store->Machine().ValueExists(PelloraKey(), "favor"));
}

TEST_F(ConfigurationWindowTest, NoUpdateRemovesTheTabAndTheMenuItem) {
    // The flag is written before Tlumbra is built, so the new window sees it from the start.
    store->Machine().WriteBool(PelloraKey(), "noupdate", true);
    Tlumbra w(*store, {});
    for (int i = 0; i < w.Configuration()->Tabs()->count(); ++i)
        EXPECT_NE(w.Configuration()->Tabs()->tabText(i), "Update");
    // Besides the tab, the "menuupdate" menu action should be hidden.
    EXPECT_FALSE(w.Action("menuupdate")->isVisible());
}

TEST_F(ConfigurationWindowTest, SaveOnExitDisablesTheLinesListAndClearHistoryEmptiesTheMenu) {
    // Two history entries go into the user part of the store; LoadHistory then puts them into the
    // open popup menu.
    store->User().WriteString(PelloraKey(), "openbutton0", "/a.zip");
    store->User().WriteString(PelloraKey(), "openbutton1", "/b.zip");
    Tlumbra w(*store, {});
    w.Controller().LoadHistory();
    TConfiguration* config = w.Configuration();
    auto* lines = config->findChild<QComboBox*>("infolines");
    EXPECT_TRUE(lines->isEnabled());
    // Ticking "savepositions" should disable the "infolines" box and set SaveOnExit in the program
    // at once, with no OK press needed.
    config->findChild<QCheckBox*>("savepositions")->click();
    EXPECT_FALSE(lines->isEnabled());
    EXPECT_TRUE(w.Controller().Program().SaveOnExit);
    // Clearing the history should empty the popup and leave "openbutton1" stored as an empty
    // string; the "x" fallback shows whether the value is still there.
    config->findChild<QPushButton*>("clearhist")->click();
    EXPECT_TRUE(w.openpopup()->actions().isEmpty());
    EXPECT_EQ(store->User().ReadString(PelloraKey(), "openbutton1").value_or("x"), "");
}

TEST_F(ConfigurationWindowTest, RadioPairSwitchesTheRootAtOnce) {
    Tlumbra w(*store, {});
    Preferences& prefs = w.Controller().Prefs();
    // The machine part is the root by default; clicking "oneuser" should switch it to the user
    // part at once.
    EXPECT_EQ(&prefs.Root(), &store->Machine());
    w.Configuration()->findChild<QRadioButton*>("oneuser")->click();
    EXPECT_EQ(&prefs.Root(), &store->User());
}
