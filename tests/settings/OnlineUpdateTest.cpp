/*
 * Tests TOnlineUpdate against a local HTTPS server that answers canned routes. The tests cover the
 * update check, downloads checked against a SHA-256 digest, refused addresses and stopping. Each
 * fixture starts the server and points the updater at it. It gives the updater temporary work and
 * download folders, trusts the server's self-signed certificate, and collects messages and
 * home-page requests into lists instead of showing them. Run waits for the finished signal so
 * every command is seen to its end exactly once. Tests then compare messages, status, enabled
 * buttons, files on disk and the exact paths the server was asked for.
 */
#include <gtest/gtest.h>

#include "support/QStringPrinter.h"
#include "support/QtApplication.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "TestHttpsServer.h"
#include "settings/OnlineUpdate.h"
#include "settings/UpdateList.h"

using namespace pellora;
using pellora::test::Sha256Line;
using pellora::test::TestHttpsServer;
using pellora::test::WaitUntil;

namespace {

// The first line is a banner with trailing spaces, and lines end in CRLF. The names before "@"
// become Files() and the lines after it become News(), joined by "\n" with the CR removed. A
// "Pellora v1.94" banner counts as no new version, while this v1.95 banner counts as newer.
const QByteArray kNewerList =
    "Pellora v1.95  \r\npellora-1.95.tar.gz\r\nnotes.txt\r\n@\r\nFaster listing of large archives.\r\nFixed: ARJ "
    "dates.\r\n";

class OnlineUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        QString why;
        // The server must be started before Address() is read below, because its port is only
        // known after listen.
        ASSERT_TRUE(server.Start(&why)) << why.toStdString();
        updater.SetServer(server.Address());
        updater.SetWorkFolder(work.path());
        updater.SetDownloadFolder(downloads.path());
        // Without this extra trust the self-signed certificate is refused, as
        // CertificateNotTrustedBySystemIsRefused shows by passing an empty list.
        updater.TrustAlsoForTesting({server.Certificate()});
        updater.showInfo = [this](const QString& text) { messages << text; };
        updater.openHomePage = [this](const QUrl& url) { homePages << url; };
        // Default route for every test; tests that need another list serve the path again or
        // change the server address.
        server.Serve("/online-update.txt", kNewerList);
    }
    // Runs one command to its end.
    void Run(const std::function<void()>& command) {
        QSignalSpy ended(&updater, &TOnlineUpdate::finished);
        command();
        // finished may already have been emitted inside command(), so waiting happens only when
        // the spy is still empty. Waiting unconditionally would block until the timeout for a
        // second signal that never comes.
        if (ended.isEmpty()) ASSERT_TRUE(ended.wait(20000)) << "the transfer did not end";
        // Exactly one finished per command; a second emission would show the updater ending the
        // same transfer twice.
        ASSERT_EQ(ended.size(), 1);
    }
    void CheckAndDownload(const QString& name) {
        Run([this] { updater.CheckForUpdate(); });
        ASSERT_TRUE(updater.Files().contains(name));
        // Clears the check's "New version available !" so only the download's own messages remain
        // for the caller to compare.
        messages.clear();
        Run([&] { updater.DownloadSelected(name); });
    }
    QStringList Downloaded() const {
        // Hidden and System are included so that a leftover partial file with a dot name would
        // still be listed and fail the test.
        return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // The state every command must return to: not busy, check enabled, stop disabled. Download is
    // enabled only when the last check produced a list of files.
    void ExpectIdle(bool downloadEnabled) {
        EXPECT_FALSE(updater.Busy());
        EXPECT_TRUE(updater.CheckEnabled());
        EXPECT_FALSE(updater.StopEnabled());
        EXPECT_EQ(updater.DownloadEnabled(), downloadEnabled);
    }

    // Members are destroyed in reverse order, so updater goes first, before the folders and the
    // server it uses.
    TestHttpsServer server;
    QTemporaryDir work;
    QTemporaryDir downloads;
    TOnlineUpdate updater;
    QStringList messages;
    QList<QUrl> homePages;
};

}  // namespace

