/*
 * Swaps the update checks' manifest and application-version sources for scripted ones, for an
 * immediate offline failure, or for the real fetch aimed at a test server. Each class copies the
 * global sources in its constructor and writes that copy back in its destructor, so nested objects
 * restore the originals only when destroyed in reverse order of creation. FakeUpdateSources' fetch
 * lambda reads its members at every call, so setters take effect for the next fetch.
 */
#include "support/fake_update_sources.h"

#include <QCoroTimer>

namespace quirrel::test {

namespace {
QCoro::Task<ManifestFetch> serve(ManifestFetch reply, std::chrono::milliseconds delay)
{
    // A zero delay skips the sleep, so the reply is ready as soon as the task is awaited.
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    co_return reply;
}
} // namespace

FakeUpdateSources::FakeUpdateSources() : m_saved(updateSources())
{
    setManifest("{}");
    updateSources().manifest = [this] {
        // Counted when the fetch starts, before any delay, so fetches() includes fetches still
        // waiting.
        ++m_fetches;
        // serve takes the reply by value, so a later setManifest or setFailure changes only later
        // fetches.
        return serve(m_reply, m_delay);
    };
    updateSources().appVersion = [this] { return m_appVersion; };
}

FakeUpdateSources::~FakeUpdateSources()
{
    updateSources() = m_saved;
}

void FakeUpdateSources::setManifest(const QByteArray& json)
{
    m_reply = readManifestReply(200, QStringLiteral("application/json"), json);
}

void FakeUpdateSources::setFailure(const QString& reason)
{
    m_reply = ManifestFetch{std::nullopt, reason};
}

void FakeUpdateSources::setAppVersion(std::optional<QString> version)
{
    m_appVersion = std::move(version);
}

void keepUpdateChecksOffline()
{
    updateSources().manifest = [] {
        return serve(ManifestFetch{std::nullopt, QStringLiteral("tests do not reach the update server")},
                     std::chrono::milliseconds{0});
    };
}

ManifestServerOverride::ManifestServerOverride(ManifestServer server)
    : m_savedServer(manifestServer()), m_savedSources(updateSources())
{
    manifestServer() = std::move(server);
    updateSources().manifest = &fetchManifest;
}

ManifestServerOverride::~ManifestServerOverride()
{
    manifestServer() = m_savedServer;
    updateSources() = m_savedSources;
}

} // namespace quirrel::test
