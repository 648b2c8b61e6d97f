#pragma once

#include "core/backends.h"
#include "core/usb/midi_port_service.h"

#include <functional>
#include <memory>

namespace quirrel {

// The application's port service: it loads the backends at start() (the application calls it
// after its first frame) and forwards to the port service they open. Until then it is not
// started: no ports, and connects fail. When the backends cannot be loaded it is started without
// a MIDI system, and every connect says in plain words that the MIDI ports cannot be used.
class DeferredPortService : public MidiPortService {
    Q_OBJECT
public:
    using Loader = std::function<BackendsLoad()>;

    explicit DeferredPortService(Loader load = &loadBackends, QObject* parent = nullptr);
    ~DeferredPortService() override;

    void start();
    bool isStarted() const override { return m_started; }
    bool hasMidiSystem() const override { return m_target && m_target->hasMidiSystem(); }
    QString unusableReason() const override;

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
    Loader m_load;
    bool m_started = false;
    std::unique_ptr<MidiPortService> m_target; // none before start() and when the load failed
};

} // namespace quirrel
