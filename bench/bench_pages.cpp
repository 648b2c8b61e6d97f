/*
 * Helpers the page benchmarks share: they read the load, return freed memory, build a page stack
 * inside a host, flush posted events and a repaint, run a poll until it ends, and count USB wire
 * time. UsbWireTime saves how many messages the fake service has sent so far, then adds the wire
 * time of later sends and of each message the transport receives.
 */
#include "bench_pages.h"

#include "desktop/navigation.h"
#include "core/usb/midi_transport.h"
#include "desktop/pages/editor_page_controller.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quirrel::bench {

double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double lastMinute = -1;
    file >> lastMinute;
    // A missing file or a failed parse leaves the stream false, so the result is -1.
    return file ? lastMinute : -1;
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

PageStack* addPageStack(QWidget& host)
{
    auto* stack = new PageStack(&host);
    stack->addWidget(new QWidget);
    (new QVBoxLayout(&host))->addWidget(stack);
    return stack;
}

void toPixels(QWidget& window)
{
    // Posted layout requests run first, so the paint sees the final geometry.
    QCoreApplication::sendPostedEvents();
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &paint);
}

void pollToEnd(EditorPageController& controller)
{
    // Waits in the event loop until the poll started here ends.
    controller.poll();
    while (controller.pollInFlight())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double usbWireMs(std::size_t sysexBytes)
{
    constexpr std::size_t bytesPerEvent = 3;
    constexpr std::size_t eventsPerPacket = 16;
    // Both steps round up: 100 bytes make 34 events, which fill 3 packets, so 3 ms.
    const std::size_t events = (sysexBytes + bytesPerEvent - 1) / bytesPerEvent;
    return static_cast<double>((events + eventsPerPacket - 1) / eventsPerPacket);
}

UsbWireTime::UsbWireTime(MidiTransport& transport, const test::FakeMidiPortService& service)
    : m_service(service), m_sentBefore(service.sent().size())
{
    m_received = QObject::connect(&transport, &MidiTransport::rawMidiReceived,
                                  [this](const Bytes& bytes) { m_receivedMs += usbWireMs(bytes.size()); });
}

UsbWireTime::~UsbWireTime()
{
    // The lambda captures this, so the connection must not outlive the object.
    QObject::disconnect(m_received);
}

double UsbWireTime::ms() const
{
    double sentMs = 0;
    // Only messages sent after construction count, starting from the index saved then.
    for (auto i = m_sentBefore; i < m_service.sent().size(); ++i)
        sentMs += usbWireMs(m_service.sent()[i].second.size());
    return m_receivedMs + sentMs;
}

} // namespace quirrel::bench
