#pragma once

#include "support/emulated_device.h"

namespace quirrel::test {

// The cabinet box's memory: the edit buffer, the 32 stored presets (one 8192-byte slot each, so
// the stored names can be derived from them), the current preset and the command addresses.
// Anything else, and every commit, is refused. The stored presets behave as flash: an erase sets
// a 4096-byte sector to 0xFF and a write can only clear bits, so a write without its erase shows.
class OrlunMemory : public MemoryMap {
public:
    // A short image fills only what it covers; the rest of the stored presets hold zeros.
    explicit OrlunMemory(const Bytes& allPresets = {});

    std::optional<Bytes> read(int area, long long address, long long length) override;
    bool write(int area, long long address, const Bytes& data) override;
    bool erase(int area, long long address) override;
    bool commit(int area) override;

    Bytes& editBuffer() { return m_editBuffer; }
    Bytes& allPresets() { return m_allPresets; }
    Bytes slot(int s) const;
    void setSlot(int s, const Bytes& preset);
    // The 544-byte names block: the first 17 bytes of each slot.
    Bytes namesBlock() const;
    // The byte the device reports as its current preset (the page clamps it; tests may set 40).
    int presetByte() const { return m_presetByte; }
    void setPresetByte(int byte) { m_presetByte = byte; }
    // As the hardware: the user chose preset n on the box.
    void select(int n);
    // Every refresh code written, in order.
    const std::vector<int>& refreshCodes() const { return m_refreshCodes; }

private:
    bool writeCommand(int area, long long address, const Bytes& data);

    Bytes m_editBuffer;
    Bytes m_allPresets;
    int m_presetByte = 0;
    std::vector<int> m_refreshCodes;
};

// Gives the device the cabinet box's memory map; the returned map stays owned by the device.
OrlunMemory& configureOrlun(EmulatedDevice& device, const Bytes& allPresets = {});
// The map configureOrlun gave the device, or null.
OrlunMemory* orlunMemory(EmulatedDevice& device);

} // namespace quirrel::test
