#pragma once

// A small HTTPS (or plain HTTP) server on 127.0.0.1 for the remote-image tests, running on a
// thread of its own. Its certificate is made for the run with openssl and trusted by the tests
// alone; no key is kept anywhere but in the run's temporary folder.

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace inkora::testing {

/// A certificate and key for 127.0.0.1, made by openssl in a temporary folder.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool valid() const { return !certificate.isNull() && !key.isNull(); }

    static TestCertificate make()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath("key.pem");
        const QString cert = dir.filePath("cert.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return TestCertificate();
        QFile certFile(cert);
        QFile keyFile(key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return TestCertificate();
        TestCertificate made;
        made.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        made.key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        return made;
    }
};

/// What one route answers: the raw head (status line and headers) and how the body is sent.
struct Route {
    QByteArray head;
    QByteArray body;
    /// Sends this many more bytes after `body` in chunks while the client reads, then closes.
    qint64 stream = 0;
    /// Never answers.
    bool silent = false;
};

class TestServer {
public:
    /// An HTTPS server when `certificate` is given, plain HTTP otherwise.
    explicit TestServer(QHash<QByteArray, Route> routes, const TestCertificate *certificate = nullptr)
        : m_routes(std::move(routes))
    {
        if (certificate)
            m_certificate = *certificate;
        m_tls = certificate != nullptr;
        std::promise<quint16> port;
        auto ready = port.get_future();
        m_thread.reset(QThread::create([this, &port] { serve(port); }));
        m_thread->start();
        m_port = ready.get();
    }
    ~TestServer()
    {
        QMetaObject::invokeMethod(m_loop.load(), &QEventLoop::quit, Qt::QueuedConnection);
        m_thread->wait();
    }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(m_port).arg(path);
    }
    /// Connections accepted so far.
    int connections() const { return m_connections.load(); }
    /// Body bytes handed to the socket by streaming routes.
    qint64 streamed() const { return m_streamed.load(); }

private:
    class Listener : public QTcpServer {
    public:
        std::function<void(qintptr)> onIncoming;

    protected:
        void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
    };

    void serve(std::promise<quint16> &port)
    {
        Listener listener;
        listener.onIncoming = [this, &listener](qintptr descriptor) { accept(descriptor, &listener); };
        listener.listen(QHostAddress::LocalHost, 0);
        QEventLoop loop;
        m_loop = &loop;
        port.set_value(listener.serverPort());
        loop.exec();
    }

    void accept(qintptr descriptor, QObject *parent)
    {
        ++m_connections;
        auto *socket = new QSslSocket(parent);
        socket->setSocketDescriptor(descriptor);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray path = request->split(' ').value(1);
            request->clear();
            answer(socket, m_routes.value(path, Route{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n", {}}));
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (m_tls) {
            socket->setLocalCertificate(m_certificate.certificate);
            socket->setPrivateKey(m_certificate.key);
            socket->startServerEncryption();
        }
    }

    void answer(QSslSocket *socket, const Route &route)
    {
        if (route.silent)
            return;
        socket->write(route.head + "Connection: close\r\n\r\n" + route.body);
        if (route.stream <= 0) {
            socket->disconnectFromHost();
            return;
        }
        // Stream while the client takes the bytes; a client that stops reading stops the stream.
        auto left = std::make_shared<qint64>(route.stream);
        auto pump = [this, socket, left] {
            while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 64 * 1024) {
                const qint64 n = std::min<qint64>(*left, 16 * 1024);
                socket->write(QByteArray(n, 'x'));
                *left -= n;
                m_streamed += n;
            }
            if (*left == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
        QObject::connect(socket, &QSslSocket::bytesWritten, socket, pump);
        pump();
    }

    QHash<QByteArray, Route> m_routes;
    TestCertificate m_certificate;
    bool m_tls = false;
    std::unique_ptr<QThread> m_thread;
    std::atomic<QEventLoop *> m_loop{nullptr};
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<qint64> m_streamed{0};
};

} // namespace inkora::testing
