/*
 * Builds the device protocol's packets, reads their fields back and converts between a packet and
 * its 7-bit SysEx form. packet and the named builders feed toMidi on the way out; a reply comes
 * back through fromMidi or fromMidiInto and is then checked with verify and read with packetCmd
 * and packetData. All routines are static and share no state.
 */
#include "core/usb/sysex_codec.h"

namespace quirrel {

Bytes SysexCodec::packet(int command, const Bytes& data)
{
    Bytes out;
    // Six header bytes (the two fixed bytes, the command, three length bytes) plus one checksum
    // byte after the data.
    out.reserve(headerSize + data.size() + 1); // built in one allocation
    out.push_back(0x00);
    out.push_back(0x59);
    out.push_back(static_cast<std::uint8_t>(command));
    // The length takes three bytes, least significant first: 300 data bytes give 2C 01 00.
    appendLe(out, static_cast<long long>(data.size()), 3);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(checksum(data));
    return out;
}

std::uint8_t SysexCodec::checksum(const Bytes& data)
{
    std::uint8_t sum = 0;
    for (std::uint8_t b : data)
        sum = static_cast<std::uint8_t>(sum + b);
    // The sum wraps mod 256 through the cast: for data 01 02 the sum is 03 and the checksum FC.
    return sum ^ 0xFF;
}

Bytes SysexCodec::le(long long value, int count)
{
    Bytes out;
    out.reserve(static_cast<std::size_t>(count));
    appendLe(out, value, count);
    return out;
}

void SysexCodec::appendLe(Bytes& out, long long value, int count)
{
    // Shifting the unsigned value keeps the shift defined for negative input, which comes out as
    // its two's complement bytes.
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>((static_cast<unsigned long long>(value) >> (8 * i)) & 0xFF));
}

std::size_t SysexCodec::readLe(const Bytes& packet)
{
    if (packet.size() < headerSize)
        throw PacketError("packet too short for its length field");
    // Bytes 3 to 5 hold the length, least significant first: 2C 01 00 reads as 300.
    return packet[3] | (std::size_t{packet[4]} << 8) | (std::size_t{packet[5]} << 16);
}

int SysexCodec::packetCmd(const Bytes& packet)
{
    if (packet.size() < 3)
        throw PacketError("packet too short for its command");
    return packet[2];
}

Bytes SysexCodec::packetData(const Bytes& packet)
{
    const std::size_t n = readLe(packet);
    if (packet.size() < headerSize + n)
        throw PacketError("packet shorter than its length field says");
    // The checksum and any bytes after the data are left out.
    return Bytes(packet.begin() + headerSize, packet.begin() + static_cast<std::ptrdiff_t>(headerSize + n));
}

bool SysexCodec::verify(const Bytes& packet)
{
    if (packet.size() < headerSize)
        return false;
    const std::size_t n = readLe(packet);
    // The checksum byte follows the data, so one byte more than header plus data must be present.
    if (packet.size() < n + headerSize + 1)
        return false;
    std::uint8_t sum = 0;
    for (std::size_t i = headerSize; i < headerSize + n; ++i)
        sum = static_cast<std::uint8_t>(sum + packet[i]);
    return packet[headerSize + n] == (sum ^ 0xFF);
}

// Both write into a buffer of the largest size they can give, then cut it to what they gave.
Bytes SysexCodec::toMidi(const Bytes& packet)
{
    // Each 7 bits make one output byte, so n packet bytes give ceil(8n/7) groups, which 8n/7 plus
    // 3 covers together with F0 and F7: 7 bytes give 8 groups, 10 bytes in all, in a buffer of 11.
    Bytes out(packet.size() * 8 / 7 + 3);
    std::size_t n = 0;
    out[n++] = sysexStart;
    unsigned acc = 0;
    int bits = 0;
    for (std::uint8_t b : packet) {
        // Fewer than 7 bits are left over before the OR, so at most 14 bits are live in acc.
        acc |= unsigned{b} << bits;
        bits += 8;
        while (bits >= 7) {
            out[n++] = static_cast<std::uint8_t>(acc & 0x7F);
            acc >>= 7;
            bits -= 7;
        }
    }
    // Leftover bits go out as a last group with zeros above them: a single byte gives one group of
    // 7 bits and one of 1.
    if (bits != 0)
        out[n++] = static_cast<std::uint8_t>(acc & 0x7F);
    out[n++] = sysexEnd;
    out.resize(n);
    return out;
}

Bytes SysexCodec::fromMidi(const Bytes& sysex)
{
    // At most 7 bits per input byte, so size*7/8 whole bytes plus one; F0 and F7 in the input only
    // lower the count.
    Bytes out(sysex.size() * 7 / 8 + 1);
    out.resize(fromMidiInto(sysex.begin(), sysex.end(), out.data(), out.size()));
    return out;
}

std::size_t SysexCodec::fromMidiInto(Bytes::const_iterator first, Bytes::const_iterator last, std::uint8_t* out,
                                     std::size_t max)
{
    std::size_t n = 0;
    unsigned acc = 0;
    int bits = 0;
    for (auto it = first; it != last && n < max; ++it) {
        const std::uint8_t b = *it;
        // F0 is skipped wherever it appears; F7 ends the decoding, so bytes after it are ignored.
        if (b == sysexStart)
            continue;
        if (b == sysexEnd)
            break;
        // Bytes are used as they stand (not masked to 7 bits); bits above the next 8 are shifted away.
        acc |= unsigned{b} << bits;
        bits += 7;
        if (bits >= 8) {
            // A byte is given as soon as 8 bits are gathered; fewer than 8 bits left at the end
            // are dropped as the padding toMidi added.
            out[n++] = static_cast<std::uint8_t>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    return n;
}

Bytes SysexCodec::queryPacket()
{
    return packet(command::identify, {});
}

Bytes SysexCodec::erasePacket(long long address)
{
    Bytes data{0x05};
    const Bytes addr = le(address, 4);
    data.insert(data.end(), addr.begin(), addr.end());
    return packet(command::erase, data);
}

Bytes SysexCodec::save0Packet(int area)
{
    // The same 8-byte layout as a write request's header (area, 4 address bytes, 3 length bytes),
    // all zero but the area, with no data after it.
    return packet(command::write, {static_cast<std::uint8_t>(area), 0, 0, 0, 0, 0, 0, 0});
}

} // namespace quirrel
