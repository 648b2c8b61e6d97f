#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace quirrel::test {

// What the server does with every request it receives.
struct ScriptedReply {
    enum class Kind {
        Answer,        // status line, headers, the whole body, then close
        Stall,         // accept and read the request, never answer
        CloseMidBody,  // announce the whole body, send half of it, then close
        Silent,        // accept the connection, read nothing, never answer (not even a TLS handshake)
        Endless,       // the body without a length, then more of it for as long as the client reads
    };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray contentType = "application/json";  // no Content-Type header when empty
    QByteArray body;
    QByteArray extraHeaders;  // complete header lines, each ending in \r\n
};

// A self-signed certificate for 127.0.0.1 and its key, made for one test run.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// Makes one with the openssl command; none when that is not possible here.
std::optional<LoopbackCertificate> makeLoopbackCertificate();

// An HTTP(S) server on 127.0.0.1 that answers every request with one scripted reply.
class LoopbackHttpServer : public QObject {
public:
    explicit LoopbackHttpServer(ScriptedReply reply);
    // Serves over TLS (unless the reply is Silent, which never gets that far).
    LoopbackHttpServer(ScriptedReply reply, const LoopbackCertificate& tls);
    ~LoopbackHttpServer() override;

    QUrl baseUrl() const;
    // The request line and headers of every request received, in order.
    const QList<QByteArray>& requests() const { return m_requests; }
    // Body bytes handed to the sockets so far, and whether every client has closed.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    bool clientsClosed() const;

private:
    void listen(QTcpServer* server);
    void accept();
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket);
    void sendMore(QTcpSocket* socket);

    ScriptedReply m_reply;
    bool m_tls = false;
    std::unique_ptr<QTcpServer> m_server;
    QList<QByteArray> m_requests;
    qint64 m_bodyBytesSent = 0;
};

} // namespace quirrel::test
