/*
 * Checks the update server for a new version and downloads a listed file, one transfer at a time.
 * A check fetches the list into a work file and parses it. A download first fetches
 * "<name>.sha256" into memory, then streams the file into a QSaveFile while hashing it, and
 * commits only when the hash matches. Each command sets `step_` and calls `Start`; the reply's
 * signals feed `ReadBody`, which routes chunks by `step_`, and `TransferEnded`, which hands off to
 * `ListEnded`, `DigestEnded` or `FileEnded`. `Busy()` rejects commands while a step runs, and
 * every path that ends a step calls `Idle` and emits `finished`.
 */
#include "settings/OnlineUpdate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <utility>

#include "platform/PlatformPaths.h"
#include "settings/UpdateList.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// Used both as the list's name under the work folder and as its path relative to the server base.
const QString kListName = QStringLiteral("online-update.txt");
const QString kHeaderName = QStringLiteral("Head.txt");

// The scheme is lowercased before comparing, so "HTTPS" passes. With `httpsOnly` false, plain
// "http" is accepted too; a URL without a host is always rejected.
bool IsWebAddress(const QUrl& url, bool httpsOnly) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || (!httpsOnly && scheme == QLatin1String("http")));
}

}  // namespace

QString TOnlineUpdate::TryToConnectText() { return Tr("Update", "13", "Try to connect") + QStringLiteral(" ...."); }
QString TOnlineUpdate::ConnectedText() { return Tr("Update", "15", "Connected"); }
QString TOnlineUpdate::ConnectionFailedText() { return Tr("Update", "16", "Connection failed"); }
QString TOnlineUpdate::OkText() { return Tr("Update", "14", "OK"); }

