#pragma once

#include "core/usb/midi_port_service.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace quirrel {

enum class MidiBackend {
    Automatic, // ALSA when it can be opened, else a running JACK server; WinMM on Windows
    Alsa,
    Jack,
    WindowsMm,
};

// One port found in a backend's listing: the device's input and output endpoint.
struct MidiEndpointPair {
    MidiPort port;
    int input = -1;  // index in the backend's input listing
    int output = -1; // index in the backend's output listing
    friend bool operator==(const MidiEndpointPair&, const MidiEndpointPair&) = default;
};

// Pairs the input and output endpoints of each device into one port named after the device.
// inputs and outputs are the endpoint names exactly as RtMidi reports them for the backend, in
// index order. Endpoints of the client ownClient (and, under JACK, of its numbered duplicates
// such as "Quirrel-01") are skipped; an endpoint without a partner is not a port.
QList<MidiEndpointPair> pairMidiEndpoints(MidiBackend backend, const QStringList& inputs,
                                          const QStringList& outputs, const QString& ownClient);

// The application's port service on the operating system's MIDI ports: ALSA and WinMM through
// RtMidi, JACK through one client of its own (RtMidi would activate a client per endpoint, each
// woken every JACK period). It re-lists the ports about once a second, as neither reports
// changes, and without a MIDI system looks for one only every few seconds. Input arrives on the
// backend's threads and is handed to the UI thread; no call here waits for the MIDI system beyond
// timing().jackCall.
class RtMidiPortService : public MidiPortService {
    Q_OBJECT
public:
    // The client name of the service's own endpoints; they are never listed.
    static inline const QString clientName = QStringLiteral("Quirrel");

    enum StartMode {
        StartNow,
        StartLater, // nothing is opened or listed until start()
    };

    explicit RtMidiPortService(MidiBackend backend = MidiBackend::Automatic, QObject* parent = nullptr);
    RtMidiPortService(MidiBackend backend, StartMode mode, QObject* parent = nullptr);
    ~RtMidiPortService() override;

    // Opens the MIDI system and starts the re-list. The application calls it after its first
    // frame, so the window never waits for the MIDI system.
    void start();
    bool isStarted() const override;
    bool hasMidiSystem() const override;
    // Once the JACK server in use has gone, and until a MIDI system is found again, says so.
    QString unusableReason() const override;

    // The backend in use, or none while no MIDI system can be opened.
    std::optional<MidiBackend> activeBackend() const;

    QList<MidiPort> ports() override;
    void connectPort(const QString& id) override;
    void disconnectPort(const QString& id) override;
    using MidiPortService::send;
    quint64 send(const QString& id, const Bytes& bytes, EndReport report) override;
    quint64 sendChecked(const QString& id, CheckedMidiWire wire, EndReport report) override;
    std::optional<std::size_t> maxMessageSize(const QString& id) const override;
    void withdraw(const QString& id, quint64 ticket) override;
    quint64 foreignConnections(const QString& id) const override;

private:
    struct Impl;
    void relist();
    void deliverInput(quint64 serial, const Bytes& bytes);
    void notifySetupChanged();
    void endTicket(quint64 ticket, bool sent);
    // The bytes to the port, or every connected port; to a JACK port as checked when they were
    // (then moved on from *checked, and bytes are its bytes).
    quint64 sendBytes(const QString& id, const Bytes& bytes, CheckedMidiWire* checked, EndReport report);

    std::unique_ptr<Impl> d;
};

} // namespace quirrel
