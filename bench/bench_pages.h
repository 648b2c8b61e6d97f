#pragma once

// What the page benchmarks share: a page stack in a window, a change taken up to the pixels, a
// poll run to its end, and the time messages take on the controllers' own link.

#include <QMetaObject>
#include <cstddef>

class QWidget;

namespace quirrel {
class EditorPageController;
class MidiTransport;
class PageStack;
namespace test {
class FakeMidiPortService;
}
} // namespace quirrel

namespace quirrel::bench {

// The machine's load average over the last minute, as /proc/loadavg gives it (-1 where there is
// none): printed beside each figure, which a shared machine's load moves.
double loadAverage();

// Memory that freed blocks still hold goes back to the system, so the next allocations take
// fresh pages, as a program's first run of a piece of work does.
void releaseFreedMemory();

// A page stack under a first page, filling host, as the application's window holds its pages.
PageStack* addPageStack(QWidget& host);

// Everything a change set in motion, up to the pixels: posted layout requests, then the paint of
// the dirty region into the window's backing store.
void toPixels(QWidget& window);

// One poll of the page, run to its end.
void pollToEnd(EditorPageController& controller);

// Milliseconds one SysEx message of the given length takes over the controllers' full-speed USB
// link: three bytes in each four-byte USB-MIDI event, sixteen events in each 64-byte packet, one
// packet per 1 ms frame, each message from a packet of its own. For the protocol's chunk sizes
// that is about 45-48 KB/s.
double usbWireMs(std::size_t sysexBytes);

// The USB time of every message the transport receives and the service sends from now on.
class UsbWireTime {
public:
    UsbWireTime(MidiTransport& transport, const test::FakeMidiPortService& service);
    ~UsbWireTime();
    UsbWireTime(const UsbWireTime&) = delete;
    UsbWireTime& operator=(const UsbWireTime&) = delete;
    double ms() const;

private:
    QMetaObject::Connection m_received;
    const test::FakeMidiPortService& m_service;
    long long m_sentBefore;
    double m_receivedMs = 0;
};

} // namespace quirrel::bench
