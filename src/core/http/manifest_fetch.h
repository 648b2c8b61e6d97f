#pragma once

#include "core/http/json_value.h"

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace quirrel {

// The outcome of one manifest fetch: a document, no document (an empty or null JSON body), or a
// failure with its reason. Only a failure is worth a line in the debug log.
struct ManifestFetch {
    std::optional<JsonValue> document;  // always a JSON object
    std::optional<QString> failure;
};

// Where the manifest is fetched from. The application uses the server fixed at build time; tests
// point it at a loopback server of their own.
struct ManifestServer {
    QUrl base;
    QList<QSslCertificate> extraCaCertificates;  // trusted besides the system's certificates
    bool allowLoopbackHttp = false;              // plain http, and only to a loopback address
};

ManifestServer& manifestServer();

// The manifest's address on the configured server.
QUrl manifestUrl();

// Reads a finished reply: only a 2xx status, and a body labelled as JSON that holds an object.
ManifestFetch readManifestReply(int status, const QString& contentType, const QByteArray& body);

// Fetches the manifest with a new HTTP client. Never throws; every error is a failure.
QCoro::Task<ManifestFetch> fetchManifest();

// What the update checks read. Tests replace these.
struct UpdateSources {
    std::function<QCoro::Task<ManifestFetch>()> manifest;
    std::function<std::optional<QString>()> appVersion;  // none when the version is not known
};

UpdateSources& updateSources();

} // namespace quirrel
