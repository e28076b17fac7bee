#pragma once
// A small HTTPS server inside the test program, on 127.0.0.1 with a certificate made by
// openssl when the server starts. Only a client told to trust Certificate() accepts it.
#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslServer>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace pellora::test {

class TestHttpsServer : public QObject {
public:
    enum class Mode {
        Normal,    // the whole body
        NotFound,  // 404
        Stall,     // the headers and the first `partBytes` of the body, then nothing
        Silent,    // never answers
        CutShort,  // the headers and the first `partBytes`, then the connection is closed
    };
    struct Route {
        QByteArray body;
        Mode mode = Mode::Normal;
        qint64 partBytes = 0;
    };

    TestHttpsServer();
    // Makes the certificate and listens; false with the reason when that fails.
    bool Start(QString* why);
    QString Address() const;  // "https://127.0.0.1:<port>/"
    quint16 Port() const { return server_.serverPort(); }
    QSslCertificate Certificate() const { return certificate_; }

    void Serve(const QString& path, const Route& route) { routes_.insert(path, route); }
    void Serve(const QString& path, const QByteArray& body) { routes_.insert(path, Route{body}); }
    QStringList Requests() const { return requests_; }  // the paths asked for, in order

private:
    void Accept();
    void Answer(QSslSocket* socket, const QByteArray& request);

    QTemporaryDir dir_;
    QSslServer server_;
    QSslCertificate certificate_;
    QHash<QString, Route> routes_;
    QStringList requests_;
};

// Runs the event loop until `condition` holds; false when it still does not after 20 s.
// (Qt's QTRY macros would end a GoogleTest test silently.)
bool WaitUntil(const std::function<bool()>& condition);

// A text file's SHA-256 as "files/<name>.sha256" publishes it.
QByteArray Sha256Line(const QByteArray& content, const QByteArray& name);

}  // namespace pellora::test
