#pragma once

// The least a JACK MIDI client with a port each way does: every cycle it reads its input and
// clears its output, nothing more. Its ports are joined to the device's as the application's are,
// so it stands in the same place in the server's graph. Shared by the figures program and the
// bare window that holds it, so both references run the same client. libjack alone.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <string>

namespace quirrel::figures {

class MinimalJackClient {
public:
    // Opens, activates and connects to DEVICE:out and DEVICE:in; ok() tells whether all of it held.
    explicit MinimalJackClient(const std::string& device)
    {
        m_client = jack_client_open("QuirrelReference", JackNoStartServer, nullptr);
        if (!m_client)
            return;
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &MinimalJackClient::cycle, this);
        if (!m_in || !m_out || jack_activate(m_client) != 0)
            return;
        m_active = true;
        m_ok = jack_connect(m_client, (device + ":out").c_str(), jack_port_name(m_in)) == 0
            && jack_connect(m_client, jack_port_name(m_out), (device + ":in").c_str()) == 0;
    }

    ~MinimalJackClient()
    {
        if (m_active)
            jack_deactivate(m_client);
        if (m_client)
            jack_client_close(m_client);
    }

    MinimalJackClient(const MinimalJackClient&) = delete;
    MinimalJackClient& operator=(const MinimalJackClient&) = delete;

    bool ok() const { return m_ok; }

private:
    static int cycle(jack_nframes_t frames, void* arg)
    {
        const auto* self = static_cast<MinimalJackClient*>(arg);
        void* in = jack_port_get_buffer(self->m_in, frames);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            jack_midi_event_get(&event, in, i);
        }
        jack_midi_clear_buffer(jack_port_get_buffer(self->m_out, frames));
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_in = nullptr;
    jack_port_t* m_out = nullptr;
    bool m_active = false;
    bool m_ok = false;
};

} // namespace quirrel::figures
