/*
 * Checks fetchManifest against a local scripted HTTP server. The tests cover the URL and request
 * it sends, and which statuses, content types and bodies give a document, no document or a
 * failure. They also cover refusal of plain http, the size bound, time-outs for stalled and silent
 * servers, and TLS trust and redirect rules. Each test shortens the timings, points a
 * ManifestServerOverride at the server and awaits the fetch. A ManifestFetch then holds a
 * document, a failure text, or neither for an empty or null body.
 */
#include "core/http/manifest_fetch.h"

#include "core/http/firmware_update_checker.h"
#include "support/async.h"
#include "support/debug_log_capture.h"
#include "support/fake_update_sources.h"
#include "support/loopback_http_server.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using Kind = ScriptedReply::Kind;

namespace {

// Uses the server's base URL with no extra trusted certificates and the third field true.
// RefusesPlainHttpUnlessAllowedForALoopbackAddress shows that this field permits plain http only
// for a loopback host.
ManifestServer plainServer(const LoopbackHttpServer& server)
{
    return ManifestServer{server.baseUrl(), {}, true};
}

// The largest body the fetch accepts; one byte more is refused.
constexpr qint64 maxManifestSize = 1024 * 1024;

// A valid manifest of exactly this many bytes.
QByteArray manifestOfSize(qint64 size)
{
    // The prefix {"padding":" is 12 bytes and the closing "} is 2, so a size of 20 pads with 6
    // x's. The size must be at least 14.
    QByteArray body = R"({"padding":")";
    body += QByteArray(size - body.size() - 2, 'x');
    return body + "\"}";
}

TEST(ManifestFetch, IsAnHttpsGetOfTheManifestPathOnTheBuiltInServer)
{
    // The built-in server comes from the QUIRREL_UPDATE_SERVER macro joined with the manifest
    // path, and it must use https.
    EXPECT_EQ(manifestUrl(), QUrl(QStringLiteral(QUIRREL_UPDATE_SERVER "/software/app/midi_app_versions.json")));
    EXPECT_EQ(manifestUrl().scheme(), "https");

    // A base URL with a path keeps that path, and the manifest path is appended after "/mirror".
    ManifestServerOverride prefixed(ManifestServer{QUrl("https://files.example.org/mirror"), {}, false});
    EXPECT_EQ(manifestUrl(), QUrl("https://files.example.org/mirror/software/app/midi_app_versions.json"));
}

