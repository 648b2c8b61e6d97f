#include "core/http/manifest_fetch.h"

#include "core/timing.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringBuilder>
#include <QTimer>

namespace quirrel {

namespace {

constexpr auto manifestPath = "software/app/midi_app_versions.json";

// A manifest is a few KiB; a body past this is refused as soon as it grows beyond it.
constexpr qint64 maxManifestSize = 1024 * 1024;
// How far the client reads ahead of us: the UI thread takes the body in pieces of this size.
constexpr qint64 readAhead = 64 * 1024;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// "application/json", "text/json" or any "<type>/<subtype>+json", parameters allowed.
bool isJsonMediaType(const QString& contentType)
{
    const QString mediaType = contentType.section(u';', 0, 0).trimmed().toLower();
    const qsizetype slash = mediaType.indexOf(u'/');
    if (slash <= 0 || slash == mediaType.size() - 1)
        return false;
    const QString subtype = mediaType.mid(slash + 1);
    return mediaType == u"application/json" || mediaType == u"text/json" || subtype.endsWith(u"+json");
}

bool isAllowedUrl(const QUrl& url, const ManifestServer& server)
{
    if (url.scheme() == u"https")
        return true;
    return server.allowLoopbackHttp && url.scheme() == u"http" && QHostAddress(url.host()).isLoopback();
}

QNetworkRequest manifestRequest(const QUrl& url, const ManifestServer& server)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // Following a redirect from https to plain http would let anyone on the path forge the manifest.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!server.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(server.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    return request;
}

// Aborts a reply that has not connected within the connect time-out, or that has connected but not
// finished within the transfer time-out: a server that accepts and never answers must not keep a
// page waiting for ever.
class ReplyDeadline : public QObject {
public:
    explicit ReplyDeadline(QNetworkReply* reply) : m_reply(reply)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyDeadline::expire);
        connect(reply, &QNetworkReply::encrypted, this, &ReplyDeadline::connected);
        connect(reply, &QNetworkReply::requestSent, this, &ReplyDeadline::connected);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyDeadline::connected);
        m_timer.start(timing().httpConnect);
    }

    // Why the reply was aborted, when it was.
    const std::optional<QString>& reason() const { return m_reason; }

private:
    void connected()
    {
        if (m_connected)
            return;
        m_connected = true;
        m_timer.start(timing().httpTransfer);
    }

    void expire()
    {
        m_reason = m_connected ? QStringLiteral("the update server did not answer in time")
                               : QStringLiteral("no connection to the update server in time");
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    QTimer m_timer;
    bool m_connected = false;
    std::optional<QString> m_reason;
};

// Takes the body in as it arrives and aborts the reply once it is larger than a manifest may be,
// so an endless or huge body costs neither memory nor a long stretch of the UI thread.
class BoundedBody : public QObject {
public:
    explicit BoundedBody(QNetworkReply* reply) : m_reply(reply)
    {
        reply->setReadBufferSize(readAhead);
        connect(reply, &QNetworkReply::readyRead, this, &BoundedBody::take);
    }

    bool tooLarge() const { return m_tooLarge; }

    // The whole body, once the reply has finished.
    QByteArray all()
    {
        take();
        return m_body;
    }

private:
    void take()
    {
        if (m_tooLarge)
            return;
        m_body += m_reply->read(maxManifestSize + 1 - m_body.size());
        if (m_body.size() <= maxManifestSize)
            return;
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
};

ManifestFetch failed(QString reason)
{
    return ManifestFetch{std::nullopt, std::move(reason)};
}

} // namespace

ManifestServer& manifestServer()
{
    static ManifestServer server{QUrl(QStringLiteral(QUIRREL_UPDATE_SERVER)), {}, false};
    return server;
}

QUrl manifestUrl()
{
    QUrl base = manifestServer().base;
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    return base.resolved(QUrl(QString::fromLatin1(manifestPath)));
}

ManifestFetch readManifestReply(int status, const QString& contentType, const QByteArray& body)
{
    if (!isSuccess(status))
        return failed(u"the update server answered with status " % QString::number(status));
    if (!isJsonMediaType(contentType))
        return failed(u"the reply is not JSON but \"" % contentType % u'"');
    if (body.trimmed().isEmpty())
        return {};
    QString error;
    std::optional<JsonValue> value = JsonValue::parse(body, &error);
    if (!value)
        return failed(u"the reply is not valid JSON: " % error);
    if (value->type() == JsonValue::Type::Null)
        return {};
    if (!value->isObject())
        return failed(QStringLiteral("the reply is not a JSON object"));
    return ManifestFetch{std::move(value), std::nullopt};
}

QCoro::Task<ManifestFetch> fetchManifest()
{
    try {
        const ManifestServer server = manifestServer();
        const QUrl url = manifestUrl();
        if (!isAllowedUrl(url, server))
            co_return failed(u"refusing to fetch the manifest without TLS from " % url.toDisplayString());

        QNetworkAccessManager client;  // a new client per fetch: nothing is shared between checks
        QNetworkReply* reply = client.get(manifestRequest(url, server));
        ReplyDeadline deadline(reply);
        BoundedBody body(reply);
        // Resumed from the event loop, not from inside the abort of an oversized body.
        if (!reply->isFinished())
            co_await qCoro(reply, &QNetworkReply::finished);

        if (body.tooLarge())
            co_return failed(QStringLiteral("the manifest is larger than 1 MiB"));
        if (deadline.reason())
            co_return failed(*deadline.reason());
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The client flags a status outside 2xx as an error too; that is reported as the status.
        if (reply->error() != QNetworkReply::NoError && (!status.isValid() || isSuccess(status.toInt())))
            co_return failed(reply->errorString());
        co_return readManifestReply(status.toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                                    body.all());
    } catch (const std::exception& e) {
        co_return failed(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return failed(QStringLiteral("unknown error"));
    }
}

} // namespace quirrel
