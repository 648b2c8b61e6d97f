#pragma once

#include "core/http/manifest_fetch.h"

#include <QByteArray>
#include <chrono>

namespace quirrel::test {

// Serves a scripted manifest and application version to the update checks for the lifetime of the
// object, and restores the real ones afterwards.
class FakeUpdateSources {
public:
    // An empty manifest object and application version 1.5.0.
    FakeUpdateSources();
    ~FakeUpdateSources();
    FakeUpdateSources(const FakeUpdateSources&) = delete;
    FakeUpdateSources& operator=(const FakeUpdateSources&) = delete;

    // The manifest as served with status 200 and a JSON content type.
    void setManifest(const QByteArray& json);
    void setFailure(const QString& reason);
    void setAppVersion(std::optional<QString> version);
    // Every fetch completes only after this long.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

    int fetches() const { return m_fetches; }

private:
    UpdateSources m_saved;
    ManifestFetch m_reply;
    std::optional<QString> m_appVersion{QStringLiteral("1.5.0")};
    std::chrono::milliseconds m_delay{0};
    int m_fetches = 0;
};

// Makes every update check of the test run fail at once, without a network, unless a test serves
// the manifest itself (FakeUpdateSources) or points the real fetch at its own server.
void keepUpdateChecksOffline();

// Points the real fetch at a test server for the lifetime of the object; the update checks then
// use the real fetch.
class ManifestServerOverride {
public:
    explicit ManifestServerOverride(ManifestServer server);
    ~ManifestServerOverride();
    ManifestServerOverride(const ManifestServerOverride&) = delete;
    ManifestServerOverride& operator=(const ManifestServerOverride&) = delete;

private:
    ManifestServer m_savedServer;
    UpdateSources m_savedSources;
};

} // namespace quirrel::test