TEST(ManifestFetch, ReadsTheObjectOfAJsonReply)
{
    ShortTimings timings;
    LoopbackHttpServer server({Kind::Answer, 200, "application/json; charset=utf-8", R"({"devices":{}})", {}});
    ManifestServerOverride target(plainServer(server));

    const ManifestFetch fetched = await(fetchManifest());

    ASSERT_FALSE(fetched.failure.has_value()) << fetched.failure->toStdString();
    ASSERT_TRUE(fetched.document.has_value());
    EXPECT_TRUE(fetched.document->member("devices")->isObject());
    // Exactly one request reaches the server: no retries and no extra requests.
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    // The request must be an HTTP/1.1 GET of the manifest path with an Accept header for JSON. The
    // header is searched lower-cased because header names are case-insensitive.
    EXPECT_TRUE(request.startsWith("GET /software/app/midi_app_versions.json HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.toLower().contains("\r\naccept: application/json")) << request.toStdString();
}

TEST(ManifestFetch, AcceptsOnlyTheStatusesAndBodiesOfAManifest)
{
    ShortTimings timings;
    enum class Outcome { Document, NoDocument, Failure };
    struct Case {
        const char* name;
        ScriptedReply reply;
        Outcome outcome;
    };
    const QByteArray manifest = R"({"latest_desktop_app_version":"2.0.0"})";
    // A document needs a 2xx status (299 included) and a JSON content type. Accepted types are
    // application/json, text/json or any +json suffix, matched regardless of case and parameters.
    // An empty or null body is no document but not a failure. Other statuses, other types, invalid
    // JSON, non-object values and cut or stalled transfers are failures.
    const Case cases[] = {
        {"200", {Kind::Answer, 200, "application/json", manifest, {}}, Outcome::Document},
        {"299", {Kind::Answer, 299, "application/json", manifest, {}}, Outcome::Document},
        {"text/json", {Kind::Answer, 200, "text/json", manifest, {}}, Outcome::Document},
        {"+json", {Kind::Answer, 200, "application/vnd.maker.versions+json", manifest, {}}, Outcome::Document},
        {"upper case", {Kind::Answer, 200, "Application/JSON;charset=UTF-8", manifest, {}}, Outcome::Document},
        {"empty body", {Kind::Answer, 200, "application/json", "", {}}, Outcome::NoDocument},
        {"null", {Kind::Answer, 200, "application/json", " null\n", {}}, Outcome::NoDocument},
        {"404", {Kind::Answer, 404, "application/json", manifest, {}}, Outcome::Failure},
        {"500", {Kind::Answer, 500, "application/json", manifest, {}}, Outcome::Failure},
        {"204 no content", {Kind::Answer, 204, "", "", {}}, Outcome::Failure},  // not labelled as JSON
        {"304", {Kind::Answer, 304, "application/json", "", {}}, Outcome::Failure},
        {"text/plain", {Kind::Answer, 200, "text/plain", manifest, {}}, Outcome::Failure},
        {"no content type", {Kind::Answer, 200, "", manifest, {}}, Outcome::Failure},
        {"jsonp", {Kind::Answer, 200, "application/jsonp", manifest, {}}, Outcome::Failure},
        {"invalid JSON", {Kind::Answer, 200, "application/json", "{\"devices\":", {}}, Outcome::Failure},
        {"array", {Kind::Answer, 200, "application/json", "[{}]", {}}, Outcome::Failure},
        {"number", {Kind::Answer, 200, "application/json", "2", {}}, Outcome::Failure},
        {"string", {Kind::Answer, 200, "application/json", "\"2.0.0\"", {}}, Outcome::Failure},
        {"closed mid-body", {Kind::CloseMidBody, 200, "application/json", manifest, {}}, Outcome::Failure},
        {"stalls", {Kind::Stall, 200, "application/json", manifest, {}}, Outcome::Failure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(c.reply);
        ManifestServerOverride target(plainServer(server));
        const ManifestFetch fetched = await(fetchManifest());
        // document and failure are never both set, and for NoDocument neither is.
        EXPECT_EQ(fetched.document.has_value(), c.outcome == Outcome::Document);
        EXPECT_EQ(fetched.failure.has_value(), c.outcome == Outcome::Failure);
    }
}

TEST(ManifestFetch, FailsWhenNothingListens)
{
    ShortTimings timings;
    QUrl gone;
    {
        // The server is destroyed at the end of this block, so its URL names a port where nothing
        // listens.
        LoopbackHttpServer server({});
        gone = server.baseUrl();
    }
    ManifestServerOverride target(ManifestServer{gone, {}, true});
    const ManifestFetch fetched = await(fetchManifest());
    EXPECT_TRUE(fetched.failure.has_value());
}

TEST(ManifestFetch, RefusesPlainHttpUnlessAllowedForALoopbackAddress)
{
    ShortTimings timings;
    LoopbackHttpServer server({Kind::Answer, 200, "application/json", "{}", {}});
    for (const QUrl& url : {server.baseUrl(), QUrl("http://updates.example.com/")}) {
        SCOPED_TRACE(url.toString().toStdString());
        // The loopback URL gets the flag false and the remote one gets it true, so each case lacks
        // one of the two conditions. Neither case may reach the loopback server.
        ManifestServerOverride target(ManifestServer{url, {}, url.host() != "127.0.0.1"});
        const ManifestFetch fetched = await(fetchManifest());
        EXPECT_TRUE(fetched.failure.has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// A stalled server must never freeze the user interface: the event loop keeps running while the fetch
// waits, and the fetch ends by itself after the time-out.
TEST(ManifestFetch, AStalledServerEndsInAFailureWhileTheEventLoopRuns)
{
    ShortTimings timings;
    LoopbackHttpServer server({Kind::Stall, 200, "application/json", "{}", {}});
    ManifestServerOverride target(plainServer(server));
    int ticks = 0;
    QTimer ticker;
    // The ticker fires every 10 ms only while the event loop runs, so a non-zero count shows the
    // wait did not block it.
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();

    const ManifestFetch fetched = await(fetchManifest());

    ASSERT_TRUE(fetched.failure.has_value());
    EXPECT_EQ(*fetched.failure, "the update server did not answer in time");
    // With httpTransfer at 1000 ms, for example, at least 900 ms must have passed.
    EXPECT_GE(clock.elapsed(), timing().httpTransfer.count() * 9 / 10); // coarse timers may fire 5% early
    EXPECT_GT(ticks, 0) << "the event loop ran during the wait";
}

TEST(ManifestFetch, TheChecksWriteTheirDebugLineOnlyForFailures)
{
    ShortTimings timings;
    struct Case {
        ScriptedReply reply;
        bool debugLine;
    };
    // Status, content-type, shape, stall and size failures each give one debug line. An empty or
    // null body, and a manifest whose firmware version is 4.0 rather than an integer, are no
    // update without a line.
    const Case cases[] = {
        {{Kind::Answer, 503, "application/json", "{}", {}}, true},
        {{Kind::Answer, 200, "text/plain", "{}", {}}, true},
        {{Kind::Answer, 200, "application/json", "[]", {}}, true},
        {{Kind::Stall, 200, "application/json", "{}", {}}, true},
        {{Kind::Answer, 200, "application/json", manifestOfSize(maxManifestSize + 1), {}}, true},
        {{Kind::Answer, 200, "application/json", "", {}}, false},
        {{Kind::Answer, 200, "application/json", "null", {}}, false},
        {{Kind::Answer, 200, "application/json", R"({"devices":{"Brenk":{"latest_firmware_version":4.0}}})", {}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body.left(80).toStdString() + " " + std::to_string(c.reply.status));
        LoopbackHttpServer server(c.reply);
        ManifestServerOverride target(plainServer(server));
        DebugLogCapture log;
        // Installed version 3 and key "Brenk"; no case here may produce an update.
        EXPECT_FALSE(await(FirmwareUpdateChecker::check(3, "Brenk")).has_value());
        EXPECT_EQ(log.linesStartingWith("FirmwareUpdateChecker.check failed: ").size(), c.debugLine ? 1 : 0);
    }
}

TEST(ManifestFetch, ReadsABodyOfOneMebibyteAndRefusesOneByteMore)
{
    ShortTimings timings;
    // The boundary pair: exactly maxManifestSize bytes parse, and one byte more fails.
    for (const qint64 size : {maxManifestSize, maxManifestSize + 1}) {
        SCOPED_TRACE(size);
        LoopbackHttpServer server({Kind::Answer, 200, "application/json", manifestOfSize(size), {}});
        ManifestServerOverride target(plainServer(server));
        const ManifestFetch fetched = await(fetchManifest());
        if (size == maxManifestSize) {
            EXPECT_FALSE(fetched.failure.has_value()) << fetched.failure->toStdString();
            EXPECT_TRUE(fetched.document.has_value());
        } else {
            ASSERT_TRUE(fetched.failure.has_value());
            // The size failure has its own text, distinct from the time-out messages.
            EXPECT_EQ(*fetched.failure, "the manifest is larger than 1 MiB");
            EXPECT_FALSE(fetched.document.has_value());
        }
    }
}

// A body that never ends is refused once it has passed the bound, long before the transfer
// time-out, and the client stops reading it.
TEST(ManifestFetch, AnEndlessBodyIsRefusedOnceItPassesTheBound)
{
    ShortTimings timings;
    timing().httpTransfer = Millis{generousWaitMs}; // only the size may end it
    // The body opens a JSON string that never closes, so no parse can end the fetch early.
    LoopbackHttpServer server({Kind::Endless, 200, "application/json", "{\"padding\":\"" + QByteArray(64 * 1024, 'x'), {}});
    ManifestServerOverride target(plainServer(server));

    const ManifestFetch fetched = await(fetchManifest());

    ASSERT_TRUE(fetched.failure.has_value());
    EXPECT_EQ(*fetched.failure, "the manifest is larger than 1 MiB");
    EXPECT_TRUE(waitUntil([&] { return server.clientsClosed(); })) << "the client must stop reading";
    // What the sockets held besides the bound: far less than an unbounded read would take.
    EXPECT_LT(server.bodyBytesSent(), 32 * maxManifestSize);
}

class ManifestFetchTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the certificate is made once and shared by all tests of the fixture. When it
        // cannot be made, each test is skipped rather than failed.
        static const std::optional<LoopbackCertificate> made = makeLoopbackCertificate();
        if (!made)
            GTEST_SKIP() << "no TLS backend or no openssl command to make a test certificate";
        certificate = *made;
    }

    LoopbackCertificate certificate;
    ShortTimings timings;
};

TEST_F(ManifestFetchTls, ReadsTheManifestFromAServerWhoseCertificateIsTrusted)
{
    LoopbackHttpServer server({Kind::Answer, 200, "application/json", R"({"devices":{}})", {}}, certificate);
    // The test certificate is supplied as the extra trusted one, and plain http is not allowed.
    ManifestServerOverride target(ManifestServer{server.baseUrl(), {certificate.certificate}, false});
    const ManifestFetch fetched = await(fetchManifest());
    ASSERT_FALSE(fetched.failure.has_value()) << fetched.failure->toStdString();
    EXPECT_TRUE(fetched.document.has_value());
}

TEST_F(ManifestFetchTls, RefusesAServerWhoseCertificateIsNotTrusted)
{
    LoopbackHttpServer server({Kind::Answer, 200, "application/json", R"({"devices":{}})", {}}, certificate);
    // Without the extra certificate the server's certificate is not trusted, so the fetch fails
    // before any request is recorded.
    ManifestServerOverride target(ManifestServer{server.baseUrl(), {}, false});
    const ManifestFetch fetched = await(fetchManifest());
    EXPECT_TRUE(fetched.failure.has_value());
    EXPECT_FALSE(fetched.document.has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ManifestFetchTls, RefusesARedirectToPlainHttp)
{
    LoopbackHttpServer plain({Kind::Answer, 200, "application/json", R"({"devices":{}})", {}});
    // The redirect target is the plain server's manifest path, sent by the TLS server with a 302
    // status.
    const QByteArray location = "Location: " + plain.baseUrl().toEncoded() + "software/app/midi_app_versions.json\r\n";
    LoopbackHttpServer server({Kind::Answer, 302, "text/html", "", location}, certificate);
    // Plain http is allowed here and the target is a loopback host, so the refusal must come from
    // the redirect itself.
    ManifestServerOverride target(ManifestServer{server.baseUrl(), {certificate.certificate}, true});
    const ManifestFetch fetched = await(fetchManifest());
    EXPECT_TRUE(fetched.failure.has_value());
    // Only the first request is made; the redirect is never followed to the plain server.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(ManifestFetchTls, GivesUpWhenNoConnectionIsMadeInTime)
{
    LoopbackHttpServer server({Kind::Silent, 200, "application/json", "{}", {}}, certificate);
    ManifestServerOverride target(ManifestServer{server.baseUrl(), {certificate.certificate}, false});
    QElapsedTimer clock;
    clock.start();
    const ManifestFetch fetched = await(fetchManifest());
    ASSERT_TRUE(fetched.failure.has_value());
    // This failure comes from the connect time-out, which is timed against httpConnect rather than
    // httpTransfer.
    EXPECT_EQ(*fetched.failure, "no connection to the update server in time");
    EXPECT_GE(clock.elapsed(), timing().httpConnect.count() * 9 / 10); // coarse timers may fire 5% early
}

} // namespace
