/*
 * Tests DeferredPortService, which calls its loader only at start() and until then lists no ports,
 * refuses connects and sends nothing. With fake backends it then forwards ports, connects, message
 * sizes, foreign connections, sends, input and losses to the service the backends opened. That
 * service's unusable reason becomes the error of a refused connect. With a module path that names
 * no file, or a file that is no library, start still emits started, but no ports exist, the reason
 * says so and the failed load is logged once.
 */
#include "core/usb/deferred_port_service.h"

#include "support/async.h"
#include "support/debug_log_capture.h"
#include "support/fake_midi_port_service.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// The port service the fake backends opened last; it belongs to the service that forwards to it.
FakeMidiPortService* opened = nullptr;

// Each call builds a new fake with one port and keeps a non-owning pointer in `opened`, so the
// test can drive the fake the service owns.
std::unique_ptr<MidiPortService> openFake()
{
    auto service = std::make_unique<FakeMidiPortService>();
    service->addPort(QStringLiteral("BRENK"));
    opened = service.get();
    return service;
}

QCoro::Task<ManifestFetch> noManifest()
{
    co_return ManifestFetch{};
}

const Backends fakeBackends{&openFake, &noManifest};

TEST(DeferredPortService, OpensNothingUntilStartedThenForwardsToTheBackendsService)
{
    // Reset so the check after start proves this service's start opened a fake, not an earlier
    // test's.
    opened = nullptr;
    int loads = 0;
    DeferredPortService service([&] {
        ++loads;
        return BackendsLoad{&fakeBackends, {}};
    });
    QSignalSpy started(&service, &MidiPortService::started);
    EXPECT_FALSE(service.isStarted());
    EXPECT_FALSE(service.hasMidiSystem());
    EXPECT_TRUE(service.ports().isEmpty());
    EXPECT_THROW(service.connectPort(QStringLiteral("1")), MidiPortError);
    EXPECT_EQ(service.send({}, Bytes{0xF8}), 0u);
    EXPECT_EQ(loads, 0) << "the backends are loaded at the start, after the first frame";

    service.start();
    // A second start neither loads the backends again nor emits started again.
    service.start();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(started.count(), 1);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(service.isStarted());
    EXPECT_TRUE(service.hasMidiSystem());
    EXPECT_TRUE(service.unusableReason().isEmpty());
    const QList<MidiPort> ports = service.ports();
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports[0].name, "BRENK");

    QSignalSpy input(&service, &MidiPortService::input);
    QSignalSpy setup(&service, &MidiPortService::setupChanged);
    QSignalSpy ended(&service, &MidiPortService::sendEnded);
    service.connectPort(ports[0].id);
    EXPECT_EQ(opened->connectCount(ports[0].id), 1);
    opened->setMaxMessageSize(ports[0].id, 64);
    EXPECT_EQ(service.maxMessageSize(ports[0].id), 64u);
    EXPECT_EQ(service.foreignConnections(ports[0].id), 0u);
    opened->addForeignConnection(ports[0].id);
    opened->addForeignConnection(ports[0].id);
    EXPECT_EQ(service.foreignConnections(ports[0].id), 2u);
    // A send on a connected port returns a non-zero ticket, the same one sendEnded carries as its
    // second argument.
    const quint64 ticket = service.send(ports[0].id, Bytes{0xF0, 0xF7});
    EXPECT_NE(ticket, 0u);
    opened->deliver(ports[0].id, Bytes{0xF0, 0x01, 0xF7});
    // Input and the send's end arrive through the event loop, so the test waits for both rather
    // than checking at once.
    ASSERT_TRUE(waitUntil([&] { return input.count() == 1 && ended.count() == 1; }));
    EXPECT_EQ(input[0][1].value<Bytes>(), (Bytes{0xF0, 0x01, 0xF7}));
    EXPECT_EQ(ended[0][1].toULongLong(), ticket);
    EXPECT_GE(setup.count(), 1) << "the connect is a setup change";
    service.disconnectPort(ports[0].id);
    EXPECT_EQ(opened->connectCount(ports[0].id), 0);

    // The open port's device went away: told at once, before anyone can open the id again.
    QSignalSpy lost(&service, &MidiPortService::portLost);
    service.connectPort(ports[0].id);
    // Checked without waiting: the loss is expected as a signal during replugPort itself.
    opened->replugPort(ports[0].id);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost[0][0].toString(), ports[0].id);

    // The backends' service says why its ports cannot be used once its MIDI system has gone.
    const QString gone = QStringLiteral("The MIDI system has gone.");
    opened->setUnusableReason(gone);
    EXPECT_EQ(service.unusableReason(), gone);
    try {
        service.connectPort(ports[0].id);
        ADD_FAILURE() << "connected while the ports cannot be used";
    } catch (const MidiPortError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), gone);
    }
}

// The two ways a module is not there to use: no file, or a file that is no library.
TEST(DeferredPortService, WithoutItsModuleItStartsWithoutPortsAndSaysTheyCannotBeUsed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A file with the module's name but text content, so it exists and still fails to load.
    const QString notALibrary = folder.filePath(QStringLiteral("libquirrel_backends.so"));
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    struct Case {
        QString path;
        QString logged;
    };
    // The missing path's log line is expected to carry the file error; the not-a-library case
    // gives an empty ending, so only the common prefix is matched.
    for (const Case& c : {Case{folder.filePath(QStringLiteral("missing/libquirrel_backends.so")), "no such file"},
                          Case{notALibrary, ""}}) {
        SCOPED_TRACE(qPrintable(c.path));
        DebugLogCapture log;
        DeferredPortService service([&] { return loadBackendsModule(c.path); });
        QSignalSpy started(&service, &MidiPortService::started);
        service.start();
        EXPECT_EQ(started.count(), 1) << "the listings that wait for the start end";
        EXPECT_TRUE(service.isStarted());
        EXPECT_FALSE(service.hasMidiSystem());
        EXPECT_TRUE(service.ports().isEmpty());
        EXPECT_EQ(service.send({}, Bytes{0xF8}), 0u);
        const QString reason = service.unusableReason();
        EXPECT_TRUE(reason.startsWith("The MIDI ports cannot be used")) << qPrintable(reason);
        try {
            service.connectPort(QStringLiteral("alsa:BRENK:0"));
            ADD_FAILURE() << "connected without a port service";
        } catch (const MidiPortError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), reason);
        }
        // Exactly one line for the failed load, whatever follows the prefix.
        const QStringList lines = log.linesStartingWith(QStringLiteral("loading the backends module ") + c.path +
                                                        QStringLiteral(" failed: ") + c.logged);
        EXPECT_EQ(lines.size(), 1) << qPrintable(log.lines().join(u'\n'));
    }
}

} // namespace
