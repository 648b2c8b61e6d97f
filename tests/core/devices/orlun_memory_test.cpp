/*
 * Checks the emulated memory of one cabinet model as a client reaches it over a fake MIDI port.
 * Flash reads, writes and erases go through UsbConnect and land in an OrlunMemory, which each test
 * also inspects and sets directly. The fixture configures the emulated device and looks up its
 * memory first; only then does it attach the device to the port and connect the transport, so
 * every test starts connected. The tests cover which areas and addresses are served, how select,
 * store and refresh writes act on presets, and that stored presets keep flash rules: programming
 * only clears bits, and an erase restores a whole sector.
 */
#include "core/devices/orlun/orlun_data.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/orlun_memory.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::orlun;

namespace {

// A cabinet box on a fake port, with the page's device commands.
class OrlunMemoryTest : public testing::Test {
protected:
    // The model must be configured before orlunMemory can find the memory, and the transport
    // connects only after the device is attached to the service; a failed ASSERT here stops the
    // test.
    void SetUp() override
    {
        ASSERT_TRUE(configureEmulatedModel(device, "ORLUN"));
        memory = orlunMemory(device);
        ASSERT_NE(memory, nullptr);
        await(transport.connect({device.attach(service, "ORLUN"), "ORLUN"}));
    }

    // Members are built in declaration order, so service exists before transport and transport
    // before conn, which take them by reference; destruction runs the other way.
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device{"ORLUN_3"};
    // Non-owning pointer into the device's memory, set in SetUp and valid while the device member
    // lives.
    OrlunMemory* memory = nullptr;
    MidiTransport transport{service};
    UsbConnect conn{transport};
};

// Builds an edit-buffer-sized preset of fill bytes whose first nameSize bytes are zeroed before
// the name is copied in, so a shorter name is followed by zeros, as the names block reads it.
Bytes presetNamed(const char* name, std::uint8_t fill)
{
    Bytes preset(editBufferSize, fill);
    std::fill_n(preset.begin(), nameSize, 0);
    std::copy(name, name + std::strlen(name), preset.begin());
    return preset;
}

} // namespace

TEST_F(OrlunMemoryTest, OnlyTheMapIsServed)
{
    // The test expects neither area to exist on the device itself, so everything served below
    // comes from the memory's own map.
    EXPECT_FALSE(device.hasArea(4) || device.hasArea(5));
    struct Read {
        int area;
        long long address, length;
        bool served;
    };
    // A read is served only inside one mapped range of its area: the byte at 8191 is served alone
    // but refused together with the byte after it, and a names read one byte longer than the block
    // is refused. The refresh, store and select addresses and all of area 3 refuse reads.
    const Read reads[] = {
        {5, editBufferAddress, editBufferSize, true},
        {5, 8191, 1, true},
        {5, 8191, 2, false},
        {5, namesAddress, namesSize, true},
        {5, namesAddress + 17, 17, true},
        {5, namesAddress, namesSize + 1, false},
        {5, allPresetsAddress + allPresetsSize - 4, 4, true},
        {5, allPresetsAddress - 1, 2, false},
        {5, refreshAddress, 1, false},
        {5, storeAddress, 1, false},
        {4, presetIndexAddress, 1, true},
        {4, presetIndexAddress, 2, false},
        {4, 0, 1, false},
        {4, selectAddress, 1, false},
        {3, 0, 1, false},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << "read " << r.area << " " << std::hex << r.address << " " << r.length);
        // A refused read gives an empty optional rather than bytes.
        EXPECT_EQ(await(conn.flashRead(r.area, r.address, r.length)).has_value(), r.served);
    }

    struct Write {
        int area;
        long long address;
        Bytes data;
        bool served;
    };
    // Only the volume write is accepted; each other row breaks one rule. The names and the preset
    // index are read-only. Refresh takes one byte at its own address. Select, in area 4, refuses
    // slot offset 32 and a data byte that differs from the offset (+5 with 4). Store, in area 5,
    // refuses offset 32 and a nonzero byte. Each command is refused in the other area.
    const Write writes[] = {
        {5, volumeOffset, {100}, true},
        {5, 8190, {1, 2, 3}, false},
        {5, namesAddress, {'A'}, false},
        {4, presetIndexAddress, {3}, false},
        {5, refreshAddress, {1, 2}, false},
        {5, refreshAddress + 1, {1}, false},
        {4, selectAddress + 32, {32}, false},
        {4, selectAddress + 5, {4}, false},
        {5, selectAddress + 5, {5}, false},
        {5, storeAddress + 32, {0}, false},
        {5, storeAddress + 3, {1}, false},
        {4, storeAddress + 3, {0}, false},
        {5, 0x60000000, {0}, false},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(testing::Message() << "write " << w.area << " " << std::hex << w.address);
        EXPECT_EQ(await(conn.flashWrite(w.area, w.address, w.data)), w.served);
    }
    // The one accepted write shows at once in the edit buffer, and the refused ones left the
    // preset byte, the refresh log and every slot as they were.
    EXPECT_EQ(memory->editBuffer()[volumeOffset], 100);
    EXPECT_EQ(memory->presetByte(), 0);
    EXPECT_TRUE(memory->refreshCodes().empty());
    EXPECT_EQ(memory->allPresets(), Bytes(allPresetsSize, 0)) << "no refused store reached a slot";
    // Commit is refused in both areas; writes already take effect without it.
    EXPECT_FALSE(await(conn.flashSave0(5))) << "the box has no commit";
    EXPECT_FALSE(await(conn.flashSave0(4)));
}

