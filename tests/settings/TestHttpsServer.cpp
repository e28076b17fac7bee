#include "TestHttpsServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace pellora::test {

TestHttpsServer::TestHttpsServer() {
    // A TLS connection becomes pending once its handshake is done, after the TCP accept.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] { Accept(); });
}

bool TestHttpsServer::Start(QString* why) {
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The key is left unencrypted (-nodes) so it loads without a passphrase. The subjectAltName
    // covers both the name and the IP address that Address() uses.
    openssl.start(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
         cert, "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // A missing openssl, a timeout after 60 s or a non-zero exit all fail Start, with openssl's
    // output in the reason.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *why = QStringLiteral("openssl could not make a certificate: ") + QString::fromLocal8Bit(openssl.readAll()) +
               openssl.errorString();
        return false;
    }
    QFile keyFile(key), certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("the certificate files are missing");
        return false;
    }
    certificate_ = QSslCertificate(certFile.readAll(), QSsl::Pem);
    const QSslKey privateKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (certificate_.isNull() || privateKey.isNull()) {
        *why = QStringLiteral("the certificate or key does not load");
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate_);
    config.setPrivateKey(privateKey);
    // The server asks no certificate of its clients.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(config);
    // Port 0 lets the system pick a free port, which Address() and the tests read back from
    // serverPort().
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        *why = QStringLiteral("cannot listen: ") + server_.errorString();
        return false;
    }
    return true;
}

QString TestHttpsServer::Address() const { return QStringLiteral("https://127.0.0.1:%1/").arg(server_.serverPort()); }

void TestHttpsServer::Accept() {
    while (server_.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
        if (!socket) continue;
        // The request buffer lives on the heap for the socket's lifetime and is freed when the
        // socket is destroyed. The socket itself is deleted once it disconnects.
        auto* request = new QByteArray;
        auto read = [this, socket, request] {
            // Once the headers are complete, further data is ignored, so Answer runs only once per
            // connection.
            if (request->contains("\r\n\r\n")) return;
            *request += socket->readAll();
            if (request->contains("\r\n\r\n")) Answer(socket, *request);
        };
        QObject::connect(socket, &QSslSocket::readyRead, socket, read);
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
        // Data may already be buffered before readyRead is connected, so it is read once at once.
        read();
    }
}

void TestHttpsServer::Answer(QSslSocket* socket, const QByteArray& request) {
    // The path is the second word of the request line, percent-decoded; a path without a route is
    // answered with 404.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() >= 2 ? QString::fromUtf8(QByteArray::fromPercentEncoding(words[1])) : QString();
    requests_ << path;
    const auto it = routes_.constFind(path);
    const Route route = it == routes_.constEnd() ? Route{{}, Mode::NotFound} : *it;
    switch (route.mode) {
        case Mode::Silent:
            // Silent neither answers nor closes, leaving the client to time out.
            return;
        case Mode::NotFound:
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            socket->disconnectFromHost();
            return;
        case Mode::Normal:
        case Mode::Stall:
        case Mode::CutShort:
            break;
    }
    // Content-Length is always the full body size, even for Stall and CutShort, so the client
    // knows the body it got is short.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n");
    if (route.mode == Mode::Normal) {
        socket->write(route.body);
        socket->disconnectFromHost();
        return;
    }
    // Stall and CutShort send only the first partBytes. Stall then keeps the connection open,
    // while CutShort closes it.
    socket->write(route.body.left(route.partBytes));
    socket->flush();
    if (route.mode == Mode::CutShort) socket->disconnectFromHost();
}

bool WaitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // Gives up after 20 s; each turn runs pending events for up to 10 ms and sleeps 1 ms.
        if (clock.hasExpired(20000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QByteArray Sha256Line(const QByteArray& content, const QByteArray& name) {
    // One line in the layout of sha256sum: the lowercase hex digest, two spaces, the name, then a
    // newline.
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "  " + name + "\n";
}

}  // namespace pellora::test
