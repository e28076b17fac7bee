/*
 * Drives the Update page of the Preferences window against a local HTTPS test server. SetUp starts
 * the server and serves an update list naming one file, that file, and its SHA-256 line. It points
 * the machine setting "updateserver" at the server, builds the main window, and makes the page's
 * updater trust the server's certificate and download into a temporary folder. Tests press buttons
 * found by object name and wait for TOnlineUpdate::finished. Info texts are collected in
 * `messages` instead of being shown.
 */
#include <gtest/gtest.h>

#include "support/QStringPrinter.h"
#include "support/QtApplication.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "TestHttpsServer.h"
#include "session/Tlumbra.h"
#include "settings/ConfigurationWindow.h"
#include "settings/OnlineUpdate.h"
#include "settings/SettingsStore.h"
#include "settings/UpdateTab.h"

using namespace pellora;
using pellora::test::Sha256Line;
using pellora::test::TestHttpsServer;
using pellora::test::WaitUntil;

namespace {

// 13 bytes repeated 1000 times, 13,000 bytes in all: the progress maximum the download test
// expects.
const QByteArray kRelease = QByteArray("pellora 1.95\n").repeated(1000);

// The Preferences window of a program whose deployment names the test server as update server.
class UpdateTabTest : public ::testing::Test {
protected:
    // Widgets need a QApplication before any window is built; it is made once for the whole suite.
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        // Temporary and cache paths are pointed into `dir`, so what the program writes there is
        // removed with the test's folder.
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        QString why;
        // If the server cannot start, the test ends here with openssl's or the socket's reason.
        ASSERT_TRUE(server.Start(&why)) << why.toStdString();
        server.Serve("/online-update.txt", "Pellora v1.95  \r\npellora-1.95.tar.gz\r\n@\r\nWhat changed.\r\n");
        server.Serve("/files/pellora-1.95.tar.gz", kRelease);
        server.Serve("/files/pellora-1.95.tar.gz.sha256", Sha256Line(kRelease, "pellora-1.95.tar.gz"));
        // Machine and user settings are files inside `dir`.
        store = std::make_unique<SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        // Written before Tlumbra is built, because the page takes the address from the settings it
        // loads. The no-server test shows that a later change needs LoadSettings().
        store->Machine().WriteString(PelloraKey(), "updateserver", server.Address());
        window = std::make_unique<Tlumbra>(*store, QStringList{});
        page = window->Configuration()->UpdatePage();
        page->showInfo = [this](const QString& text) { messages << text; };
        // The certificate is made anew by Start(), so it can only be trusted after the server has
        // started.
        page->Updater().TrustAlsoForTesting({server.Certificate()});
        page->Updater().SetDownloadFolder(downloads.path());
    }
    template <class W>
    W* Child(const char* name) {
        // A missing widget is reported as a non-fatal failure naming it, and the test goes on.
        W* w = page->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void ClickAndWait(const char* button) {
        // The spy exists before the click, so a finished signal sent during click() itself is
        // still counted. wait() runs only when nothing has arrived yet.
        QSignalSpy ended(&page->Updater(), &TOnlineUpdate::finished);
        Child<QPushButton>(button)->click();
        if (ended.isEmpty()) ASSERT_TRUE(ended.wait(20000));
    }

    QTemporaryDir dir;
    QTemporaryDir downloads;
    TestHttpsServer server;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Tlumbra> window;
    TUpdateTab* page = nullptr;
    QStringList messages;
};

}  // namespace

