#pragma once

#include "core/bytes.h"

#include <stdexcept>

namespace quirrel {

// Raised when a routine is asked to read fields that a byte list is too short to hold.
class PacketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace command {
constexpr std::uint8_t reply = 0x00;    // reply to write, commit and erase
constexpr std::uint8_t identify = 0x11;
constexpr std::uint8_t erase = 0x21;
constexpr std::uint8_t write = 0x22;    // also the commit: a write of length 0
constexpr std::uint8_t read = 0x23;
} // namespace command

// Packets of the device protocol and their SysEx form on the wire.
//
// Packet: 00 59 <command> <n: 3 bytes LE> <n data bytes> <checksum>, where the checksum is
// (sum of the data bytes mod 256) XOR 0xFF. On the wire: F0, the packet's bit stream cut into
// 7-bit groups (least significant bit first, bit 7 always 0), F7.
class SysexCodec {
public:
    SysexCodec() = delete;

    static constexpr std::uint8_t sysexStart = 0xF0;
    static constexpr std::uint8_t sysexEnd = 0xF7;
    static constexpr std::size_t headerSize = 6;

    static Bytes packet(int command, const Bytes& data);
    static std::uint8_t checksum(const Bytes& data);
    static Bytes le(long long value, int count);
    // The value's low `count` bytes, least significant first, appended to out.
    static void appendLe(Bytes& out, long long value, int count);

    // These three throw PacketError when the packet is too short for what they read.
    static std::size_t readLe(const Bytes& packet);
    static int packetCmd(const Bytes& packet);
    static Bytes packetData(const Bytes& packet);

    // True when the packet holds its whole data and a matching checksum; never throws.
    static bool verify(const Bytes& packet);

    static Bytes toMidi(const Bytes& packet);
    static Bytes fromMidi(const Bytes& sysex);
    // What fromMidi gives of [first, last), at most max bytes of it, into out; how many it gave.
    // Unpacked from the front, so the head of a long message is read without the rest.
    static std::size_t fromMidiInto(Bytes::const_iterator first, Bytes::const_iterator last, std::uint8_t* out,
                                    std::size_t max);

    static Bytes queryPacket();
    static Bytes erasePacket(long long address);
    static Bytes save0Packet(int area);
};

} // namespace quirrel
