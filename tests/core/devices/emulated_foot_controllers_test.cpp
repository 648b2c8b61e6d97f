/*
 * Checks the emulated foot controllers: the size of the memory image each model name gets in area
 * 4, that they get no area 3 or 5, and how a given image is copied in. It also checks a long flash
 * read, which is split into pieces that each see the memory as it is when that piece is answered.
 * For the read, the emulated device is attached to a fake MIDI port service, and a MidiTransport
 * and UsbConnect are built on top of it.
 */
#include "core/devices/trevan_plus/trevan_plus_data.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

TEST(EmulatedFootControllers, ImageSizesPerModel)
{
    struct Case {
        const char* name;
        std::size_t image;
    };
    // Names are accepted in mixed case; only the first model has the smaller 1858-byte image.
    const Case cases[] = {{"TREVAN", 1858}, {"trevanplus", 23646}, {"Tobril", 23646}, {"WISTEL", 23646}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedDevice device("TREVAN_1");
        ASSERT_TRUE(configureEmulatedModel(device, QString::fromLatin1(c.name)));
        EXPECT_EQ(device.ram(4).size(), c.image);
        EXPECT_FALSE(device.hasArea(5) || device.hasArea(3));
    }
    EmulatedDevice plus("TREVANPLUS_11");
    // A 10-byte image fills bytes 0..9 and leaves the rest zero; the configured bytes also count
    // as committed, so committed and RAM match.
    configureEmulatedModel(plus, FootControllerModel::TrevanPlus, Bytes(10, 0xAA));
    EXPECT_EQ(plus.ram(4)[9], 0xAA);
    EXPECT_EQ(plus.ram(4)[10], 0) << "a short image fills only what it covers";
    EXPECT_EQ(plus.committed(4), plus.ram(4));
    EmulatedDevice other("BRENK_1");
    // A keyboard model name is refused by the foot-controller setup and leaves no area behind.
    EXPECT_FALSE(configureEmulatedFootController(other, "BRENK"));
    EXPECT_FALSE(other.hasArea(4));
}

// The hardware may change its settings while a long read is under way: each piece of the read then
// shows the memory as it was when that piece was answered.
TEST(EmulatedFootControllers, MemoryChangesBetweenThePiecesOfARead)
{
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device("TREVANPLUS_11");
    const Bytes image = patterned(TrevanPlusLayout::imageSize);
    configureEmulatedModel(device, FootControllerModel::TrevanPlus, image);
    const QString id = device.attach(service, "TREVANPLUS");
    MidiTransport transport{service};
    await(transport.connect({id, "TREVANPLUS"}));
    UsbConnect conn{transport};

    constexpr long long secondPiece = UsbConnect::maxReadChunk;
    // The hook runs before each read piece is answered; at the piece starting at maxReadChunk it
    // changes byte 0, which the first piece already sent, so the read still returns the original
    // image.
    device.beforeReadReply = [&device](const EmulatedDevice::Request& r) {
        if (r.address == secondPiece)
            device.setBytes(4, 0, {0xEE});
    };
    const auto read = await(conn.flashRead(4, 0, TrevanPlusLayout::imageSize));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, image) << "the change came after the first piece was answered";
    EXPECT_EQ(device.ram(4)[0], 0xEE);
    EXPECT_EQ(device.log().size(), 24u);

    // Now the change falls inside the piece about to be answered, so the result shows 0x11 there,
    // and byte 0 keeps the 0xEE written during the first read.
    device.beforeReadReply = [&device](const EmulatedDevice::Request& r) {
        if (r.address == secondPiece)
            device.setBytes(4, secondPiece, {0x11});
    };
    const auto again = await(conn.flashRead(4, 0, TrevanPlusLayout::imageSize));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)[0], 0xEE);
    EXPECT_EQ((*again)[secondPiece], 0x11);
}