TEST_F(UpdateTabTest, CheckShowsWhatIsNewAndDownloadPutsTheFileInTheDownloadFolder) {
    // Before any check, only Check is usable and the status label reads OK.
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "OK");
    EXPECT_TRUE(Child<QPushButton>("Check")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("Stop")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("Download")->isEnabled());

    ClickAndWait("Check");
    EXPECT_EQ(messages, QStringList{"New version available !"});
    auto* list = Child<QListWidget>("filestodownload");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "pellora-1.95.tar.gz");
    EXPECT_EQ(Child<QPlainTextEdit>("news")->toPlainText(), "What changed.");
    EXPECT_TRUE(Child<QPlainTextEdit>("news")->isReadOnly());
    EXPECT_TRUE(Child<QPushButton>("Download")->isEnabled());
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "OK");

    // Download without a selection does nothing.
    messages.clear();
    Child<QPushButton>("Download")->click();
    // With nothing selected, Download starts no transfer and shows no message.
    EXPECT_FALSE(page->Updater().Busy());
    EXPECT_TRUE(messages.isEmpty());

    // The stall test shows that setting the current row alone is enough.
    list->item(0)->setSelected(true);
    list->setCurrentRow(0);
    int progressMaximum = 0;
    // The bar is reset to 0 at the end, so its maximum is sampled on each progress signal while
    // the transfer runs. It must reach the 13,000-byte size of kRelease.
    QObject::connect(&page->Updater(), &TOnlineUpdate::progress, [&](qint64, qint64) {
        progressMaximum = std::max(progressMaximum, Child<QProgressBar>("fileprogress")->maximum());
    });
    ClickAndWait("Download");
    EXPECT_EQ(progressMaximum, kRelease.size());
    EXPECT_EQ(Child<QProgressBar>("fileprogress")->value(), 0) << "reset at the end";
    ASSERT_EQ(messages.size(), 1);
    // The single message must name the download folder, so the user can find the file.
    EXPECT_TRUE(messages[0].contains(downloads.path())) << messages[0].toStdString();
    QFile file(QDir(downloads.path()).filePath("pellora-1.95.tar.gz"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kRelease);
    EXPECT_TRUE(Child<QPushButton>("Check")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("Stop")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("Download")->isEnabled());
}

TEST_F(UpdateTabTest, StopDuringADownloadRemovesThePartialFileAndEnablesDownloadAgain) {
    const QByteArray big(4 * 1024 * 1024, 'b');
    // The server sends the headers and 32 KiB of the 4 MiB body and then nothing more. The
    // download stays running until Stop is pressed.
    server.Serve("/files/pellora-1.95.tar.gz", TestHttpsServer::Route{big, TestHttpsServer::Mode::Stall, 32 * 1024});
    // The digest matches the full body, so only Stop can end this download.
    server.Serve("/files/pellora-1.95.tar.gz.sha256", Sha256Line(big, "pellora-1.95.tar.gz"));
    ClickAndWait("Check");
    auto* list = Child<QListWidget>("filestodownload");
    list->setCurrentRow(0);
    QSignalSpy ended(&page->Updater(), &TOnlineUpdate::finished);
    Child<QPushButton>("Download")->click();
    // Waiting for some progress makes sure the transfer has begun before the button states are
    // checked and Stop is pressed.
    ASSERT_TRUE(WaitUntil([&] { return Child<QProgressBar>("fileprogress")->value() > 0; }));
    EXPECT_FALSE(Child<QPushButton>("Check")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("Download")->isEnabled());
    ASSERT_TRUE(Child<QPushButton>("Stop")->isEnabled());
    Child<QPushButton>("Stop")->click();
    if (ended.isEmpty()) ASSERT_TRUE(ended.wait(20000));
    // Hidden files are listed too, so a partial file with a leading dot would also fail the test.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_TRUE(Child<QPushButton>("Download")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("Check")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("Stop")->isEnabled());
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "OK");
    EXPECT_EQ(list->count(), 1) << "the list stays for another try";
}

// Clearing the setting and reloading makes Check answer at once with a message. The server gets no
// request and Check stays enabled.
TEST_F(UpdateTabTest, WithoutAnUpdateServerCheckNowSaysSo) {
    store->Machine().WriteString(PelloraKey(), "updateserver", "");
    window->Configuration()->LoadSettings();
    Child<QPushButton>("Check")->click();
    EXPECT_FALSE(page->Updater().Busy());
    EXPECT_EQ(messages, QStringList{"No update server is configured (setting \"updateserver\")."});
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(Child<QPushButton>("Check")->isEnabled());
}

// The assertions after trigger() need the Preferences window to have been shown and closed within
// that call. A 20 ms timer owned by `config` polls until the window is visible, records the
// current tab and presses Cancel.
TEST_F(UpdateTabTest, CheckForUpdateOpensThePreferencesOnTheUpdateTab) {
    TConfiguration* config = window->Configuration();
    QString shownTab;
    auto* timer = new QTimer(config);
    // The timer stops itself on the first visible tick, so Cancel is pressed once.
    QObject::connect(timer, &QTimer::timeout, config, [&, timer] {
        if (!config->isVisible()) return;
        timer->stop();
        shownTab = config->Tabs()->tabText(config->Tabs()->currentIndex());
        config->findChild<QPushButton*>("Cancelconfig")->click();
    });
    timer->start(20);
    window->Action("menuupdate")->trigger();
    EXPECT_EQ(shownTab, "Update");
    EXPECT_EQ(config->Tabs()->currentWidget(), page);
}
