/*
 * Supplies the default update sources. The manifest comes through the backends, which are loaded
 * on demand; a failed load becomes a failure result with its reason, not an exception. The
 * application's version is read from the application object.
 */
#include "core/http/update_sources.h"

#include "core/backends.h"

#include <QCoreApplication>
#include <QDebug>

namespace quirrel {

namespace {

// The version the application reports for itself, the one its title shows.
std::optional<QString> reportedAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An empty version counts as unknown.
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

QCoro::Task<ManifestFetch> fetchThroughBackends()
{
    const BackendsLoad load = loadBackends();
    if (!load.backends)
        co_return ManifestFetch{std::nullopt, QStringLiteral("no HTTP client: ") + load.failure};
    co_return co_await load.backends->fetchManifest();
}

} // namespace

UpdateSources& updateSources()
{
    static UpdateSources sources{&fetchThroughBackends, &reportedAppVersion};
    return sources;
}

void logManifestFailure(const QString& prefix, const QString& error)
{
    qDebug().noquote() << prefix + error;
}

} // namespace quirrel
