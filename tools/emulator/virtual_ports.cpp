/*
 * Opens the emulated controller's virtual MIDI ports behind the VirtualPorts interface, either as
 * a JACK client (only when built with JACK) or as ALSA sequencer ports through RtMidi. Input
 * arrives on the MIDI system's threads as byte copies and is posted to the Qt event loop, where
 * received() passes it to the receiver. JACK output is split into messages, queued under a mutex
 * and written by the process callback, while ALSA output is sent at once. Opening failures become
 * std::runtime_error.
 */
#include "virtual_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <rtmidi/RtMidi.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

#if defined(QUIRREL_HAVE_JACK)
#include "core/usb/midi_messages.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#endif

namespace quirrel::emulator {

// Input arrives on the MIDI system's threads; it is handed to the event loop's thread.
static void postToEventLoop(std::function<void()> task)
{
    // Qt::QueuedConnection defers the functor to the application object's thread, so received()
    // and the receiver never run on a MIDI thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

#if defined(QUIRREL_HAVE_JACK)

namespace {

// Discards JACK's error and info messages; it is installed before each client is opened.
void quiet(const char*) {}

class JackPorts : public VirtualPorts {
public:
    explicit JackPorts(const QString& name)
    {
        jack_status_t status{};
        // JackNoStartServer keeps JACK from launching a server, and JackUseExactName makes the
        // open fail instead of renaming the client when the name is taken.
        m_client = jack_client_open(name.toUtf8().constData(), JackOptions(JackNoStartServer | JackUseExactName),
                                    &status);
        if (!m_client)
            throw std::runtime_error("cannot open a JACK client named " + name.toStdString());
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        // A constructor that throws runs no destructor, so the open client is closed here before
        // throwing.
        if (!m_in || !m_out || jack_set_process_callback(m_client, &JackPorts::process, this) != 0
            || jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            throw std::runtime_error("cannot register the JACK ports");
        }
    }

    ~JackPorts() override
    {
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }

    void send(const Bytes& wire) override
    {
        std::lock_guard lock(m_outMutex);
        // Each JACK MIDI event holds one message, so the wire bytes are split before queueing.
        for (Bytes& message : splitMidiMessages(wire))
            m_outbox.push_back(std::move(message));
    }

private:
    // JACK calls this on its process thread once per cycle; returning 0 reports success.
    static int process(jack_nframes_t frames, void* self)
    {
        static_cast<JackPorts*>(self)->cycle(frames);
        return 0;
    }

    void cycle(jack_nframes_t frames)
    {
        void* in = jack_port_get_buffer(m_in, frames);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            // Unreadable or empty events are skipped; the rest are copied because the JACK buffer
            // is valid only during this cycle.
            if (jack_midi_event_get(&event, in, i) == 0 && event.size > 0) {
                Bytes bytes(event.buffer, event.buffer + event.size);
                postToEventLoop([this, bytes = std::move(bytes)] { received(bytes); });
            }
        }

        void* out = jack_port_get_buffer(m_out, frames);
        // Cleared every cycle, even when the lock is not taken, so earlier events are not sent
        // again.
        jack_midi_clear_buffer(out);
        // The process thread never waits: a busy queue is served in the next cycle.
        std::unique_lock lock(m_outMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        while (!m_outbox.empty()) {
            const Bytes& message = m_outbox.front();
            // Every message is placed at frame offset 0, the start of the cycle.
            jack_midi_data_t* slot = jack_midi_event_reserve(out, 0, message.size());
            if (!slot)
                break; // full: the rest goes out in the next cycle
            std::memcpy(slot, message.data(), message.size());
            // Popped only after the copy, so a message that did not fit stays first and the order
            // holds.
            m_outbox.pop_front();
        }
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_in = nullptr;
    jack_port_t* m_out = nullptr;
    std::mutex m_outMutex;
    std::deque<Bytes> m_outbox;
};

} // namespace

std::unique_ptr<VirtualPorts> openJackPorts(const QString& name)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    return std::make_unique<JackPorts>(name);
}

bool jackServerRunning()
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    // The probe client is closed at once; it only shows whether a server answers.
    jack_client_t* client = jack_client_open("QuirrelEmulatorProbe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

#else

std::unique_ptr<VirtualPorts> openJackPorts(const QString&)
{
    throw std::runtime_error("this build has no JACK support");
}

bool jackServerRunning()
{
    return false;
}

#endif

namespace {

class AlsaPorts : public VirtualPorts {
public:
    explicit AlsaPorts(const QString& name)
    try : m_in(RtMidi::LINUX_ALSA, name.toStdString()), m_out(RtMidi::LINUX_ALSA, name.toStdString()) {
        const std::string port = (name + QStringLiteral(" MIDI 1")).toStdString();
        // Lets SysEx, timing and active-sensing messages through, which RtMidiIn ignores by
        // default.
        m_in.ignoreTypes(false, false, false);
        m_in.setCallback(&AlsaPorts::onInput, this);
        m_in.openVirtualPort(port);
        m_out.openVirtualPort(port);
    } catch (const RtMidiError& e) {
        throw std::runtime_error(e.getMessage());
    }

    void send(const Bytes& wire) override
    {
        try {
            // Send errors are dropped, so send() reports no failure.
            m_out.sendMessage(wire.data(), wire.size());
        } catch (const RtMidiError&) {
        }
    }

private:
    // Runs on RtMidi's input thread; the timestamp is not used.
    static void onInput(double, std::vector<unsigned char>* message, void* self)
    {
        auto* ports = static_cast<AlsaPorts*>(self);
        Bytes bytes(message->begin(), message->end());
        postToEventLoop([ports, bytes = std::move(bytes)] { ports->received(bytes); });
    }

    RtMidiIn m_in;
    RtMidiOut m_out;
};

} // namespace

std::unique_ptr<VirtualPorts> openAlsaPorts(const QString& name)
{
    return std::make_unique<AlsaPorts>(name);
}

} // namespace quirrel::emulator