TEST_F(OrlunMemoryTest, SelectStoreAndTheNamesOfStoredSlots)
{
    memory->setSlot(6, presetNamed("Crunch", 0x16));
    // Selecting slot 6 sets the preset index byte and loads that slot into the edit buffer, which
    // area 5 serves from address 0.
    ASSERT_TRUE(await(conn.flashWrite(4, selectAddress + 6, {6})));
    EXPECT_EQ(await(conn.flashRead(4, presetIndexAddress, 1)), (Bytes{6}));
    EXPECT_EQ(await(conn.flashRead(5, 0, editBufferSize)), presetNamed("Crunch", 0x16));

    memory->editBuffer() = presetNamed("Clean", 0x33);
    // Store copies the edit buffer into the slot given by the offset from storeAddress, here 3,
    // and leaves the selected preset alone.
    ASSERT_TRUE(await(conn.flashWrite(5, storeAddress + 3, {0})));
    EXPECT_EQ(memory->slot(3), presetNamed("Clean", 0x33));
    EXPECT_EQ(memory->presetByte(), 6) << "storing does not change the current preset";

    // The names block labels slots one-based ("(4)" is slot 3), and a slot whose name is empty
    // reads as UNKNOWN.
    const auto names = await(conn.flashRead(5, namesAddress, namesSize));
    ASSERT_TRUE(names.has_value());
    OrlunEntry entry;
    entry.setNameData(*names);
    EXPECT_EQ(entry.names[3], "(4)Clean");
    EXPECT_EQ(entry.names[6], "(7)Crunch");
    EXPECT_EQ(entry.names[0], "(1)UNKNOWN");

    ASSERT_TRUE(await(conn.flashWrite(5, refreshAddress, {2})));
    ASSERT_TRUE(await(conn.flashWrite(5, refreshAddress, {1})));
    // Refresh writes are logged in arrival order, not sorted.
    EXPECT_EQ(memory->refreshCodes(), (std::vector<int>{2, 1}));

    // As the hardware: the user turns to preset 9; an out-of-range byte is reported as it is.
    memory->select(9);
    EXPECT_EQ(await(conn.flashRead(4, presetIndexAddress, 1)), (Bytes{9}));
    memory->setPresetByte(40);
    EXPECT_EQ(await(conn.flashRead(4, presetIndexAddress, 1)), (Bytes{40}));
}

