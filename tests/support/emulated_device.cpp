/*
 * Emulates a controller on the far end of a MIDI port for tests. receive gathers wire bytes into
 * F0…F7 frames, and handlePacket decodes each frame into a Request, logs it, and then either holds
 * it (stallIf) or passes it to replyTo. replyTo reads or changes the flat RAM areas, or a
 * MemoryMap when one is set, and builds the reply packet. emitReply applies the wire-level faults,
 * frames the packet and hands it to the sink set by setSink or attach. Each area has a RAM copy
 * that writes change and a committed copy that only a commit (a write with address 0 and length 0)
 * refreshes.
 */
#include "support/emulated_device.h"

#include "core/usb/sysex_codec.h"
#include "support/fake_midi_port_service.h"

#include <QTimer>
#include <stdexcept>
#include <utility>

namespace quirrel::test {

namespace {

// Little-endian value of count bytes starting at at; bytes past the end of data count as zero, so
// a short packet decodes to a smaller value instead of reading beyond the buffer. Example: data
// {5, 0x34, 0x12} with at 1 and count 4 gives 0x1234.
long long readLe(const Bytes& data, std::size_t at, int count)
{
    long long v = 0;
    for (int i = 0; i < count && at + static_cast<std::size_t>(i) < data.size(); ++i)
        v |= static_cast<long long>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

// For the test-side accessors: a wrong range is a fault of the test, reported loudly.
void checkRange(const Bytes& mem, long long address, std::size_t length)
{
    // Compares length with the room left after address instead of adding the two, so a huge length
    // cannot wrap around; an address equal to the size passes only with length 0.
    const bool inside = address >= 0 && static_cast<std::size_t>(address) <= mem.size()
        && length <= mem.size() - static_cast<std::size_t>(address);
    if (!inside)
        throw std::out_of_range("range past the end of the emulated memory area");
}

// Sent ahead of each reply when faults.foreignFirst is set, so the program must skip a complete
// SysEx message that is not a reply of this protocol.
const Bytes universalIdentityReply{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x20, 0x29, 0xF7};

} // namespace

EmulatedDevice::EmulatedDevice(QString identityText, QObject* parent)
    : QObject(parent), m_identity(std::move(identityText))
{
}

QString EmulatedDevice::attach(FakeMidiPortService& service, const QString& portName)
{
    // The port's receiver feeds program output into receive, and the sink routes device output
    // back through deliver to the same port id; the sink holds service by reference, so the
    // service must outlive any sending.
    const QString id = service.addPort(portName, [this](const Bytes& wire) { receive(wire); });
    setSink([&service, id](const Bytes& wire) { service.deliver(id, wire); });
    return id;
}

void EmulatedDevice::addArea(int area, std::size_t size, std::uint8_t fill)
{
    addArea(area, Bytes(size, fill));
}

void EmulatedDevice::addArea(int area, Bytes contents)
{
    m_ram[area] = std::move(contents);
    // The committed copy starts equal to RAM, so a new area reads the same before and after its
    // first commit.
    m_committed[area] = m_ram[area];
}

Bytes EmulatedDevice::bytes(int area, long long address, std::size_t length) const
{
    const Bytes& mem = m_ram.at(area);
    checkRange(mem, address, length);
    // checkRange has already thrown for an unknown range, so both iterators stay within mem.
    return Bytes(mem.begin() + address, mem.begin() + address + static_cast<long long>(length));
}

void EmulatedDevice::setBytes(int area, long long address, const Bytes& bytes)
{
    Bytes& mem = m_ram.at(area);
    checkRange(mem, address, bytes.size());
    std::copy(bytes.begin(), bytes.end(), mem.begin() + address);
}

void EmulatedDevice::sendRaw(const Bytes& bytes)
{
    if (m_sink)
        m_sink(bytes);
}

void EmulatedDevice::refuseHeld()
{
    // Drops the held request without carrying it out; the refusal goes out even when nothing was
    // held.
    m_held.reset();
    emitReply(SysexCodec::packet(command::reply, status(0x01)));
}

void EmulatedDevice::answerHeld()
{
    if (!m_held)
        return;
    // m_held is cleared before the reply is built, so the same request can never be answered
    // twice; stallIf is not consulted again.
    const Request held = *std::exchange(m_held, std::nullopt);
    if (auto reply = replyTo(held))
        emitReply(std::move(*reply));
}

void EmulatedDevice::sendAsHardware(const Bytes& bytes)
{
    // The memory edit happens before the bytes go out, so a program that reacts to the message by
    // reading memory already finds the change.
    if (m_hardwareEdit)
        m_hardwareEdit(*this, bytes);
    sendRaw(bytes);
}

void EmulatedDevice::receive(const Bytes& wire)
{
    // Every byte is kept for wireReceived, including bytes outside any frame.
    m_wire.insert(m_wire.end(), wire.begin(), wire.end());
    for (std::uint8_t b : wire) {
        // A start byte always opens a new frame and discards any unfinished one; bytes outside a
        // frame are dropped.
        if (b == SysexCodec::sysexStart) {
            m_inSysex = true;
            m_buffer.assign(1, b);
        } else if (m_inSysex && b == SysexCodec::sysexEnd) {
            m_inSysex = false;
            m_buffer.push_back(b);
            // fromMidi turns the framed bytes back into a packet for handlePacket.
            handlePacket(SysexCodec::fromMidi(m_buffer));
            m_buffer.clear();
        } else if (m_inSysex) {
            m_buffer.push_back(b);
        }
    }
}

void EmulatedDevice::handlePacket(const Bytes& packet)
{
    // Packets shorter than 7 bytes, with a different two-byte header, or failing verify are
    // neither logged nor signalled; byte 2 carries the command.
    if (packet.size() < 7 || packet[0] != 0x00 || packet[1] != 0x59 || !SysexCodec::verify(packet))
        return; // a real device ignores what it cannot read
    const Bytes data = SysexCodec::packetData(packet);
    Request request;
    request.command = packet[2];
    if (request.command == command::read || request.command == command::write) {
        // Read and write data: area at 0, a 4-byte address at 1..4, a 3-byte length at 5..7, and
        // the write payload from 8. Example: data {5, 0x10, 0, 0, 0, 4, 0, 0} reads 4 bytes at
        // 0x10 of area 5.
        request.area = data.empty() ? 0 : data[0];
        request.address = readLe(data, 1, 4);
        request.length = readLe(data, 5, 3);
        if (request.command == command::write && data.size() > 8)
            request.data.assign(data.begin() + 8, data.end());
    } else if (request.command == command::erase) {
        request.area = data.empty() ? 0 : data[0];
        request.address = readLe(data, 1, 4);
    }
    // Every packet that passes the check is logged, including stalled ones and unknown commands.
    m_log.push_back(request);
    // Only the latest stalled request is kept, and requestHandled still fires so a test waiting on
    // it continues.
    if (stallIf && stallIf(request)) {
        m_held = request;
        emit requestHandled(request.command);
        return;
    }
    if (auto reply = replyTo(request))
        emitReply(std::move(*reply));
    emit requestHandled(request.command);
}

std::optional<Bytes> EmulatedDevice::replyTo(const Request& r)
{
    // A silent device also carries out nothing: memory, commits and the write count stay
    // unchanged.
    if (faults.silent)
        return std::nullopt;
    // The status payload is 00 for success and 01 for refusal.
    const auto reply = [](bool ok) { return SysexCodec::packet(command::reply, status(ok ? 0x00 : 0x01)); };
    switch (r.command) {
    case command::identify: {
        // The identity is zero-padded or cut to exactly 24 bytes.
        Bytes text(24, 0);
        const QByteArray latin = m_identity.toLatin1();
        std::copy_n(latin.begin(), std::min<qsizetype>(latin.size(), 24), text.begin());
        return SysexCodec::packet(command::identify, text);
    }
    case command::read: {
        // The hook runs before memory is read, so changes it makes show up in this reply.
        if (beforeReadReply)
            beforeReadReply(r);
        const auto mem = faults.refuse ? std::nullopt : readMemory(r);
        if (!mem)
            return reply(false);
        Bytes data = {static_cast<std::uint8_t>(r.area)};
        // wrongEcho alters only the echoed address; the data is still that of the requested
        // address.
        const long long echoed = faults.wrongEcho ? r.address + 1 : r.address;
        for (std::uint8_t b : SysexCodec::le(echoed, 4))
            data.push_back(b);
        for (std::uint8_t b : SysexCodec::le(r.length, 3))
            data.push_back(b);
        data.insert(data.end(), mem->begin(), mem->end());
        return SysexCodec::packet(command::read, data);
    }
    case command::write: {
        // A commit is not counted in m_writeCount, so failWriteNumber counts only data writes.
        const bool commit = r.length == 0 && r.address == 0;
        if (commit)
            return reply(!faults.refuse && commitMemory(r.area));
        ++m_writeCount;
        // m_writeCount is never reset (clearLog leaves it), and it increments even for refused
        // writes. Example: failWriteNumber 3 fails the third data write since construction.
        const bool failThis = faults.failWriteNumber > 0 && m_writeCount == faults.failWriteNumber;
        // The declared length must match the payload size exactly, or the write is refused without
        // touching memory.
        if (faults.refuse || failThis || static_cast<long long>(r.data.size()) != r.length)
            return reply(false);
        return reply(writeMemory(r));
    }
    case command::erase:
        // Without a map an erase changes nothing and succeeds unless refuse is set.
        return reply(!faults.refuse && (!m_map || m_map->erase(r.area, r.address)));
    default:
        return std::nullopt;
    }
}

std::optional<Bytes> EmulatedDevice::readMemory(const Request& r) const
{
    // With a map set, range checks against the flat areas are skipped entirely.
    if (m_map)
        return m_map->read(r.area, r.address, r.length);
    if (!inArea(r.area, r.address, r.length))
        return std::nullopt;
    return bytes(r.area, r.address, static_cast<std::size_t>(r.length));
}

bool EmulatedDevice::writeMemory(const Request& r)
{
    if (m_map)
        return m_map->write(r.area, r.address, r.data);
    if (!inArea(r.area, r.address, r.length))
        return false;
    setBytes(r.area, r.address, r.data);
    return true;
}

bool EmulatedDevice::commitMemory(int area)
{
    if (m_map)
        return m_map->commit(area);
    if (!hasArea(area))
        return false;
    m_committed[area] = m_ram[area];
    return true;
}

bool EmulatedDevice::inArea(int area, long long address, long long length) const
{
    // The address (at most 4 bytes) and length (at most 3 bytes) decoded from a packet cannot
    // overflow their long long sum.
    return hasArea(area) && address >= 0 && length >= 0
        && address + length <= static_cast<long long>(m_ram.at(area).size());
}

void EmulatedDevice::emitReply(Bytes packet)
{
    // The last packet byte changes by one and wraps at 0xFF.
    if (faults.badChecksum)
        packet.back() = static_cast<std::uint8_t>(packet.back() + 1);
    // Cutting runs after the checksum change, so a cut reply of more than 5 bytes loses that byte
    // anyway.
    if (faults.shortReply && packet.size() > 5)
        packet.resize(5);
    Bytes wire;
    if (faults.foreignFirst)
        wire = universalIdentityReply;
    const Bytes framed = SysexCodec::toMidi(packet);
    wire.insert(wire.end(), framed.begin(), framed.end());
    if (faults.delayMs > 0) {
        // The wire is captured by value; the timer's context is this, so a destroyed device sends
        // nothing.
        QTimer::singleShot(faults.delayMs, this, [this, wire] { sendRaw(wire); });
    } else {
        sendRaw(wire);
    }
}

Bytes EmulatedDevice::status(std::uint8_t code)
{
    return {code};
}

} // namespace quirrel::test
