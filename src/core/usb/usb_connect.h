#pragma once

#include "core/bytes.h"
#include "core/timing.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace quirrel {

class MidiTransport;

// What identify returns: the model name and the firmware version (1 when none is reported).
struct DeviceIdentity {
    QString name;
    int version = 1;

    QString toString() const { return QStringLiteral("%1 (v%2)").arg(name).arg(version); }
    static DeviceIdentity parse(const QString& text);
};

namespace memory_area {
constexpr int calibration = 3;
constexpr int global = 4;
constexpr int presets = 5;
} // namespace memory_area

// The device commands over one transport. Every operation reports failure by its result (null or
// false) and never throws, also when a reply is too short for the fields it reads.
class UsbConnect {
public:
    static constexpr std::size_t maxReadChunk = 1009;
    static constexpr std::size_t maxWriteChunk = 1024;
    static constexpr std::size_t identityTextMax = 24;

    explicit UsbConnect(MidiTransport& transport) : m_transport(transport) {}

    // 0x11, no data -> 0x11 with the identity text ("NAME_VERSION", zero-padded).
    QCoro::Task<std::optional<DeviceIdentity>> queryNameAndVersion(std::optional<Millis> timeout = {});

    // 0x23 [area, addr LE4, n LE3] -> 0x23 [echo of the 8 bytes, n bytes]; n <= 1009 per chunk.
    // Exactly length bytes, or null when any chunk fails.
    QCoro::Task<std::optional<Bytes>> flashRead(int area, long long address, long long length);

    // 0x22 [area, addr LE4, n LE3, n bytes] -> 0x00 [status]; n <= 1024 per chunk. Stops at the
    // first failed chunk; chunks already written stay written.
    QCoro::Task<bool> flashWrite(int area, long long address, Bytes bytes);
    // How a write ended: written; failed (refused, after some of it may have reached the
    // device); unanswered (sent, and no answer came: a time-out, or the port went meanwhile); or
    // not sent at all (nothing of it left for the device).
    enum class WriteEnd { Written, Failed, Unanswered, NotSent };
    QCoro::Task<WriteEnd> flashWriteEnd(int area, long long address, Bytes bytes);

    // The commit: a write of length 0 at address 0 of the area.
    QCoro::Task<bool> flashSave0(int area);

    // 0x21 [0x05, addr LE4] -> 0x00 [status].
    QCoro::Task<bool> flashErase(long long address);

    // The writes, commits and erases begun and not yet ended.
    int writesUnanswered() const { return *m_writesUnanswered; }

    static bool validResponse(const std::optional<Bytes>& reply, int expectedCommand);
    static bool respondsSuccess(const std::optional<Bytes>& reply);

private:
    // Counts one write while it lives; the count is shared, so a write may outlive this object.
    class WriteInFlight {
    public:
        explicit WriteInFlight(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
        WriteInFlight(const WriteInFlight&) = delete;
        WriteInFlight& operator=(const WriteInFlight&) = delete;
        ~WriteInFlight() { --*m_count; }

    private:
        std::shared_ptr<int> m_count;
    };

    MidiTransport& m_transport;
    std::shared_ptr<int> m_writesUnanswered = std::make_shared<int>(0);
};

} // namespace quirrel