TEST_F(OrlunMemoryTest, StoredPresetsBehaveAsFlash)
{
    // The bytes differ one from the next and, through the i / 4096 term, from one 4096-byte run to
    // the next, so a byte written or read at the wrong place would not match.
    Bytes image(allPresetsSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    // Starting from 0x0F shows the AND of programming: 0x0F & 0xF3 = 0x03 and 0x0F & 0x3C = 0x0C.
    memory->allPresets() = Bytes(allPresetsSize, 0x0F);

    // Without an erase, programming only clears bits.
    ASSERT_TRUE(await(conn.flashWrite(5, allPresetsAddress, {0xF3, 0x3C})));
    EXPECT_EQ(memory->allPresets()[0], 0x03);
    EXPECT_EQ(memory->allPresets()[1], 0x0C);

    // Sector -1 lies before the stored presets and sector 64 after the last one, 63; both erases
    // are refused.
    for (long long sector : {-1LL, 64LL}) {
        EXPECT_FALSE(await(conn.flashErase(allPresetsAddress + sector * sectorSize))) << sector;
    }
    EXPECT_FALSE(await(conn.flashErase(allPresetsAddress + 100))) << "not at a sector's start";
    EXPECT_FALSE(await(conn.flashErase(0))) << "the edit buffer is no flash";
    // None of the refused erases touched the store, which still holds the two programmed bytes.
    EXPECT_EQ(memory->allPresets(), [] {
        Bytes expected(allPresetsSize, 0x0F);
        expected[0] = 0x03;
        expected[1] = 0x0C;
        return expected;
    }());

    // Erasing sector 63 sets its bytes to 0xFF but leaves the byte just before it, the end of
    // sector 62, at 0x0F.
    ASSERT_TRUE(await(conn.flashErase(allPresetsAddress + 63 * sectorSize)));
    EXPECT_EQ(memory->allPresets()[63 * sectorSize], 0xFF);
    EXPECT_EQ(memory->allPresets()[63 * sectorSize - 1], 0x0F);

    // Only after every sector is erased can a full write of the image read back exactly, since
    // programming can only clear bits.
    for (int s = 0; s < sectorCount; ++s)
        ASSERT_TRUE(await(conn.flashErase(allPresetsAddress + s * sectorSize)));
    EXPECT_EQ(memory->allPresets(), Bytes(allPresetsSize, 0xFF));
    ASSERT_TRUE(await(conn.flashWrite(5, allPresetsAddress, image)));
    EXPECT_EQ(await(conn.flashRead(5, allPresetsAddress, allPresetsSize)), image);
}

TEST(OrlunMemory, ModelKeysAndTheStoredImage)
{
    // Each listed key, in the casing shown, must configure a device that has this memory.
    for (const char* key : {"ORLUN", "orlun", "Vesprin"}) {
        EmulatedDevice device("ORLUN_1");
        ASSERT_TRUE(configureEmulatedModel(device, key)) << key;
        EXPECT_NE(orlunMemory(device), nullptr) << key;
    }
    EmulatedDevice device("ORLUN_1");
    // The image given here is one preset long, so it fills slot 0 only; the rest of the store
    // stays zero, and the edit buffer is not loaded from it.
    configureEmulatedModel(device, "ORLUN", presetNamed("Lead", 0x44));
    OrlunMemory* memory = orlunMemory(device);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->slot(0), presetNamed("Lead", 0x44));
    EXPECT_EQ(memory->slot(1), Bytes(editBufferSize, 0)) << "a short image fills only what it covers";
    EXPECT_EQ(memory->editBuffer(), Bytes(editBufferSize, 0));

    // A device of another model has no such memory, so the lookup gives null.
    EmulatedDevice keyboard("BRENK_1");
    configureEmulatedModel(keyboard, "BRENK");
    EXPECT_EQ(orlunMemory(keyboard), nullptr);
}
