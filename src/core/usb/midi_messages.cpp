#include "core/usb/midi_messages.h"

#include "core/usb/sysex_codec.h"

#include <algorithm>
#include <limits>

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

// Why the wire ends at a place; told in words only when a check meets it, so a walk of a checked
// wire builds no text.
struct Fault {
    enum Kind : std::uint8_t { None, Interrupted, CutShort, StrayEnd, NoStatus };
    Kind kind = None;
    std::size_t start = 0; // of the message
    std::size_t at = 0;    // of the status byte that interrupts it
    std::uint8_t status = 0;
};

QString faultText(const Fault& f)
{
    switch (f.kind) {
    case Fault::Interrupted:
        return QStringLiteral("the SysEx message at offset %1 is interrupted by the status byte %2 at offset %3")
            .arg(f.start)
            .arg(hexByte(f.status))
            .arg(f.at);
    case Fault::CutShort: return QStringLiteral("the message at offset %1 lacks data bytes").arg(f.start);
    case Fault::StrayEnd: return QStringLiteral("the SysEx end at offset %1 ends no SysEx message").arg(f.start);
    case Fault::NoStatus: return QStringLiteral("data bytes with no status byte at offset %1").arg(f.start);
    case Fault::None: break;
    }
    return {};
}

struct Scan {
    MidiMessageSpan event;
    Fault fault;
};

// The message that begins at `start` (its status byte, or its first data byte under the running
// status), to its end; the real-time bytes inside it go to sink on the way, as they are whole
// first. Stops at a fault.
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
        if (isMidiRealTime(b)) {
            sink(MidiMessageSpan{0, j, j + 1, 1});
            continue;
        }
        if (isStatus(b) && !(sysex && b == sysexEnd)) {
            scan.fault = sysex ? Fault{Fault::Interrupted, start, j, b} : Fault{Fault::CutShort, start};
            return scan;
        }
        whole = sysex ? b == sysexEnd : ++data == wanted;
        ++scan.event.size;
    }
    if (!whole && !sysex)
        scan.fault = {Fault::CutShort, start};
    scan.event.end = j;
    return scan;
}

// Hands the messages of the item at the place to sink, in the order they are whole, and moves
// the place past it; gives the fault that ends the wire there instead, or nothing.
template <typename Sink>
Fault walkItem(const Bytes& wire, MidiWirePlace& place, Sink& sink)
{
    const std::size_t i = place.offset;
    const std::uint8_t first = wire[i];
    if (isMidiRealTime(first)) {
        sink(MidiMessageSpan{0, i, i + 1, 1});
        ++place.offset;
        return {};
    }
    if (first == sysexEnd)
        return {Fault::StrayEnd, i};
    if (!isStatus(first) && place.runningStatus == 0)
        return {Fault::NoStatus, i};
    const Scan scan = scanMessage(wire, i, place.runningStatus, sink);
    if (scan.fault.kind != Fault::None)
        return scan.fault;
    sink(scan.event);
    if (isStatus(first))
        place.runningStatus = first < firstSystem ? first : 0;
    place.offset = scan.event.end;
    return {};
}

// Checks the items that begin before `stop`, until a fault; check keeps the longest message.
void checkUntil(const Bytes& wire, MidiWirePlace& place, std::size_t stop, MidiWireCheck& check)
{
    const auto measure = [&check](const MidiMessageSpan& event) { check.longest = std::max(check.longest, event.size); };
    while (place.offset < stop && check.fault.isEmpty())
        check.fault = faultText(walkItem(wire, place, measure));
}

// The item at the place, and the place moved past it; false at a fault that ends the wire there.
bool walkItemInto(const Bytes& wire, MidiWirePlace& place, MidiWireItem& item)
{
    const auto count = [&item](const MidiMessageSpan& event) {
        item.last = event;
        ++item.messages;
    };
    const Fault fault = walkItem(wire, place, count);
    item.next = place;
    return fault.kind == Fault::None;
}

// Each message in a byte list of its own.
class MessageList final : public MidiMessageWriter {
public:
    bool message(std::size_t size, bool) override
    {
        list.emplace_back().reserve(size);
        return true;
    }
    void bytes(const std::uint8_t* data, std::size_t size) override
    {
        list.back().insert(list.back().end(), data, data + size);
    }
    std::vector<Bytes> list;
};

} // namespace

MidiWireCheck checkMidiWire(const Bytes& wire)
{
    MidiWireCheck check;
    MidiWirePlace place;
    checkUntil(wire, place, wire.size(), check);
    return check;
}

std::vector<Bytes> splitMidiMessages(const Bytes& wire)
{
    MessageList out;
    for (MidiWirePlace place; place.offset < wire.size();) {
        MidiWireItem item;
        if (!walkItemInto(wire, place, item))
            break;
        detail::writeItem(wire.data(), item, 0, out);
    }
    return std::move(out.list);
}

MidiWireChecking::MidiWireChecking(Bytes wire) : m_wire(std::move(wire)), m_done(m_wire.empty()) {}

void MidiWireChecking::step(std::size_t bytes)
{
    const std::size_t stop = m_place.offset + std::min(bytes, m_wire.size() - m_place.offset);
    checkUntil(m_wire, m_place, stop, m_check);
    m_done = m_place.offset == m_wire.size() || !m_check.fault.isEmpty();
}

std::optional<CheckedMidiWire> MidiWireChecking::take()
{
    if (!m_done || !m_check.fault.isEmpty())
        return std::nullopt;
    return CheckedMidiWire(std::move(m_wire), m_check.longest);
}

std::optional<CheckedMidiWire> checkedMidiWire(Bytes wire)
{
    MidiWireChecking checking(std::move(wire));
    checking.step(std::numeric_limits<std::size_t>::max());
    return checking.take();
}

MidiWireItem midiWireItemAt(const CheckedMidiWire& wire, MidiWirePlace place)
{
    MidiWireItem item;
    // The check found every item whole: there is no fault to meet.
    walkItemInto(wire.bytes(), place, item);
    return item;
}

} // namespace quirrel
