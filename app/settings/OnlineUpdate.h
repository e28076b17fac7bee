#pragma once
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QFile;
class QNetworkReply;
class QSaveFile;

namespace pellora {

// The update check and download behind the "Update" tab: fetches "online-update.txt" from the
// update server, and downloads a listed file from its "files/" folder into the user's download
// folder, keeping it only when its SHA-256 equals the digest published beside it.
// HTTPS only, with the system's certificate checks. A download is never run or opened.
// The tab is a window over this object: it calls the three commands and shows the state.
class TOnlineUpdate : public QObject {
    Q_OBJECT
public:
    explicit TOnlineUpdate(QObject* parent = nullptr);
    ~TOnlineUpdate() override;

    // Settings of the deployment; both are empty unless configured.
    void SetServer(const QString& address) { server_ = address; }
    void SetHomePage(const QString& address) { homePage_ = address; }
    // Where the work files go (default: the private temporary folder) and the downloads
    // (default: the user's download folder).
    void SetWorkFolder(const QString& folder) { workFolder_ = folder; }
    void SetDownloadFolder(const QString& folder) { downloadFolder_ = folder; }
    QString DownloadFolder() const;

    // For tests only: a certificate trusted besides the system's, and a shorter time after
    // which a transfer that receives nothing ends as failed.
    void TrustAlsoForTesting(const QList<QSslCertificate>& certificates) { extraCertificates_ = certificates; }
    void SetStallTimeoutForTesting(int milliseconds) { stallTimeoutMs_ = milliseconds; }

    // How messages reach the user and how the home page is shown.
    std::function<void(const QString&)> showInfo;
    std::function<void(const QUrl&)> openHomePage;

    void CheckForUpdate();
    void DownloadSelected(const QString& name);
    void Stop();

    bool Busy() const { return step_ != Step::Idle; }
    bool CheckEnabled() const { return checkEnabled_; }
    bool StopEnabled() const { return stopEnabled_; }
    bool DownloadEnabled() const { return downloadEnabled_; }
    QString Status() const { return status_; }
    QStringList Files() const { return files_; }
    QString News() const { return news_; }

    // The status texts and messages.
    static QString TryToConnectText();
    static QString ConnectedText();
    static QString ConnectionFailedText();
    static QString OkText();

signals:
    void changed();                                // buttons, status, file list or news
    void progress(qint64 received, qint64 total);  // (0, 0) resets the bar
    void finished();                               // a check or a download has ended

private:
    enum class Step { Idle, List, Digest, File };

    // The server address as a base URL ending in "/", or an empty URL after telling why.
    QUrl ServerBase();
    QUrl FileUrl(const QString& relative) const;
    void Start(const QUrl& url, qint64 limit);
    void ReadBody();
    void SetConnected();
    void WriteHeaderFile();
    void TransferEnded();
    void ListEnded(bool failed, bool tooLarge);
    void DigestEnded(bool failed, bool answered, bool tooLarge);
    void FileEnded(bool failed, bool writeFailed);
    void StartFileDownload();
    void Idle(bool downloadEnabled);
    void SetStatus(const QString& text);
    void Tell(const QString& text);
    QString ListFilePath() const;
    QString HeaderFilePath() const;

    QNetworkAccessManager network_;
    QString server_;
    QString homePage_;
    QString workFolder_;
    QString downloadFolder_;
    QList<QSslCertificate> extraCertificates_;
    int stallTimeoutMs_ = 30000;

    Step step_ = Step::Idle;
    QUrl base_;
    QNetworkReply* reply_ = nullptr;
    qint64 limit_ = 0;
    qint64 received_ = 0;
    qint64 total_ = -1;  // the declared length, when there is one
    bool tooLarge_ = false;
    bool writeFailed_ = false;
    bool connected_ = false;
    bool stopped_ = false;
    std::unique_ptr<QFile> listFile_;
    QByteArray digestText_;
    std::unique_ptr<QSaveFile> download_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    QByteArray expectedDigest_;
    QString downloadName_;

    bool checkEnabled_ = true;
    bool stopEnabled_ = false;
    bool downloadEnabled_ = false;
    QString status_;
    QStringList files_;
    QString news_;
};

}  // namespace pellora
