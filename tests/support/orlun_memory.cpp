/*
 * Emulates the cabinet box's memory map for tests: each read or write is routed by area and
 * address to the edit buffer, the stored-preset image, a names block built from that image, or a
 * one-byte command address. The stored image acts as flash: erase fills a sector with 0xFF and a
 * write can only clear bits. select copies a slot into the edit buffer, and the store command
 * copies the edit buffer back into a slot without the flash rule. configureOrlun moves the map
 * into the device and returns a reference, and orlunMemory finds it again by dynamic_cast.
 */
#include "support/orlun_memory.h"

#include "core/devices/orlun/orlun_data.h"
#include "core/usb/usb_connect.h"

#include <algorithm>

namespace quirrel::test {

namespace {

using namespace orlun;

// A slot is as large as the edit buffer, so select and store copy whole presets between them; the
// assertion checks that the stored image is exactly presetCount slots.
constexpr long long slotSize = editBufferSize;
static_assert(slotSize * presetCount == allPresetsSize, "one slot per stored preset");

// The offset of [address, address + length) inside the block at base of the given size, or none.
std::optional<std::size_t> offsetIn(long long base, long long size, long long address, long long length)
{
    // Comparing address - base with size - length never forms address + length. With base 100 and
    // size 10, address 105 and length 5 give offset 5, length 6 gives none, and length 0 at
    // address 110 gives offset 10.
    if (address < base || length < 0 || address - base > size - length)
        return std::nullopt;
    return static_cast<std::size_t>(address - base);
}

Bytes range(const Bytes& block, std::size_t at, long long length)
{
    // The caller ensures that [at, at + length) lies inside block; every caller here first gets at
    // from offsetIn.
    return Bytes(block.begin() + static_cast<long long>(at), block.begin() + static_cast<long long>(at) + length);
}

bool isSlot(long long n)
{
    return n >= 0 && n < presetCount;
}

} // namespace

OrlunMemory::OrlunMemory(const Bytes& allPresets)
    : m_editBuffer(editBufferSize, 0), m_allPresets(allPresetsSize, 0)
{
    // A short image fills only its prefix and the rest stays zero; a longer one is cut to
    // allPresetsSize.
    std::copy_n(allPresets.begin(), std::min(allPresets.size(), m_allPresets.size()), m_allPresets.begin());
}

Bytes OrlunMemory::slot(int s) const
{
    // Slot s covers bytes [s * slotSize, (s + 1) * slotSize); with 8192-byte slots, slot 2 starts
    // at 16384.
    return range(m_allPresets, static_cast<std::size_t>(s * slotSize), slotSize);
}

void OrlunMemory::setSlot(int s, const Bytes& preset)
{
    // A plain copy that ignores the flash rule; a shorter preset leaves the rest of the slot as it
    // was.
    std::copy_n(preset.begin(), std::min<std::size_t>(preset.size(), slotSize),
                m_allPresets.begin() + static_cast<long long>(s) * slotSize);
}

Bytes OrlunMemory::namesBlock() const
{
    Bytes names;
    // The names are the first nameSize bytes of each slot in slot order, so the block always
    // reflects the current slots.
    for (int s = 0; s < presetCount; ++s) {
        const auto first = m_allPresets.begin() + static_cast<long long>(s) * slotSize;
        names.insert(names.end(), first, first + nameSize);
    }
    return names;
}

void OrlunMemory::select(int n)
{
    // The reported byte takes any n, but only a real slot replaces the edit buffer.
    m_presetByte = n;
    if (isSlot(n))
        m_editBuffer = slot(n);
}

std::optional<Bytes> OrlunMemory::read(int area, long long address, long long length)
{
    if (area == memory_area::global) {
        // Only the one byte at presetIndexAddress can be read; the reply repeats the current
        // preset byte length times.
        if (offsetIn(presetIndexAddress, 1, address, length))
            return Bytes(static_cast<std::size_t>(length), static_cast<std::uint8_t>(m_presetByte));
        return std::nullopt;
    }
    if (area != memory_area::presets)
        return std::nullopt;
    // The blocks are tried in this order, so a range that crosses from one block into another
    // matches none of them and gets none.
    if (const auto at = offsetIn(editBufferAddress, editBufferSize, address, length))
        return range(m_editBuffer, *at, length);
    if (const auto at = offsetIn(allPresetsAddress, allPresetsSize, address, length))
        return range(m_allPresets, *at, length);
    if (const auto at = offsetIn(namesAddress, namesSize, address, length))
        return range(namesBlock(), *at, length);
    return std::nullopt;
}

bool OrlunMemory::write(int area, long long address, const Bytes& data)
{
    const auto length = static_cast<long long>(data.size());
    if (area == memory_area::presets) {
        if (const auto at = offsetIn(editBufferAddress, editBufferSize, address, length)) {
            std::copy(data.begin(), data.end(), m_editBuffer.begin() + static_cast<long long>(*at));
            return true;
        }
        if (const auto at = offsetIn(allPresetsAddress, allPresetsSize, address, length)) {
            // Each stored byte is ANDed with the new one: 0xF0 written with 0x0F becomes 0x00,
            // while after an erase 0xFF written with 0x0F becomes 0x0F.
            for (std::size_t i = 0; i < data.size(); ++i)
                m_allPresets[*at + i] &= data[i]; // programming flash only clears bits
            return true;
        }
    }
    // Writes to any other address or area go to the command addresses.
    return writeCommand(area, address, data);
}

// One-byte command addresses: select (area 4), refresh and store (area 5).
bool OrlunMemory::writeCommand(int area, long long address, const Bytes& data)
{
    if (data.size() != 1)
        return false;
    const std::uint8_t byte = data[0];
    // Selecting slot n means writing byte n to selectAddress + n: address selectAddress + 3 with
    // byte 3 selects slot 3, while byte 4 there is refused.
    if (area == memory_area::global && isSlot(address - selectAddress) && byte == address - selectAddress) {
        select(byte);
        return true;
    }
    if (area != memory_area::presets)
        return false;
    if (address == refreshAddress) {
        m_refreshCodes.push_back(byte);
        return true;
    }
    // Storing into slot n means writing 0 to storeAddress + n; the edit buffer replaces the slot
    // outright.
    if (isSlot(address - storeAddress) && byte == 0) {
        setSlot(static_cast<int>(address - storeAddress), m_editBuffer);
        return true;
    }
    return false;
}

bool OrlunMemory::erase(int area, long long address)
{
    // The offset must fall on a sector boundary inside the stored image: with 4096-byte sectors,
    // offset 8192 is sector 2 and offset 8193 is refused.
    const long long sector = (address - allPresetsAddress) / sectorSize;
    const bool aligned = address >= allPresetsAddress && (address - allPresetsAddress) % sectorSize == 0;
    if (area != memory_area::presets || !aligned || sector >= sectorCount)
        return false;
    std::fill_n(m_allPresets.begin() + sector * sectorSize, sectorSize, 0xFF);
    return true;
}

bool OrlunMemory::commit(int)
{
    return false; // the box stores presets only through its store command
}

OrlunMemory& configureOrlun(EmulatedDevice& device, const Bytes& allPresets)
{
    // The reference stays valid only while the device keeps this map.
    auto map = std::make_unique<OrlunMemory>(allPresets);
    OrlunMemory& memory = *map;
    device.setMemoryMap(std::move(map));
    return memory;
}

OrlunMemory* orlunMemory(EmulatedDevice& device)
{
    // Null when the device holds another kind of map or none.
    return dynamic_cast<OrlunMemory*>(device.memoryMap());
}

} // namespace quirrel::test
