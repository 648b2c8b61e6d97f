#pragma once

#include "core/http/json_value.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quirrel {

// The outcome of one manifest fetch: a document, no document (an empty or null JSON body), or a
// failure with its reason. Only a failure is worth a line in the debug log.
struct ManifestFetch {
    std::optional<JsonValue> document;  // always a JSON object
    std::optional<QString> failure;
};

// Writes the debug line of a failed update check: the prefix, then the error.
void logManifestFailure(const QString& prefix, const QString& error);

// What the update checks read. Tests replace these. The manifest comes by default from the
// backends' HTTP client, which loads them on the first fetch.
struct UpdateSources {
    std::function<QCoro::Task<ManifestFetch>()> manifest;
    std::function<std::optional<QString>()> appVersion;  // none when the version is not known
};

UpdateSources& updateSources();

// Raised by a manifest reader for an error worth the debug line (not for a missing member).
class ManifestCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One update check: fetches the manifest and reads the document with `read`. A failed fetch, a
// ManifestCheckError or any other exception writes logPrefix and the error to the debug log; the
// result is none then, and never an exception.
template <typename Result>
QCoro::Task<std::optional<Result>> checkManifest(QString logPrefix,
                                                  std::function<std::optional<Result>(const JsonValue&)> read)
{
    QString error;
    try {
        const ManifestFetch fetched = co_await updateSources().manifest();
        if (!fetched.failure) {
            if (fetched.document)
                co_return read(*fetched.document);
            co_return std::nullopt;
        }
        error = *fetched.failure;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    logManifestFailure(logPrefix, error);
    co_return std::nullopt;
}

} // namespace quirrel
