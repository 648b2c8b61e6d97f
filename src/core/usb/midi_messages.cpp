#include "core/usb/midi_messages.h"

#include "core/usb/sysex_codec.h"

#include <algorithm>

namespace quirrel {

namespace {

constexpr std::uint8_t sysexStart = SysexCodec::sysexStart;
constexpr std::uint8_t sysexEnd = SysexCodec::sysexEnd;
constexpr std::uint8_t firstStatus = 0x80;
constexpr std::uint8_t firstRealTime = 0xF8;

QString hexByte(std::uint8_t b)
{
    return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::size_t midiMessageEnd(const Bytes& wire, std::size_t start)
{
    const std::size_t size = wire.size();
    std::size_t i = start + 1;
    if (wire[start] == sysexStart) {
        for (; i < size; ++i) {
            const std::uint8_t b = wire[i];
            if (b == sysexEnd)
                return i + 1;
            if (b >= firstStatus && b < firstRealTime)
                return i;
        }
        return size;
    }
    while (i < size && wire[i] < firstStatus)
        ++i;
    return i;
}

MidiWireCheck checkMidiWire(const Bytes& wire)
{
    MidiWireCheck check;
    for (std::size_t start = 0; start < wire.size();) {
        const std::size_t end = midiMessageEnd(wire, start);
        if (wire[start] < firstStatus) {
            check.fault = QStringLiteral("data bytes with no status byte at offset %1").arg(start);
            return check;
        }
        if (wire[start] == sysexStart && end < wire.size() && wire[end - 1] != sysexEnd) {
            check.fault = QStringLiteral("the SysEx message at offset %1 is interrupted by the status byte %2 at offset %3")
                              .arg(start)
                              .arg(hexByte(wire[end]))
                              .arg(end);
            return check;
        }
        check.longest = std::max(check.longest, end - start);
        start = end;
    }
    return check;
}

std::vector<Bytes> splitMidiMessages(const Bytes& wire)
{
    std::vector<Bytes> out;
    for (std::size_t start = 0; start < wire.size();) {
        const std::size_t end = midiMessageEnd(wire, start);
        out.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(start), wire.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    return out;
}

} // namespace quirrel