TEST_F(OnlineUpdateTest, OwnBannerSaysNoNewVersionAndLeavesTheListEmpty) {
    // The list still names a 1.95 file, but the banner decides: no files, no news, and no home
    // page.
    server.Serve("/online-update.txt", "Pellora v1.94  \r\npellora-1.95.tar.gz\r\n@\r\nnews\r\n");
    Run([this] { updater.CheckForUpdate(); });
    EXPECT_EQ(messages, QStringList{"No new version available !"});
    EXPECT_TRUE(updater.Files().isEmpty());
    EXPECT_TRUE(updater.News().isEmpty());
    EXPECT_EQ(updater.Status(), "OK");
    ExpectIdle(false);
    EXPECT_TRUE(homePages.isEmpty()) << "no home page is configured";
    EXPECT_EQ(server.Requests(), QStringList{"/online-update.txt"});
    // Even after a successful check, the downloaded list file must not stay in the work folder.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{}) << "the work files are deleted";
}

TEST_F(OnlineUpdateTest, NewerListFillsFilesAndNewsAndOpensTheHomePageWhenSet) {
    // A server address with a folder and without the trailing "/".
    server.Serve("/pellora/online-update.txt", kNewerList);
    // Address() ends in "/", so this gives ".../pellora" with no trailing slash. The request path
    // checked below shows the updater adds the separator before the list name.
    updater.SetServer(server.Address() + "pellora");
    updater.SetHomePage("https://example.org/pellora/");
    QStringList statuses;
    QObject::connect(&updater, &TOnlineUpdate::changed, [&] {
        // Records a status only when it differs from the last one, so repeated changed signals
        // with the same status are not counted twice.
        if (statuses.isEmpty() || statuses.last() != updater.Status()) statuses << updater.Status();
    });
    Run([this] { updater.CheckForUpdate(); });
    EXPECT_EQ(messages, QStringList{"New version available !"});
    EXPECT_EQ(updater.Files(), (QStringList{"pellora-1.95.tar.gz", "notes.txt"}));
    EXPECT_EQ(updater.News(), "Faster listing of large archives.\nFixed: ARJ dates.");
    ExpectIdle(true);
    EXPECT_EQ(statuses, (QStringList{"Try to connect ....", "Connected", "OK"}));
    EXPECT_EQ(homePages, QList<QUrl>{QUrl("https://example.org/pellora/")});
    EXPECT_EQ(server.Requests(), QStringList{"/pellora/online-update.txt"});
}

TEST_F(OnlineUpdateTest, AddressesThatAreNotHttpsAreRefusedWithoutAConnection) {
    // Plain http on the very port the HTTPS server listens on. The empty request list at the end
    // shows it is refused before any connection is made.
    const QString plain = "http://127.0.0.1:" + QString::number(server.Port()) + "/";
    // These end without Run: no transfer starts, so CheckForUpdate returns with the updater
    // already idle.
    for (const QString& address : {plain, QString("ftp://127.0.0.1/"), QString("file:///tmp/"), QString("127.0.0.1")}) {
        messages.clear();
        updater.SetServer(address);
        updater.CheckForUpdate();
        EXPECT_FALSE(updater.Busy()) << address.toStdString();
        ASSERT_EQ(messages.size(), 1) << address.toStdString();
        EXPECT_TRUE(messages[0].contains("https://")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(address)) << messages[0].toStdString();
    }
    messages.clear();
    // An address of only spaces is treated as no server at all and gets its own message.
    updater.SetServer("  ");
    updater.CheckForUpdate();
    EXPECT_EQ(messages, QStringList{"No update server is configured (setting \"updateserver\")."});
    EXPECT_TRUE(server.Requests().isEmpty());
    ExpectIdle(false);
}

TEST_F(OnlineUpdateTest, RefusedConnectionEndsWithConnectionFailed) {
    QTcpServer closed;
    // Binding to port 0 and closing again yields a local port that nothing listens on, so the
    // connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    updater.SetServer(QString("https://127.0.0.1:%1/").arg(port));
    Run([this] { updater.CheckForUpdate(); });
    EXPECT_EQ(updater.Status(), "Connection failed");
    EXPECT_EQ(messages, QStringList{"Connection failed"});
    ExpectIdle(false);
    EXPECT_TRUE(updater.Files().isEmpty());
}

TEST_F(OnlineUpdateTest, CertificateNotTrustedBySystemIsRefused) {
    updater.TrustAlsoForTesting({});
    Run([this] { updater.CheckForUpdate(); });
    EXPECT_EQ(updater.Status(), "Connection failed");
    EXPECT_EQ(messages, QStringList{"Connection failed"});
    EXPECT_TRUE(updater.Files().isEmpty());
}

