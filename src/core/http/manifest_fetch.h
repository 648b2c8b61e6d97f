#pragma once

// The HTTP client's side of the update checks; part of the backends (see core/backends.h).

#include "core/http/update_sources.h"

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <optional>

namespace quirrel {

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

} // namespace quirrel
