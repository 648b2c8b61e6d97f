/*
 * Checks which memory areas each emulated keyboard, pad and mixer model name gets and their sizes,
 * with area 4 for globals, 5 for presets and 3 for calibration. It also checks how a factory image
 * is spread over those areas. Reads and writes must be served only when they lie wholly inside an
 * existing area. The transport cases attach the device to a fake MIDI port service and go through
 * MidiTransport and UsbConnect, while the device's own accessors are checked directly.
 */
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quirrel;
using namespace quirrel::test;

TEST(EmulatedModels, MemorySizesPerModel)
{
    struct Case {
        const char* name;
        std::size_t global, presets, calibration; // 0: no such area
    };
    // Names match in any case, several names share one layout, and DOVREL PRO's 151320 preset
    // bytes are 8 records of 18915.
    const Case cases[] = {
        {"BRENK", 19, 3792, 88},
        {"brenkii", 19, 20032, 168},
        {"BRENKMini", 16, 93, 0},
        {"Pellar", 16, 93, 0},
        {"MorvikPro", 19, 20032, 168},
        {"ZARN-PAD", 12, 28312, 168},
        {"nimbopad pro", 12, 28312, 168},
        {"ZARN-PAD Pocket", 8, 11724, 168},
        {"NIMBOPAD MINI", 12, 18892, 168},
        {"ZARN-Mixer", 1, 6282, 0},
        {"NIMBOCTRL", 1, 6282, 0},
        {"DOVREL PRO", 100, 151320, 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedDevice device("BRENK_1");
        ASSERT_TRUE(configureEmulatedModel(device, QString::fromLatin1(c.name)));
        EXPECT_EQ(device.ram(4).size(), c.global);
        EXPECT_EQ(device.ram(5).size(), c.presets);
        EXPECT_EQ(device.hasArea(3), c.calibration > 0);
        if (c.calibration > 0) {
            EXPECT_EQ(device.ram(3).size(), c.calibration);
        }
    }
    EmulatedDevice other("BRENK_1");
    // An unknown name is refused and creates none of the areas.
    EXPECT_FALSE(configureEmulatedModel(other, "nobody"));
    EXPECT_FALSE(other.hasArea(4) || other.hasArea(5) || other.hasArea(3));
}

TEST(EmulatedModels, ImagesFillTheAreasAsAFactoryImageIsLaidOut)
{
    // For BrenkMini the 109-byte image is the 16 global bytes followed by the 93 preset bytes, and
    // the configured bytes count as committed.
    const Bytes image = patterned(109);
    EmulatedDevice mini("BRENK_1");
    configureEmulatedModel(mini, KeyboardModel::BrenkMini, image);
    EXPECT_EQ(mini.ram(4), Bytes(image.begin(), image.begin() + 16));
    EXPECT_EQ(mini.ram(5), Bytes(image.begin() + 16, image.end()));
    EXPECT_EQ(mini.committed(5), mini.ram(5));

    EmulatedDevice brenk("BRENK_1");
    // For Brenk the image goes into the preset area from its start and area 4 stays zero; a
    // 10-byte image sets bytes 0..9 only.
    configureEmulatedModel(brenk, KeyboardModel::Brenk, Bytes(10, 0xAA));
    EXPECT_EQ(brenk.ram(5).size(), 3792u);
    EXPECT_EQ(brenk.ram(5)[9], 0xAA);
    EXPECT_EQ(brenk.ram(5)[10], 0) << "a short image fills only what it covers";
    EXPECT_EQ(brenk.ram(4), Bytes(19, 0));
}

TEST(EmulatedModels, RequestsOutsideAnAreaAreRefused)
{
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device("BRENK_1");
    configureEmulatedModel(device, KeyboardModel::Brenk);
    const QString id = device.attach(service, "BRENK");
    MidiTransport transport{service};
    await(transport.connect({id, "BRENK"}));
    UsbConnect conn{transport};

    struct Read {
        int area;
        long long address, length;
        bool served;
    };
    // Area 4 has 19 bytes, so 0..18 is served, while a read one byte too long, one crossing the
    // end at 18 + 2, or one starting at 19 is refused; the same holds at the ends of areas 5
    // (3792) and 3 (88), for the missing area 6 and for a far-off address.
    const Read reads[] = {
        {4, 0, 19, true}, {4, 0, 20, false}, {4, 18, 2, false}, {4, 19, 1, false},
        {5, 3791, 1, true}, {5, 3791, 2, false}, {3, 0, 88, true}, {3, 87, 2, false},
        {6, 0, 1, false}, {4, 0x7FFFFFFF, 1, false},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << "read " << r.area << " " << r.address << " " << r.length);
        EXPECT_EQ(await(conn.flashRead(r.area, r.address, r.length)).has_value(), r.served);
    }

    struct Write {
        int area;
        long long address;
        Bytes data;
        bool served;
    };
    // Writes follow the same rule: {4, 5} at 3790 fills the last two preset bytes exactly, while a
    // byte at 3792 or any write to area 7 is refused.
    const Write writes[] = {
        {4, 18, {1}, true}, {4, 18, {2, 3}, false}, {5, 3792, {1}, false},
        {5, 3790, {4, 5}, true}, {7, 0, {1}, false},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(testing::Message() << "write " << w.area << " " << w.address);
        // The snapshot is taken only for areas that exist, since area 7 is absent.
        const Bytes before = device.hasArea(w.area) ? device.ram(w.area) : Bytes{};
        EXPECT_EQ(await(conn.flashWrite(w.area, w.address, w.data)), w.served);
        if (!w.served && device.hasArea(w.area)) {
            EXPECT_EQ(device.ram(w.area), before) << "a refused write changes nothing";
        }
    }
    // Only the served writes remain: byte 18 of area 4 and the last two preset bytes.
    EXPECT_EQ(device.ram(4)[18], 1);
    EXPECT_EQ(device.bytes(5, 3790, 2), (Bytes{4, 5}));
    // Saving an area the device lacks fails as well.
    EXPECT_FALSE(await(conn.flashSave0(7)));

    // The device's own accessors throw std::out_of_range for a range crossing an area's end or for
    // a missing area, where the transport instead gets a refusal.
    EXPECT_THROW(device.bytes(4, 18, 2), std::out_of_range);
    EXPECT_THROW(device.setBytes(5, 3792, {1}), std::out_of_range);
    EXPECT_THROW(device.bytes(6, 0, 1), std::out_of_range);
}

