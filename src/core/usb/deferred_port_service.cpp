/*
 * Forwards each port-service call to the service that the backends open once start() has loaded
 * them. Before start(), or after a failed load, there is no target: queries return empty or zero,
 * sends return 0, and disconnects and withdrawals do nothing. The target's signals are relayed
 * through this object, so listeners connected before start() receive them too.
 */
#include "core/usb/deferred_port_service.h"

namespace quirrel {

DeferredPortService::DeferredPortService(Loader load, QObject* parent) : MidiPortService(parent), m_load(std::move(load))
{
}

DeferredPortService::~DeferredPortService() = default;

void DeferredPortService::start()
{
    // A second start() neither loads the backends again nor emits started again.
    if (m_started)
        return;
    const BackendsLoad load = m_load();
    // A failed load leaves m_target empty but still marks the service started, which is what makes
    // unusableReason() give its plain-words message.
    if (load.backends) {
        m_target = load.backends->openPortService();
        connect(m_target.get(), &MidiPortService::input, this, &MidiPortService::input);
        connect(m_target.get(), &MidiPortService::setupChanged, this, &MidiPortService::setupChanged);
        connect(m_target.get(), &MidiPortService::sendEnded, this, &MidiPortService::sendEnded);
        connect(m_target.get(), &MidiPortService::portLost, this, &MidiPortService::portLost);
        connect(m_target.get(), &MidiPortService::connectionCut, this, &MidiPortService::connectionCut);
    }
    m_started = true;
    emit started();
}

QList<MidiPort> DeferredPortService::ports()
{
    return m_target ? m_target->ports() : QList<MidiPort>{};
}

QString DeferredPortService::unusableReason() const
{
    if (m_target)
        return m_target->unusableReason();
    // Not started yet is told apart from unusable: the reason stays empty.
    if (!m_started)
        return {};
    return QStringLiteral("The MIDI ports cannot be used: a part of this program is missing or damaged.\n"
                          "Installing the program again should mend it.");
}

void DeferredPortService::connectPort(const QString& id)
{
    // The reason is checked first, so after a failed load the plain-words message is thrown. The
    // next check covers a service not started yet, whose reason is empty.
    if (const QString reason = unusableReason(); !reason.isEmpty())
        throw MidiPortError(reason.toStdString());
    if (!m_target)
        throw MidiPortError("No MIDI system is available.");
    m_target->connectPort(id);
}

void DeferredPortService::disconnectPort(const QString& id)
{
    if (m_target)
        m_target->disconnectPort(id);
}

quint64 DeferredPortService::send(const QString& id, const Bytes& bytes, EndReport report)
{
    return m_target ? m_target->send(id, bytes, report) : 0;
}

quint64 DeferredPortService::sendChecked(const QString& id, CheckedMidiWire wire, EndReport report)
{
    return m_target ? m_target->sendChecked(id, std::move(wire), report) : 0;
}

std::optional<std::size_t> DeferredPortService::maxMessageSize(const QString& id) const
{
    return m_target ? m_target->maxMessageSize(id) : std::nullopt;
}

void DeferredPortService::withdraw(const QString& id, quint64 ticket)
{
    if (m_target)
        m_target->withdraw(id, ticket);
}

quint64 DeferredPortService::foreignConnections(const QString& id) const
{
    return m_target ? m_target->foreignConnections(id) : 0;
}

} // namespace quirrel