TEST_F(OnlineUpdateTest, ServerThatNeverAnswersEndsWithConnectionFailed) {
    // Silent reads the request but never answers or closes. The stall timeout of 300 ms lets the
    // updater give up quickly instead of waiting for its usual limit.
    server.Serve("/online-update.txt", TestHttpsServer::Route{{}, TestHttpsServer::Mode::Silent});
    updater.SetStallTimeoutForTesting(300);
    Run([this] { updater.CheckForUpdate(); });
    EXPECT_EQ(updater.Status(), "Connection failed");
    EXPECT_EQ(messages, QStringList{"Connection failed"});
    ExpectIdle(false);
}

TEST_F(OnlineUpdateTest, MissingOrOversizedListIsReportedAndNothingIsListed) {
    struct Case {
        TestHttpsServer::Route route;
        QString message;
    } cases[] = {
        {{{}, TestHttpsServer::Mode::NotFound}, "Connection failed"},
        {{"Pellora v2.00  \n" + QByteArray("a.zip\n").repeated(180000)},
         "The update list from the server is not valid: the list is larger than 1 MB."},
        {{"Pellora v2.00  \n" + QByteArray(5000, 'a') + "\n"},
         "The update list from the server is not valid: a line of the list is longer than 4 KB."},
    };
    for (const Case& c : cases) {
        messages.clear();
        server.Serve("/online-update.txt", c.route);
        Run([this] { updater.CheckForUpdate(); });
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(updater.Files().isEmpty());
        ExpectIdle(false);
        // Every failure also removes whatever part of the list reached the work folder.
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{});
    }
}