TOnlineUpdate::TOnlineUpdate(QObject* parent) : QObject(parent), status_(Tr("Update", "17", "OK")) {
    // A redirect may not leave HTTPS.
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Disconnecting before the abort keeps `TransferEnded` and the end handlers from running on a
// half-destroyed object. Only the partial list file is removed here; the header file is left in
// place.
TOnlineUpdate::~TOnlineUpdate() {
    if (reply_) {
        stopped_ = true;
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    download_.reset();  // an unfinished download is discarded
    if (listFile_) listFile_->remove();
}

// Order of choice: the folder that was set, then Qt's download location, then the home folder when
// Qt reports none.
QString TOnlineUpdate::DownloadFolder() const {
    if (!downloadFolder_.isEmpty()) return downloadFolder_;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// An unset work folder means the private temporary folder; the list and header files always share
// one folder.
QString TOnlineUpdate::ListFilePath() const {
    return QDir(workFolder_.isEmpty() ? PrivateTempDir() : workFolder_).filePath(kListName);
}

QString TOnlineUpdate::HeaderFilePath() const {
    return QDir(workFolder_.isEmpty() ? PrivateTempDir() : workFolder_).filePath(kHeaderName);
}

// Changes the status line. `Tell` below leaves the status as it is.
void TOnlineUpdate::SetStatus(const QString& text) {
    status_ = text;
    emit changed();
}

// `changed` is emitted before the message, so the window shows the new state while the message is
// up. With no `showInfo` set, the text is dropped.
void TOnlineUpdate::Tell(const QString& text) {
    emit changed();
    if (showInfo) showInfo(text);
}

// Query and fragment are removed and the path gets a trailing "/". For example, a path "/u"
// becomes "/u/" and an empty path becomes "/", so `FileUrl` can append relative names. StrictMode
// makes malformed text an invalid URL, which the HTTPS test then rejects.
QUrl TOnlineUpdate::ServerBase() {
    const QString address = server_.trimmed();
    if (address.isEmpty()) {
        Tell(QStringLiteral("No update server is configured (setting \"updateserver\")."));
        return {};
    }
    QUrl url(address, QUrl::StrictMode);
    if (!IsWebAddress(url, true)) {
        Tell(QStringLiteral("The update server address must begin with \"https://\": ") + address);
        return {};
    }
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

// The path is set in DecodedMode, so a name containing "%" or a space is encoded as data rather
// than read as an escape. With base path "/u/", "files/a.zip" gives "/u/files/a.zip".
QUrl TOnlineUpdate::FileUrl(const QString& relative) const {
    QUrl url = base_;
    url.setPath(base_.path(QUrl::FullyDecoded) + relative, QUrl::DecodedMode);
    return url;
}

// Ends every step. `progress(0, 0)` resets the bar, and clearing `stopped_` keeps the next
// transfer from being taken as stopped.
void TOnlineUpdate::Idle(bool downloadEnabled) {
    step_ = Step::Idle;
    checkEnabled_ = true;
    stopEnabled_ = false;
    downloadEnabled_ = downloadEnabled;
    stopped_ = false;
    emit progress(0, 0);
    emit changed();
}

// The old list file is deleted and `files_` cleared, so `DownloadSelected` cannot use names from
// an earlier list. The list file is opened before the home page is shown; if it cannot be written,
// the check ends at once with `finished`.
void TOnlineUpdate::CheckForUpdate() {
    if (Busy()) return;
    const QUrl base = ServerBase();
    if (base.isEmpty()) return;
    base_ = base;
    QFile::remove(ListFilePath());
    step_ = Step::List;
    stopped_ = false;
    checkEnabled_ = false;
    stopEnabled_ = true;
    downloadEnabled_ = false;
    files_.clear();
    news_.clear();
    status_ = TryToConnectText();
    emit progress(0, 0);
    emit changed();

    listFile_ = std::make_unique<QFile>(ListFilePath());
    if (!listFile_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        listFile_.reset();
        Idle(false);
        SetStatus(OkText());
        Tell(QStringLiteral("Can not write ") + ListFilePath());
        emit finished();
        return;
    }
    const QUrl home(homePage_.trimmed(), QUrl::StrictMode);
    // The home page is opened only when it is an http or https address, through the callback when
    // one is set.
    if (!homePage_.trimmed().isEmpty() && IsWebAddress(home, false)) {
        if (openHomePage)
            openHomePage(home);
        else
            QDesktopServices::openUrl(home);
    }
    Start(FileUrl(kListName), kMaxUpdateListSize);
}

// Starts a download with the digest: the file itself is requested only by `StartFileDownload`,
// after `DigestEnded` has accepted the digest.
void TOnlineUpdate::DownloadSelected(const QString& name) {
    // Only a name of the list read last can be fetched.
    if (Busy() || name.isEmpty() || !files_.contains(name)) return;
    const QUrl base = ServerBase();
    if (base.isEmpty()) return;
    base_ = base;
    downloadName_ = name;
    expectedDigest_.clear();
    digestText_.clear();
    step_ = Step::Digest;
    stopped_ = false;
    checkEnabled_ = false;
    stopEnabled_ = true;
    downloadEnabled_ = false;
    emit progress(0, 0);
    emit changed();
    Start(FileUrl(QStringLiteral("files/") + name + QStringLiteral(".sha256")), kMaxDigestFileSize);
}

// `stopped_` makes the end handlers report "OK" instead of a failure. The abort ends the reply,
// and its `finished` signal leads into `TransferEnded` as usual.
void TOnlineUpdate::Stop() {
    if (!reply_) return;
    stopped_ = true;
    downloadEnabled_ = false;
    emit changed();
    reply_->abort();
}

// Counters are reset before `get`, because the reply's signals use them. A limit of 0 means no
// cap; it is used for the file itself. The transfer timeout turns a transfer that stalls longer
// than `stallTimeoutMs_` into a failed one. AlwaysNetwork keeps a cached list or digest from being
// served.
void TOnlineUpdate::Start(const QUrl& url, qint64 limit) {
    QNetworkRequest request(url);
    request.setTransferTimeout(stallTimeoutMs_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", OwnBanner().trimmed().toUtf8());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCertificates_.isEmpty()) ssl.addCaCertificates(extraCertificates_);
    request.setSslConfiguration(ssl);

    limit_ = limit;
    received_ = 0;
    total_ = -1;
    tooLarge_ = false;
    writeFailed_ = false;
    connected_ = false;
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::encrypted, this, &TOnlineUpdate::SetConnected);
    // A declared length over the limit aborts before any body is read. Without a length header,
    // `total_` stays -1 and only `ReadBody`'s running count enforces the limit.
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        SetConnected();
        WriteHeaderFile();
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        const qint64 declared = length.isValid() ? length.toLongLong() : -1;
        total_ = declared;
        if (limit_ > 0 && declared > limit_) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::readyRead, this, &TOnlineUpdate::ReadBody);
    connect(reply_, &QNetworkReply::finished, this, &TOnlineUpdate::TransferEnded);
}

// Reached from both `encrypted` and the header signal; the flag makes the status change once per
// transfer.
void TOnlineUpdate::SetConnected() {
    if (connected_) return;
    connected_ = true;
    SetStatus(ConnectedText());
}

// Skipped for the digest step. Rewritten on each header change, e.g. "HTTP 200" followed by one
// "Name: value" line per header, each ending in CRLF. The code is 0 when the reply carries no HTTP
// status.
void TOnlineUpdate::WriteHeaderFile() {
    if (step_ == Step::Digest) return;
    QFile header(HeaderFilePath());
    if (!header.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const int code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    header.write("HTTP " + QByteArray::number(code) + "\r\n");
    for (const auto& pair : reply_->rawHeaderPairs()) header.write(pair.first + ": " + pair.second + "\r\n");
}

// Bytes are counted before they are stored. For example, with a limit of 1000 and 900 already
// received, a 200-byte chunk gives 1100, which aborts without writing that chunk.
void TOnlineUpdate::ReadBody() {
    if (!reply_) return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
    received_ += chunk.size();
    if (limit_ > 0 && received_ > limit_) {
        tooLarge_ = true;
        reply_->abort();
        return;
    }
    bool written = true;
    switch (step_) {
        case Step::List:
            written = listFile_->write(chunk) == chunk.size();
            break;
        case Step::Digest:
            digestText_ += chunk;
            break;
        case Step::File:
            hash_.addData(chunk);
            written = download_->write(chunk) == chunk.size();
            break;
        case Step::Idle:
            break;
    }
    if (!written) {
        writeFailed_ = true;
        reply_->abort();
        return;
    }
    // Every packet moves the bar (the reply's own progress signal is thinned out in time).
    emit progress(received_, total_);
}

// `ReadBody` runs first only on success, so the last chunk is stored or rejected before the step
// is judged. `answered` is true when the server sent an HTTP status at all, even an error such as
// 404.
void TOnlineUpdate::TransferEnded() {
    QNetworkReply* const ending = reply_;
    if (!ending) return;
    if (ending->error() == QNetworkReply::NoError) ReadBody();
    if (reply_ != ending) return;  // the last read ended the transfer, which was handled then
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    switch (step_) {
        case Step::List:
            ListEnded(failed, tooLarge_);
            break;
        case Step::Digest:
            DigestEnded(failed, answered, tooLarge_);
            break;
        case Step::File:
            FileEnded(failed, writeFailed_);
            break;
        case Step::Idle:
            break;
    }
}

// `tooLarge` also makes `failed` true, because it comes from an abort; it is kept apart so that it
// is reported as an invalid list rather than as a lost connection. The list and header files are
// deleted on every outcome.
void TOnlineUpdate::ListEnded(bool failed, bool tooLarge) {
    listFile_->close();
    const QString listPath = listFile_->fileName();
    listFile_.reset();
    auto cleanUp = [&] {
        QFile::remove(listPath);
        QFile::remove(HeaderFilePath());
    };
    if (stopped_ || (failed && !tooLarge)) {
        const bool byStop = stopped_;
        cleanUp();
        Idle(false);
        if (byStop) {
            SetStatus(OkText());
        } else {
            SetStatus(ConnectionFailedText());
            Tell(ConnectionFailedText());
        }
        emit finished();
        return;
    }
    QByteArray data;
    QFile list(listPath);
    // One byte more than the cap is read, so the parser can tell a list that exceeds it.
    if (!tooLarge && list.open(QIODevice::ReadOnly)) data = list.read(kMaxUpdateListSize + 1);
    list.close();
    cleanUp();
    // This reason is kept only when the parser is skipped because the list is too large; otherwise
    // `ParseUpdateList` receives `&why`.
    QString why = QStringLiteral("the list is larger than 1 MB");
    const std::optional<UpdateList> parsed = tooLarge ? std::nullopt : ParseUpdateList(data, OwnBanner(), &why);
    if (!parsed) {
        Idle(false);
        SetStatus(OkText());
        Tell(QStringLiteral("The update list from the server is not valid: ") + why + QStringLiteral("."));
    } else if (parsed->newVersion) {
        files_ = parsed->files;
        news_ = parsed->news;
        Idle(true);
        SetStatus(OkText());
        Tell(Tr("Update", "10", "New version available") + QStringLiteral(" !"));
    } else {
        Idle(false);
        SetStatus(OkText());
        Tell(Tr("Update", "11", "No new version available") + QStringLiteral(" !"));
    }
    emit finished();
}

// After a stop or a failure, downloading stays enabled, because the list read earlier is still
// valid.
void TOnlineUpdate::DigestEnded(bool failed, bool answered, bool tooLarge) {
    if (stopped_) {
        Idle(true);
        SetStatus(OkText());
        emit finished();
        return;
    }
    // No HTTP answer and no size abort means the connection failed, which is shown in the status
    // only. An error status or an oversized digest falls through to the "no valid digest" message.
    if (failed && !answered && !tooLarge) {
        Idle(true);
        SetStatus(ConnectionFailedText());
        emit finished();
        return;
    }
    const std::optional<QByteArray> digest = failed ? std::nullopt : ParseDigest(digestText_);
    if (!digest) {
        Idle(true);
        SetStatus(OkText());
        Tell(QStringLiteral("The server publishes no valid SHA-256 digest for \"") + downloadName_ +
             QStringLiteral("\"; the file was not downloaded."));
        emit finished();
        return;
    }
    expectedDigest_ = *digest;
    StartFileDownload();
}

// QSaveFile writes to a temporary file and renames it on `commit`. With the direct-write fallback
// off, the target is never written in place. The hash is reset before `step_` turns to File, so
// only bytes of this file are hashed.
void TOnlineUpdate::StartFileDownload() {
    const QString folder = DownloadFolder();
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(downloadName_);
    // The file appears under its name only once its digest was found right.
    download_ = std::make_unique<QSaveFile>(target);
    download_->setDirectWriteFallback(false);
    if (!download_->open(QIODevice::WriteOnly)) {
        download_.reset();
        Idle(true);
        SetStatus(OkText());
        Tell(QStringLiteral("Can not write ") + target);
        emit finished();
        return;
    }
    hash_.reset();
    step_ = Step::File;
    Start(FileUrl(QStringLiteral("files/") + downloadName_), 0);
}

// `writeFailed` comes from an abort in `ReadBody`, so it arrives with `failed` set and `stopped_`
// clear, and it gets the "Can not write" message instead of a connection failure. Dropping the
// QSaveFile without `commit` discards what was received.
void TOnlineUpdate::FileEnded(bool failed, bool writeFailed) {
    QFile::remove(HeaderFilePath());
    std::unique_ptr<QSaveFile> file = std::move(download_);
    const QString target = file->fileName();
    if (stopped_ || failed) {
        const bool byStop = stopped_ && !writeFailed;
        file.reset();  // discards what was received
        Idle(true);
        if (writeFailed) {
            SetStatus(OkText());
            Tell(QStringLiteral("Can not write ") + target);
        } else {
            SetStatus(byStop ? OkText() : ConnectionFailedText());
        }
        emit finished();
        return;
    }
    // The raw SHA-256 of all bytes received is compared with the bytes `ParseDigest` returned.
    if (hash_.result() != expectedDigest_) {
        file.reset();
        Idle(true);
        SetStatus(OkText());
        Tell(QStringLiteral("\"") + downloadName_ +
             QStringLiteral("\" does not match the SHA-256 digest the server publishes for it and was deleted."));
        emit finished();
        return;
    }
    // `commit` can still fail at the rename, which is reported like any other write failure.
    const bool saved = file->commit();
    file.reset();
    Idle(true);
    SetStatus(OkText());
    if (saved) {
        // Never executable, whatever a file of the same name was before.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                          QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        Tell(QStringLiteral("Downloaded \"") + downloadName_ + QStringLiteral("\" into your download folder ") +
             QDir::toNativeSeparators(DownloadFolder()) + QStringLiteral(" !"));
    } else {
        Tell(QStringLiteral("Can not write ") + target);
    }
    emit finished();
}

}  // namespace pellora