// At both ends of every area of the pad controllers and the mixer: the last byte is served, one
// past it is refused and changes nothing.
TEST(EmulatedModels, PadAndMixerAreasEndWhereTheirBlocksEnd)
{
    ShortTimings timings;
    struct Case {
        KeyboardModel model;
        const char* name;
        std::vector<std::pair<int, long long>> areas; // area, size
        int missingArea;
    };
    // The pads lack area 6 and the mixer has no calibration area 3; each case builds its own
    // service and device, so earlier writes cannot carry over.
    const Case cases[] = {
        {KeyboardModel::ZarnPad, "ZARN-PAD", {{3, 168}, {4, 12}, {5, 28312}}, 6},
        {KeyboardModel::ZarnPadMin, "ZARN-PAD POCKET", {{3, 168}, {4, 8}, {5, 11724}}, 6},
        {KeyboardModel::NimboPadMin, "NIMBOPAD MINI", {{3, 168}, {4, 12}, {5, 18892}}, 6},
        {KeyboardModel::ZarnMixer, "ZARN-MIXER", {{4, 1}, {5, 6282}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMidiPortService service;
        EmulatedDevice device("X_1");
        configureEmulatedModel(device, c.model);
        const QString id = device.attach(service, c.name);
        MidiTransport transport{service};
        await(transport.connect({id, c.name}));
        UsbConnect conn{transport};
        for (const auto& [area, size] : c.areas) {
            SCOPED_TRACE(area);
            // Reading the whole area is served; one byte more, or a byte starting at the size, is
            // refused.
            EXPECT_EQ(await(conn.flashRead(area, 0, size)).value_or(Bytes{}).size(), static_cast<std::size_t>(size));
            EXPECT_FALSE(await(conn.flashRead(area, 0, size + 1)).has_value());
            EXPECT_FALSE(await(conn.flashRead(area, size, 1)).has_value());
            // Writing the last byte succeeds, then a two-byte write from the same address crosses
            // the end and fails, so the size stays and the last byte keeps 0x42.
            EXPECT_TRUE(await(conn.flashWrite(area, size - 1, {0x42})));
            EXPECT_FALSE(await(conn.flashWrite(area, size - 1, {0x43, 0x44})));
            EXPECT_EQ(device.ram(area).size(), static_cast<std::size_t>(size));
            EXPECT_EQ(device.ram(area).back(), 0x42) << "a refused write changes nothing";
        }
        EXPECT_FALSE(device.hasArea(c.missingArea));
        EXPECT_FALSE(await(conn.flashRead(c.missingArea, 0, 1)).has_value());
    }
}
