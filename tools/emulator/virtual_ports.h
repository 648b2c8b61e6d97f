#pragma once

#include "core/bytes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace quirrel::emulator {

// The emulated controller's two endpoints on the MIDI system: what it receives and what it sends.
class VirtualPorts {
public:
    using Input = std::function<void(const Bytes&)>;

    virtual ~VirtualPorts() = default;

    // Sends the device's wire bytes; they may hold several MIDI messages.
    virtual void send(const Bytes& wire) = 0;

    // Input is handed to the receiver on the thread of the Qt event loop.
    void setReceiver(Input receiver) { m_receiver = std::move(receiver); }

protected:
    void received(const Bytes& bytes) const
    {
        if (m_receiver)
            m_receiver(bytes);
    }

private:
    Input m_receiver;
};

// One client named after the device, holding an input port "in" and an output port "out", on
// the JACK server the environment names. Throws std::runtime_error when that fails.
std::unique_ptr<VirtualPorts> openJackPorts(const QString& name);

// Two virtual ALSA sequencer ports through RtMidi, client and port named after the device the way
// the USB MIDI driver names them ("NAME" and "NAME MIDI 1"). Throws std::runtime_error on failure.
std::unique_ptr<VirtualPorts> openAlsaPorts(const QString& name);

// Whether a JACK server answers (none is started).
bool jackServerRunning();

} // namespace quirrel::emulator
