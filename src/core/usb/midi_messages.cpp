#include "core/usb/midi_messages.h"

#include "core/usb/sysex_codec.h"

#include <algorithm>
#include <iterator>

namespace quirrel {

namespace {

constexpr std::uint8_t sysexStart = SysexCodec::sysexStart;
constexpr std::uint8_t sysexEnd = SysexCodec::sysexEnd;
constexpr std::uint8_t firstStatus = 0x80;
constexpr std::uint8_t firstSystem = 0xF0;
constexpr std::uint8_t firstRealTime = 0xF8;

bool isStatus(std::uint8_t b)
{
    return b >= firstStatus;
}

bool isRealTime(std::uint8_t b)
{
    return b >= firstRealTime;
}

// The data bytes a status byte other than F0 takes.
std::size_t dataBytesOf(std::uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0: // program change
    case 0xD0: // channel pressure
        return 1;
    case firstSystem:
        break;
    default:
        return 2;
    }
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 1;
    case 0xF2: // song position
        return 2;
    default:
        return 0;
    }
}

QString hexByte(std::uint8_t b)
{
    return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString interrupted(std::size_t sysex, std::uint8_t status, std::size_t at)
{
    return QStringLiteral("the SysEx message at offset %1 is interrupted by the status byte %2 at offset %3")
        .arg(sysex)
        .arg(hexByte(status))
        .arg(at);
}

QString cutShort(std::size_t start)
{
    return QStringLiteral("the message at offset %1 lacks data bytes").arg(start);
}

// One message of the wire: the bytes [begin, end) but the real-time bytes after the first (they
// are messages of their own), after the running status when that is not 0.
struct MidiEvent {
    std::uint8_t runningStatus = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size = 0; // written out
};

struct Scan {
    MidiEvent event;
    QString fault;
    bool stopped = false; // the sink wanted no more
};

// The message that begins at `start` (its status byte, or its first data byte under the running
// status), to its end; the real-time bytes inside it go to sink on the way, as they are whole
// first. Stops at a fault, or when sink answers that it wants no more.
template <typename Sink>
Scan scanMessage(const Bytes& wire, std::size_t start, std::uint8_t running, Sink& sink)
{
    const std::uint8_t first = wire[start];
    const bool sysex = first == sysexStart;
    const bool written = isStatus(first);
    const std::size_t wanted = sysex ? 0 : dataBytesOf(written ? first : running);
    Scan scan;
    scan.event = {written ? std::uint8_t{0} : running, start, 0, 1};
    std::size_t data = 0;
    bool whole = !sysex && wanted == 0;
    std::size_t j = written ? start + 1 : start;
    for (; j < wire.size() && !whole; ++j) {
        const std::uint8_t b = wire[j];
        if (isRealTime(b)) {
            scan.stopped = !sink(MidiEvent{0, j, j + 1, 1});
            if (scan.stopped)
                return scan;
            continue;
        }
        if (isStatus(b) && !(sysex && b == sysexEnd)) {
            scan.fault = sysex ? interrupted(start, b, j) : cutShort(start);
            return scan;
        }
        whole = sysex ? b == sysexEnd : ++data == wanted;
        ++scan.event.size;
    }
    if (!whole && !sysex)
        scan.fault = cutShort(start);
    scan.event.end = j;
    return scan;
}

// Hands each message of the wire from start to sink (which answers whether to go on), in the
// order they are whole; gives the fault at which it stopped, or nothing.
template <typename Sink>
QString walkMidiEvents(const Bytes& wire, std::size_t start, Sink&& sink)
{
    std::uint8_t running = 0;
    for (std::size_t i = start; i < wire.size();) {
        const std::uint8_t first = wire[i];
        if (isRealTime(first)) {
            if (!sink(MidiEvent{0, i, i + 1, 1}))
                return {};
            ++i;
            continue;
        }
        if (first == sysexEnd)
            return QStringLiteral("the SysEx end at offset %1 ends no SysEx message").arg(i);
        if (!isStatus(first) && running == 0)
            return QStringLiteral("data bytes with no status byte at offset %1").arg(i);
        const Scan scan = scanMessage(wire, i, running, sink);
        if (!scan.fault.isEmpty() || scan.stopped)
            return scan.fault;
        if (isStatus(first))
            running = first < firstSystem ? first : 0;
        if (!sink(scan.event))
            return {};
        i = scan.event.end;
    }
    return {};
}

void appendEvent(const Bytes& wire, const MidiEvent& event, Bytes& out)
{
    if (event.runningStatus != 0)
        out.push_back(event.runningStatus);
    out.push_back(wire[event.begin]);
    std::copy_if(wire.begin() + static_cast<std::ptrdiff_t>(event.begin + 1),
                 wire.begin() + static_cast<std::ptrdiff_t>(event.end), std::back_inserter(out),
                 [](std::uint8_t b) { return !isRealTime(b); });
}

} // namespace

MidiWireCheck checkMidiWire(const Bytes& wire)
{
    MidiWireCheck check;
    check.fault = walkMidiEvents(wire, 0, [&](const MidiEvent& event) {
        check.longest = std::max(check.longest, event.size);
        return true;
    });
    return check;
}

std::vector<Bytes> splitMidiMessages(const Bytes& wire)
{
    std::vector<Bytes> out;
    walkMidiEvents(wire, 0, [&](const MidiEvent& event) {
        appendEvent(wire, event, out.emplace_back());
        return true;
    });
    return out;
}

Bytes normalisedMidiWire(const Bytes& wire)
{
    Bytes out;
    out.reserve(wire.size());
    walkMidiEvents(wire, 0, [&](const MidiEvent& event) {
        appendEvent(wire, event, out);
        return true;
    });
    return out;
}

std::size_t midiMessageEnd(const Bytes& normalised, std::size_t start)
{
    std::size_t end = normalised.size();
    walkMidiEvents(normalised, start, [&](const MidiEvent& event) {
        end = event.end;
        return false;
    });
    return end;
}

} // namespace quirrel
