/*
 * Carries out the device commands over one MidiTransport: each builds a request with SysexCodec,
 * awaits the transport's reply and checks it before reading it. Reads and writes go in chunks sent
 * one after another, each led by an 8-byte header of area, address and length, which a read reply
 * echoes before its data. Writes, commits and erases hold a WriteInFlight while they run, so
 * writesUnanswered counts them through a count the coroutines share. After each wait the chunk
 * loops use only the transport, guarded by a QPointer.
 */
#include "core/usb/usb_connect.h"

#include "core/usb/midi_transport.h"
#include "core/usb/sysex_codec.h"

#include <QPointer>

namespace quirrel {

namespace {

// 1 area byte, 4 address bytes and 3 length bytes; a read reply's chunk starts this far into its
// data.
constexpr std::size_t requestHeaderSize = 8;

// Area (1 byte), address (4, little-endian), length (3, little-endian); room is reserved for the
// data that follows it.
Bytes requestHeader(int area, long long address, std::size_t length, std::size_t room = 0)
{
    Bytes data;
    // With room set to the chunk size, a write chunk's bytes are appended without a second
    // allocation.
    data.reserve(requestHeaderSize + room);
    data.push_back(static_cast<std::uint8_t>(area));
    SysexCodec::appendLe(data, address, 4);
    SysexCodec::appendLe(data, static_cast<long long>(length), 3);
    return data;
}

} // namespace

DeviceIdentity DeviceIdentity::parse(const QString& text)
{
    // Only the first underscore splits: "ABC_12" gives name ABC and version 12; text without one
    // is all name, with version 1.
    const qsizetype cut = text.indexOf(QLatin1Char('_'));
    if (cut < 0)
        return {text.trimmed(), 1};
    bool ok = false;
    const int version = text.mid(cut + 1).trimmed().toInt(&ok, 10);
    // A version that is not a decimal number, as in "ABC_x", falls back to 1, while the name is
    // still cut at the underscore.
    return {text.left(cut).trimmed(), ok ? version : 1};
}

bool UsbConnect::validResponse(const std::optional<Bytes>& reply, int expectedCommand)
{
    // 7 bytes are the header plus a checksum, so index 2 exists; verify then checks the declared
    // length and the checksum.
    return reply && reply->size() >= 7 && (*reply)[2] == expectedCommand && SysexCodec::verify(*reply);
}

bool UsbConnect::respondsSuccess(const std::optional<Bytes>& reply)
{
    // A reply too short for its own data is a failure, not an error.
    if (!reply || reply->size() < SysexCodec::headerSize || (*reply)[2] != command::reply)
        return false;
    // readLe cannot throw here, as the size was checked against headerSize just above.
    const std::size_t n = SysexCodec::readLe(*reply);
    // The first data byte is the status, 0 for success; a reply without data, or shorter than its
    // length says, is a failure.
    return n > 0 && reply->size() >= SysexCodec::headerSize + n && (*reply)[SysexCodec::headerSize] == 0x00;
}

QCoro::Task<std::optional<DeviceIdentity>> UsbConnect::queryNameAndVersion(std::optional<Millis> timeout)
{
    // Without a timeout from the caller, the identify time from timing() applies.
    const auto reply = co_await m_transport.request(SysexCodec::queryPacket(), timeout.value_or(timing().identify));
    if (!validResponse(reply, command::identify))
        co_return std::nullopt;
    const Bytes data = SysexCodec::packetData(*reply); // safe: verify checked the length
    QString text;
    // The text ends at the first zero byte (the padding) or after identityTextMax bytes; each byte
    // becomes one Latin-1 character.
    for (std::size_t i = 0; i < data.size() && i < identityTextMax && data[i] != 0; ++i)
        text.append(QChar(data[i]));
    co_return DeviceIdentity::parse(text);
}

QCoro::Task<std::optional<Bytes>> UsbConnect::flashRead(int area, long long address, long long length)
{
    Bytes result;
    // A zero or negative length gives an empty result, not null.
    if (length <= 0)
        co_return result;
    result.reserve(static_cast<std::size_t>(length));
    // The owner of this link may be gone when a chunk's answer resumes the loop: only the
    // transport is used from here on, and only while it lives.
    MidiTransport& transport = m_transport;
    const QPointer<MidiTransport> alive(&transport);
    std::size_t remaining = static_cast<std::size_t>(length);
    while (remaining > 0) {
        // A length of 2500 is read as 1009, 1009 and 482 bytes, each chunk at the address after
        // the last.
        const std::size_t n = std::min(remaining, maxReadChunk);
        const Bytes header = requestHeader(area, address, n);
        const auto reply = co_await transport.request(SysexCodec::packet(command::read, header), timing().read);
        if (!alive || !validResponse(reply, command::read))
            co_return std::nullopt;
        // The reply's data, read in place: verify checked that all of it is there.
        const std::size_t dataSize = SysexCodec::readLe(*reply);
        const auto data = reply->begin() + SysexCodec::headerSize;
        // The reply's data is the 8-byte header echoed, then the chunk; an echo of another area,
        // address or length, or data too short for the chunk, ends the read with null.
        if (dataSize < header.size() + n || !std::equal(header.begin(), header.end(), data))
            co_return std::nullopt;
        const auto chunk = data + requestHeaderSize;
        result.insert(result.end(), chunk, chunk + static_cast<std::ptrdiff_t>(n));
        address += static_cast<long long>(n);
        remaining -= n;
    }
    co_return result;
}

QCoro::Task<bool> UsbConnect::flashWrite(int area, long long address, Bytes bytes)
{
    const WriteEnd end = co_await flashWriteEnd(area, address, std::move(bytes));
    co_return end == WriteEnd::Written;
}

QCoro::Task<UsbConnect::WriteEnd> UsbConnect::flashWriteEnd(int area, long long address, Bytes bytes)
{
    // Counted from here to every return below, failed chunks included.
    const WriteInFlight counted(m_writesUnanswered);
    // As in flashRead: after a wait, only the transport is used, and only while it lives.
    MidiTransport& transport = m_transport;
    const QPointer<MidiTransport> alive(&transport);
    std::size_t offset = 0;
    // An empty byte list sends nothing and ends as Written.
    while (offset < bytes.size()) {
        // A 2500-byte write goes as 1024, 1024 and 452 bytes.
        const std::size_t n = std::min(bytes.size() - offset, maxWriteChunk);
        Bytes data = requestHeader(area, address, n, n);
        data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
        const RequestResult result = co_await transport.ask(SysexCodec::packet(command::write, data), timing().write);
        if (!alive || !respondsSuccess(result.reply)) {
            // NotSent only when the very first chunk never left; once a chunk was sent, part of
            // the write may have reached the device.
            if (offset == 0 && !result.sent)
                co_return WriteEnd::NotSent;
            // A reply that came but was not a success is Failed; no reply at all is Unanswered.
            co_return result.reply ? WriteEnd::Failed : WriteEnd::Unanswered;
        }
        address += static_cast<long long>(n);
        offset += n;
    }
    co_return WriteEnd::Written;
}

QCoro::Task<bool> UsbConnect::flashSave0(int area)
{
    // Counted like a write, so writesUnanswered also covers the commit.
    const WriteInFlight counted(m_writesUnanswered);
    const auto reply = co_await m_transport.request(SysexCodec::save0Packet(area), timing().write);
    co_return respondsSuccess(reply);
}

QCoro::Task<bool> UsbConnect::flashErase(long long address)
{
    const WriteInFlight counted(m_writesUnanswered);
    const auto reply = co_await m_transport.request(SysexCodec::erasePacket(address), timing().erase);
    co_return respondsSuccess(reply);
}

} // namespace quirrel
