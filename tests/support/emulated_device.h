#pragma once

#include "core/bytes.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quirrel::test {

class FakeMidiPortService;

// The memory of a model that is not flat areas from address 0 (far-apart blocks, command
// addresses): it serves the reads, writes, erases and commits itself. Faults apply before it.
class MemoryMap {
public:
    virtual ~MemoryMap() = default;
    // None refuses the read.
    virtual std::optional<Bytes> read(int area, long long address, long long length) = 0;
    virtual bool write(int area, long long address, const Bytes& data) = 0;
    virtual bool erase(int area, long long address) = 0;
    virtual bool commit(int area) = 0;
};

// A controller that speaks the device protocol from memory areas held in RAM, with a committed
// copy per area. It logs every decoded request, can be told to misbehave, and can act as the
// hardware (change its memory, send its own messages).
class EmulatedDevice : public QObject {
    Q_OBJECT
public:
    struct Request {
        int command = 0;
        int area = 0;
        long long address = 0;
        long long length = 0;
        Bytes data; // the payload of a write
    };

    // Misbehaviours; each applies to every reply until cleared.
    struct Faults {
        bool silent = false;          // no reply at all
        bool refuse = false;          // status 01 for writes, commits and erases; reads answer 00 01
        bool badChecksum = false;     // reply checksum off by one
        bool wrongEcho = false;       // read replies echo another address
        bool shortReply = false;      // reply cut to 5 bytes
        int delayMs = 0;              // every reply that much later
        bool foreignFirst = false;    // a universal SysEx message goes out before each reply
        int failWriteNumber = 0;      // the n-th write request (1-based, commits excluded) fails
    };

    using Sink = std::function<void(const Bytes&)>;

    explicit EmulatedDevice(QString identityText, QObject* parent = nullptr);

    // Where the device's output goes (wire bytes).
    void setSink(Sink sink) { m_sink = std::move(sink); }
    // Adds the device to a fake port service as a port of this name; returns the port id.
    QString attach(FakeMidiPortService& service, const QString& portName);

    void setIdentityText(const QString& text) { m_identity = text; }

    void addArea(int area, std::size_t size, std::uint8_t fill = 0);
    // An area holding these bytes, committed as well.
    void addArea(int area, Bytes contents);
    bool hasArea(int area) const { return m_ram.count(area) > 0; }
    // Replaces the flat areas' handling of reads, writes, erases and commits.
    void setMemoryMap(std::unique_ptr<MemoryMap> map) { m_map = std::move(map); }
    MemoryMap* memoryMap() const { return m_map.get(); }
    Bytes& ram(int area) { return m_ram.at(area); }
    const Bytes& committed(int area) const { return m_committed.at(area); }
    // Both throw std::out_of_range for an unknown area or a range past its end.
    Bytes bytes(int area, long long address, std::size_t length) const;
    // As the hardware: change memory without a request (e.g. the user turned a knob on it).
    void setBytes(int area, long long address, const Bytes& bytes);
    // As the hardware: send bytes of its own (notes, its own SysEx).
    void sendRaw(const Bytes& bytes);
    // What a model's memory does when the hardware sends a message of its own that stands for an
    // edit made on the device (the Dovrel's sequencer edits); nothing by default.
    using HardwareEdit = std::function<void(EmulatedDevice&, const Bytes&)>;
    void setHardwareEdit(HardwareEdit edit) { m_hardwareEdit = std::move(edit); }
    // As the hardware: the memory change the bytes stand for, then the bytes sent as they are.
    void sendAsHardware(const Bytes& bytes);

    Faults faults;
    // Runs before each read is answered, with the read's request: a test can change memory
    // between the pieces of a longer read, as the hardware may.
    std::function<void(const Request&)> beforeReadReply;

    // A request this accepts is logged and never answered (nor carried out), so a test can hold
    // the program at that wait for as long as it likes.
    std::function<bool(const Request&)> stallIf;
    // Answers a held write, erase or commit as refused (status 01), as a device that gave up.
    void refuseHeld();
    // Carries out the request held last and answers it, as a device that was only slow.
    void answerHeld();
    const std::vector<Request>& log() const { return m_log; }
    void clearLog()
    {
        m_log.clear();
        m_wire.clear();
    }
    int writeCount() const { return m_writeCount; }

    // Wire bytes from the program; partial messages are kept until their F7.
    void receive(const Bytes& wire);
    // Every byte the program sent, in order, framed or not (cleared with the log).
    const Bytes& wireReceived() const { return m_wire; }

signals:
    void requestHandled(int command);

private:
    void handlePacket(const Bytes& packet);
    std::optional<Bytes> replyTo(const Request& request);
    std::optional<Bytes> readMemory(const Request& request) const;
    bool writeMemory(const Request& request);
    bool commitMemory(int area);
    bool inArea(int area, long long address, long long length) const;
    void emitReply(Bytes packet);
    static Bytes status(std::uint8_t code);

    QString m_identity;
    Sink m_sink;
    HardwareEdit m_hardwareEdit;
    std::map<int, Bytes> m_ram;
    std::map<int, Bytes> m_committed;
    std::unique_ptr<MemoryMap> m_map;
    std::vector<Request> m_log;
    std::optional<Request> m_held;
    Bytes m_buffer;
    Bytes m_wire;
    bool m_inSysex = false;
    int m_writeCount = 0;
};

} // namespace quirrel::test
