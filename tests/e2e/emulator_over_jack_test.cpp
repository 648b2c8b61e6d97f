// The whole MIDI path on a real MIDI system: the application's port service, transport and
// device commands against the emulator program, both on a JACK server of the test's own.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// A child process that is stopped (politely, then for good) however the test ends.
class Child {
public:
    Child(const QString& program, const QStringList& arguments)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        // Also when the test process dies without running destructors (a crash, an abort).
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        m_process.waitForStarted(5000);
    }

    ~Child()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    // Lines of standard output so far.
    const QStringList& lines()
    {
        m_pending += m_process.readAllStandardOutput();
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
        return m_lines;
    }

    // Standard error so far.
    const QString& errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }

    void write(const QByteArray& input) { m_process.write(input); }

private:
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QString m_errors;
};

void quiet(const char*) {}

bool jackAnswers()
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("QuirrelE2eProbe", JackNoStartServer, &status);
    if (client)
        jack_client_close(client);
    return client != nullptr;
}

// Sets the JACK server name, unique to this test process, for it and its children.
class JackEnvironment {
public:
    JackEnvironment()
        : name(QStringLiteral("quirrel-e2e-%1").arg(QCoreApplication::applicationPid()))
    {
        qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1"); // no D-Bus device reservation
    }
    // Runs after the server has stopped: JACK leaves its semaphores and segments behind.
    ~JackEnvironment()
    {
        QDir shm(QStringLiteral("/dev/shm"));
        for (const QString& file : shm.entryList({QStringLiteral("*%1_*").arg(name)}, QDir::Files))
            shm.remove(file);
        qunsetenv("JACK_DEFAULT_SERVER");
        qunsetenv("JACK_NO_AUDIO_RESERVATION");
    }
    const QString name;
};

QString request(int command, int area, long long address, long long length)
{
    return QStringLiteral("request command=0x%1 area=%2 address=%3 length=%4")
        .arg(command, 2, 16, QLatin1Char('0'))
        .arg(area)
        .arg(address)
        .arg(length);
}

class EmulatorOverJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        startEmulator("BRENK", {"--identity", "BRENK_7", "--area", "5:4096"});
    }

    void startEmulator(const QString& name, const QStringList& arguments)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        ASSERT_FALSE(jackd.isEmpty()) << "jackd is not installed (scripts/test installs jackd2)";
        // No realtime scheduling, the dummy driver: runs as root in a container without audio.
        server.emplace(jackd, QStringList{"-r", "-n", jack.name, "-d", "dummy", "-r", "48000", "-p", "256"});
        ASSERT_TRUE(waitUntil([] { return jackAnswers(); }, 10000)) << qPrintable(server->errors());

        emulator.emplace(QStringLiteral(QUIRREL_EMULATOR_PATH),
                         QStringList{"--backend", "jack", "--name", name} + arguments);
        ASSERT_TRUE(waitUntil([this] { return !emulator->lines().isEmpty() || !emulator->running(); }, 10000));
        ASSERT_EQ(emulator->lines().value(0), "ready jack " + name) << qPrintable(emulator->errors());
    }

    QStringList requestsSeen()
    {
        return emulator->lines().mid(1);
    }

    JackEnvironment jack;
    std::optional<Child> server;
    std::optional<Child> emulator;
};

TEST_F(EmulatorOverJack, IdentifiesReadsWritesAndCommitsThroughTheRealPortService)
{
    RtMidiPortService service(MidiBackend::Jack);
    ASSERT_EQ(service.activeBackend(), MidiBackend::Jack);

    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    // The emulator's two endpoints are one port, named as the device; nothing of our own shows.
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports[0].name, "BRENK");

    MidiTransport transport(service);
    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    await(transport.connect(ports[0]));
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "its own connect is a setup change";
    EXPECT_EQ(service.ports(), ports) << "the service's own endpoints must not be listed";
    UsbConnect usb(transport);

    const auto identity = await(usb.queryNameAndVersion());
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->name, "BRENK");
    EXPECT_EQ(identity->version, 7);

    const auto blank = await(usb.flashRead(memory_area::presets, 0, 2500));
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(*blank, Bytes(2500, 0));

    Bytes pattern(2500);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_TRUE(await(usb.flashWrite(memory_area::presets, 0, pattern)));
    EXPECT_TRUE(await(usb.flashSave0(memory_area::presets)));
    EXPECT_EQ(await(usb.flashRead(memory_area::presets, 0, 2500)), pattern);
    changes.clear();
    transport.disconnect();
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "and so is its own disconnect";

    const QStringList reads{request(0x23, 5, 0, 1009), request(0x23, 5, 1009, 1009), request(0x23, 5, 2018, 482)};
    const QStringList expected = QStringList{request(0x11, 0, 0, 0)} + reads
        + QStringList{request(0x22, 5, 0, 1024), request(0x22, 5, 1024, 1024), request(0x22, 5, 2048, 452),
                      request(0x22, 5, 0, 0)}
        + reads;
    EXPECT_TRUE(waitUntil([&] { return requestsSeen().size() >= expected.size(); }, 3000));
    EXPECT_EQ(requestsSeen(), expected);
}

TEST_F(EmulatorOverJack, PortsVanishWhenTheServerStopsAndNothingBreaks)
{
    ShortTimings timings; // re-lists every few milliseconds
    RtMidiPortService service(MidiBackend::Jack);
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    spin(20);
    changes.clear();

    server.reset();
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); }, 3000)) << "the re-list must notice";
    EXPECT_TRUE(service.ports().isEmpty());
    EXPECT_FALSE(service.activeBackend().has_value());
    // A page that still holds the port: its request times out, its disconnect is harmless.
    EXPECT_FALSE(await(UsbConnect(transport).queryNameAndVersion()).has_value());
    transport.disconnect();
}

class DovrelEmulatorOverJack : public EmulatorOverJack {
protected:
    void SetUp() override
    {
        startEmulator("DOVREL PRO", {"--identity", "DOVREL PRO_3", "--model", "DOVREL PRO"});
    }
};

// A sequencer edit typed into the emulator's input reaches the program as the keyboard's own
// message, and the keyboard's memory holds the edit.
TEST_F(DovrelEmulatorOverJack, SendsTheKeyboardsOwnSequencerEditsFromItsInput)
{
    RtMidiPortService service(MidiBackend::Jack);
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    ASSERT_EQ(ports[0].name, "DOVREL PRO");
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    UsbConnect usb(transport);
    ASSERT_TRUE(await(usb.flashWrite(memory_area::global, 29, {1}))) << "pattern 2 is selected";

    Bytes seen;
    QObject::connect(&transport, &MidiTransport::rawMidiReceived,
                     [&seen](const Bytes& bytes) { seen.insert(seen.end(), bytes.begin(), bytes.end()); });
    emulator->write("send nonsense\nsend F0 35 73 64 02 05 01 00 F7\n");
    const Bytes update{0xF0, 0x35, 0x73, 0x64, 0x02, 0x05, 0x01, 0x00, 0xF7};
    ASSERT_TRUE(waitUntil([&] { return seen == update; }, 5000)) << qPrintable(emulator->errors());
    EXPECT_TRUE(waitUntil([&] { return emulator->lines().contains("sent"); }));
    EXPECT_TRUE(waitUntil([&] { return emulator->errors().contains("ignored input line: send nonsense"); }));

    const long long drumTrack2Step5 = 18915 + 2691 + 66 * 2 + 1 + 5;
    EXPECT_EQ(await(usb.flashRead(memory_area::presets, drumTrack2Step5, 1)), Bytes{127});
    transport.disconnect();
}

} // namespace

#endif