TEST_F(OnlineUpdateTest, DownloadWithTheRightDigestIsKeptInTheDownloadFolder) {
    // 14 bytes repeated 5000 times gives 70,000 bytes, large enough to arrive in several reads.
    const QByteArray content = QByteArray("release bytes\n").repeated(5000);
    server.Serve("/files/pellora-1.95.tar.gz", content);
    server.Serve("/files/pellora-1.95.tar.gz.sha256", Sha256Line(content, "pellora-1.95.tar.gz"));
    // An older, executable file of the same name is replaced and the new one is not executable.
    QFile old(downloads.filePath("pellora-1.95.tar.gz"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    old.setPermissions(old.permissions() | QFileDevice::ExeOwner);

    CheckAndDownload("pellora-1.95.tar.gz");
    ASSERT_EQ(Downloaded(), QStringList{"pellora-1.95.tar.gz"});
    QFile kept(downloads.filePath("pellora-1.95.tar.gz"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    EXPECT_FALSE(kept.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(downloads.path())) << messages[0].toStdString();
    EXPECT_EQ(updater.Status(), "OK");
    ExpectIdle(true);
    // The digest is fetched before the file itself, which is how a missing digest can stop a
    // download before any file bytes are requested.
    EXPECT_EQ(server.Requests(),
              (QStringList{"/online-update.txt", "/files/pellora-1.95.tar.gz.sha256", "/files/pellora-1.95.tar.gz"}));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(OnlineUpdateTest, DownloadWithAWrongDigestIsDeleted) {
    const QByteArray content = "the real release";
    // The served file differs from the content the published digest was made from, so the check
    // after the download fails.
    server.Serve("/files/notes.txt", "a changed release");
    server.Serve("/files/notes.txt.sha256", Sha256Line(content, "notes.txt"));
    CheckAndDownload("notes.txt");
    EXPECT_EQ(Downloaded(), QStringList{});
    EXPECT_EQ(
        messages,
        QStringList{"\"notes.txt\" does not match the SHA-256 digest the server publishes for it and was deleted."});
    ExpectIdle(true);
}

TEST_F(OnlineUpdateTest, WithoutAValidPublishedDigestNothingIsDownloaded) {
    server.Serve("/files/notes.txt", "content");
    for (const TestHttpsServer::Route& digest :
         {TestHttpsServer::Route{{}, TestHttpsServer::Mode::NotFound}, TestHttpsServer::Route{"not a digest\n"}}) {
        server.Serve("/files/notes.txt.sha256", digest);
        CheckAndDownload("notes.txt");
        EXPECT_EQ(messages,
                  QStringList{
                      "The server publishes no valid SHA-256 digest for \"notes.txt\"; the file was not downloaded."});
        EXPECT_EQ(Downloaded(), QStringList{});
        ExpectIdle(true);
    }
    // In neither case was the file itself requested.
    EXPECT_FALSE(server.Requests().contains("/files/notes.txt"));
}

TEST_F(OnlineUpdateTest, StopDuringASlowDownloadRemovesThePartialFileAndEnablesDownload) {
    // 4 MiB of content in Stall mode: the server sends only the first 64 KiB and keeps the
    // connection open, so the download stays in progress until Stop.
    const QByteArray content(4 * 1024 * 1024, 'z');
    server.Serve("/files/pellora-1.95.tar.gz",
                 TestHttpsServer::Route{content, TestHttpsServer::Mode::Stall, 64 * 1024});
    server.Serve("/files/pellora-1.95.tar.gz.sha256", Sha256Line(content, "pellora-1.95.tar.gz"));
    Run([this] { updater.CheckForUpdate(); });
    messages.clear();
    qint64 seen = 0;
    qint64 announced = 0;
    QObject::connect(&updater, &TOnlineUpdate::progress, [&](qint64 received, qint64 total) {
        seen = received;
        announced = total;
    });
    QSignalSpy ended(&updater, &TOnlineUpdate::finished);
    updater.DownloadSelected("pellora-1.95.tar.gz");
    // Progress must report bytes received and a total equal to the Content-Length of 4,194,304.
    // This shows the transfer is really running when Stop is pressed.
    const bool started = WaitUntil([&] { return seen > 0 && announced == content.size(); });
    ASSERT_TRUE(started);
    EXPECT_TRUE(updater.StopEnabled());
    EXPECT_FALSE(updater.CheckEnabled());
    EXPECT_FALSE(updater.DownloadEnabled());
    updater.Stop();
    if (ended.isEmpty()) ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(Downloaded(), QStringList{});
    // A stop by the user is not reported as an error: no message, and the status stays OK.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(updater.Status(), "OK");
    ExpectIdle(true);
}

TEST_F(OnlineUpdateTest, DownloadCutShortEndsWithConnectionFailedAndNoFile) {
    const QByteArray content(512 * 1024, 'c');
    // CutShort sends 1000 of 524,288 bytes and then closes, so the body ends before its announced
    // length.
    server.Serve("/files/notes.txt", TestHttpsServer::Route{content, TestHttpsServer::Mode::CutShort, 1000});
    server.Serve("/files/notes.txt.sha256", Sha256Line(content, "notes.txt"));
    CheckAndDownload("notes.txt");
    EXPECT_EQ(updater.Status(), "Connection failed");
    EXPECT_TRUE(messages.isEmpty()) << "during a download the failure is shown in the status only";
    EXPECT_EQ(Downloaded(), QStringList{});
    ExpectIdle(true);
}

TEST_F(OnlineUpdateTest, StopDuringTheCheckLeavesNoListAndNoMessage) {
    // The list stalls after 10 bytes, so the check is still running when Stop is called.
    server.Serve("/online-update.txt", TestHttpsServer::Route{kNewerList, TestHttpsServer::Mode::Stall, 10});
    QSignalSpy ended(&updater, &TOnlineUpdate::finished);
    updater.CheckForUpdate();
    qint64 got = 0;
    // Connecting after CheckForUpdate is enough, because progress is only emitted later from the
    // event loop that WaitUntil runs.
    QObject::connect(&updater, &TOnlineUpdate::progress, [&](qint64 r, qint64) { got = r; });
    ASSERT_TRUE(WaitUntil([&] { return got > 0; }));
    updater.Stop();
    if (ended.isEmpty()) ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(updater.Files().isEmpty());
    EXPECT_EQ(updater.Status(), "OK");
    ExpectIdle(false);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(OnlineUpdateTest, OnlyNamesOfTheListCanBeDownloaded) {
    server.Serve("/files/other.bin", "x");
    server.Serve("/files/other.bin.sha256", Sha256Line("x", "other.bin"));
    Run([this] { updater.CheckForUpdate(); });
    // Neither a name outside the last list nor an empty name starts a transfer; only the list
    // request reaches the server.
    updater.DownloadSelected("other.bin");
    updater.DownloadSelected("");
    EXPECT_FALSE(updater.Busy());
    EXPECT_EQ(server.Requests(), QStringList{"/online-update.txt"});
}

TEST_F(OnlineUpdateTest, DefaultDownloadFolderIsTheUsersDownloadFolder) {
    TOnlineUpdate fresh;
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Without a download location from the platform, the home folder is the default.
    EXPECT_EQ(fresh.DownloadFolder(), expected.isEmpty() ? QDir::homePath() : expected);
    EXPECT_EQ(fresh.Status(), "OK");
    EXPECT_TRUE(fresh.CheckEnabled());
    EXPECT_FALSE(fresh.StopEnabled());
    EXPECT_FALSE(fresh.DownloadEnabled());
}
