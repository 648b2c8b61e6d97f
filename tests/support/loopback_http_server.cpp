/*
 * Serves one scripted HTTP reply on a local port, over TLS when given a self-signed certificate
 * made with the openssl command. Each accepted socket becomes a child of the server; serve gathers
 * its bytes until the header ends, records the request head once, and answer writes the reply by
 * its kind: nothing, a body cut in half, an endless stream fed by sendMore, or the whole reply
 * followed by a close. Tests read the recorded requests, the body bytes sent and whether all
 * clients closed.
 */
#include "support/loopback_http_server.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>

namespace quirrel::test {

std::optional<LoopbackCertificate> makeLoopbackCertificate()
{
    if (!QSslSocket::supportsSsl())
        return std::nullopt;
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString certPath = dir.filePath("cert.pem");
    const QString keyPath = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", keyPath, "-out", certPath});
    // Waits up to 20 seconds; a timeout, crash or nonzero exit gives no certificate.
    if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return std::nullopt;
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    LoopbackCertificate result{QSslCertificate(certFile.readAll(), QSsl::Pem),
                               QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    if (result.certificate.isNull() || result.key.isNull())
        return std::nullopt;
    return result;
}

LoopbackHttpServer::LoopbackHttpServer(ScriptedReply reply) : m_reply(std::move(reply))
{
    listen(new QTcpServer);
}

LoopbackHttpServer::LoopbackHttpServer(ScriptedReply reply, const LoopbackCertificate& tls)
    : m_reply(std::move(reply)), m_tls(true)
{
    // A silent server never reads or answers, so it listens over plain TCP and the handshake bytes
    // simply go unread.
    if (m_reply.kind == ScriptedReply::Kind::Silent) {
        listen(new QTcpServer);
        return;
    }
    auto* server = new QSslServer;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(tls.certificate);
    config.setPrivateKey(tls.key);
    // The server asks for no client certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    listen(server);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

void LoopbackHttpServer::listen(QTcpServer* server)
{
    m_server.reset(server);
    // QSslServer makes a connection pending only after its handshake, so accept receives sockets
    // ready for HTTP.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
    // No port is given, so the system picks a free one; baseUrl reads it back.
    server->listen(QHostAddress::LocalHost);
}

QUrl LoopbackHttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(m_tls ? "https" : "http");
    url.setHost("127.0.0.1");
    url.setPort(m_server->serverPort());
    url.setPath("/");
    return url;
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Parented so that clientsClosed finds the socket and the server deletes it.
        socket->setParent(this);
        // A silent socket stays connected and unread until the client gives up.
        if (m_reply.kind == ScriptedReply::Kind::Silent)
            continue;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        serve(socket);
    }
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    // Requests may arrive in pieces, so the socket's "pending" property keeps the bytes so far.
    // Example: "GET / HTTP/1.1\r\n" finds no end and is stored; after a further "\r\n" the end is
    // at 14 and "GET / HTTP/1.1" is recorded.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    const qsizetype end = pending.indexOf("\r\n\r\n");
    socket->setProperty("pending", pending);
    // "answered" makes each socket get one reply however many more bytes arrive.
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    m_requests.append(pending.left(end));
    answer(socket);
}

bool LoopbackHttpServer::clientsClosed() const
{
    const auto sockets = findChildren<QTcpSocket*>();
    return std::all_of(sockets.begin(), sockets.end(),
                       [](const QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; });
}

void LoopbackHttpServer::answer(QTcpSocket* socket)
{
    // A stalled request is recorded but gets no reply, and the socket stays open.
    if (m_reply.kind == ScriptedReply::Kind::Stall)
        return;
    const bool endless = m_reply.kind == ScriptedReply::Kind::Endless;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + " Scripted\r\n";
    if (!m_reply.contentType.isEmpty())
        head += "Content-Type: " + m_reply.contentType + "\r\n";
    head += m_reply.extraHeaders;
    // Without Content-Length and with Connection: close, only closing the connection ends the
    // body.
    if (!endless)
        head += "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (endless) {
        socket->write(head);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sendMore(socket); });
        sendMore(socket);
        return;
    }
    const bool half = m_reply.kind == ScriptedReply::Kind::CloseMidBody;
    // Example: a 10-byte body sends 5 bytes against a Content-Length of 10 and then closes.
    const QByteArray body = half ? m_reply.body.left(m_reply.body.size() / 2) : m_reply.body;
    m_bodyBytesSent += body.size();
    socket->write(head + body);
    // disconnectFromHost closes only after the written bytes have gone out.
    socket->disconnectFromHost();
}

// The reply's body over and over, keeping only a little in the socket's buffer.
void LoopbackHttpServer::sendMore(QTcpSocket* socket)
{
    // Refills only while less than 256 KiB waits to go out; each bytesWritten calls back in, so
    // the buffer stays bounded while the client reads.
    constexpr qint64 ahead = 256 * 1024;
    // An empty body would never raise bytesToWrite, and the loop below would not end.
    if (m_reply.body.isEmpty())
        return;
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < ahead) {
        socket->write(m_reply.body);
        m_bodyBytesSent += m_reply.body.size();
    }
}

} // namespace quirrel::test
