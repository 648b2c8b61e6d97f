// A JACK server that stops answering (stopped, or killed while a client opens) never holds the UI
// thread: the calls that wait for it fail within their bound, the listing goes on, and the
// program works again once the server answers or a new one runs.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/timing.h"
#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace quirrel;
using namespace quirrel::test;

namespace {

const std::string noAnswer = "The MIDI system does not answer.";

// Sends the signal to the server unless the test has gone on by itself within a generous wait,
// so a UI thread held by the server ends the test with a failure rather than a hang.
class ServerGuard {
public:
    ServerGuard(pid_t server, int signal)
        : m_thread([this, server, signal] {
              std::unique_lock lock(m_mutex);
              if (!m_released.wait_for(lock, std::chrono::milliseconds(generousWaitMs), [this] { return m_done; })) {
                  m_fired = true;
                  ::kill(server, signal);
              }
          })
    {
    }
    ~ServerGuard() { release(); }

    // The test went on by itself; true when the guard had to send the signal first.
    bool release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_released.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread; // last: starts once everything above exists
};

class StalledJackServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.emplace();
        ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
        ASSERT_NO_FATAL_FAILURE(startKeyboard());
        timing().jackCall = Millis{300};
    }

    void startKeyboard()
    {
        keyboard = std::make_unique<ChildProcess>(
            QStringLiteral(QUIRREL_EMULATOR_PATH),
            QStringList{"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7"});
        ASSERT_TRUE(keyboard->waitForLine(QStringLiteral("ready jack BRENK"), 10000)) << qPrintable(keyboard->errors());
    }

    // Connects to the keyboard's port once the service lists it, and asks it who it is.
    static bool keyboardAnswers(RtMidiPortService& service, MidiTransport& transport)
    {
        QList<MidiPort> ports;
        const bool connected = waitUntil([&] {
            if ((ports = service.ports()).isEmpty())
                return false;
            try {
                await(transport.connect(ports.front()));
                return true;
            } catch (const MidiPortError&) {
                return false; // the server has not answered yet
            }
        });
        return connected && await(UsbConnect(transport).queryNameAndVersion()).has_value();
    }

    ShortTimings timings;
    std::optional<JackServer> server;
    std::unique_ptr<ChildProcess> keyboard; // stopped before the server
};

// The server stopped (as while it waits for a client killed outright) while the program lists and
// opens a port: the listing goes on, the connect fails within its bound, the next one at once
// while the first still waits, the event loop keeps turning; once the server goes on, so does the
// program.
TEST_F(StalledJackServer, AConnectWhileTheServerIsStoppedFailsWithinItsBoundAndWorksOnceItGoesOn)
{
    RtMidiPortService service(MidiBackend::Jack);
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }));
    const pid_t serverPid = server->serverPid();
    ASSERT_GT(serverPid, 0);
    ASSERT_EQ(::kill(serverPid, SIGSTOP), 0);
    ServerGuard guard(serverPid, SIGCONT);

    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    EXPECT_EQ(service.ports().size(), 1) << "the listing reads shared memory";
    for (const char* which : {"the first connect", "a connect while the first still waits"}) {
        SCOPED_TRACE(which);
        try {
            service.connectPort(ports.front().id);
            ADD_FAILURE() << "connected while the server was stopped";
        } catch (const MidiPortError& error) {
            EXPECT_EQ(error.what(), noAnswer);
        }
    }
    EXPECT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_FALSE(guard.release()) << "the server held the UI thread until it went on";

    ASSERT_EQ(::kill(serverPid, SIGCONT), 0);
    MidiTransport transport(service);
    EXPECT_TRUE(keyboardAnswers(service, transport));
    transport.disconnect();
}

// The server is killed while the program's client opens (it was stopped, so the open waits for
// it): the program gives up on it within the bound, and picks up the server started again.
TEST_F(StalledJackServer, AServerKilledWhileTheClientOpensLeavesTheProgramWorking)
{
    const pid_t serverPid = server->serverPid();
    ASSERT_GT(serverPid, 0);
    ASSERT_EQ(::kill(serverPid, SIGSTOP), 0);
    std::optional<RtMidiPortService> service;
    {
        ServerGuard guard(serverPid, SIGKILL);
        service.emplace(MidiBackend::Jack);
        EXPECT_FALSE(guard.release()) << "the open held the UI thread until the server was killed";
    }
    EXPECT_FALSE(service->hasMidiSystem());
    ::kill(serverPid, SIGKILL);
    keyboard.reset(); // its client died with the server

    EXPECT_TRUE(service->ports().isEmpty());
    // Started again under its name, it takes back the killed one's registry entry.
    server->stop();
    server->start();
    ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
    ASSERT_NO_FATAL_FAILURE(startKeyboard());
    MidiTransport transport(*service);
    EXPECT_TRUE(keyboardAnswers(*service, transport));
    transport.disconnect();
}

} // namespace

#endif
