/*
 * Drives an emulated keyboard as if its own controls sent messages, then compares memory area 5
 * before and after. configureEmulatedModel sets up the model's memory, setSink collects what the
 * device passes on, and sendAsHardware feeds bytes in. The expected addresses use the record
 * layout from the model tests: 18915 bytes per record, with drum blocks from offset 2691 and
 * key-step rows from 3747.
 */
#include "core/devices/dovrel/dovrel_data.h"
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/emulated_models.h"

#include <gtest/gtest.h>

#include <map>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::dovrel_seq;

namespace {

// Addresses of area 5 whose bytes differ, with their new bytes.
std::map<std::size_t, int> differences(const Bytes& before, const Bytes& after)
{
    // Maps each changed address to its new byte; an empty map means no change.
    std::map<std::size_t, int> out;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            out[i] = after[i];
    return out;
}

} // namespace

// The keyboard's own sequencer edits reach its memory as they reach the editor's copy, and go out
// byte for byte.
TEST(EmulatedDovrel, SequencerEditsOnTheHardwareChangeTheCurrentPatternsRecord)
{
    EmulatedDevice device("DOVREL PRO_2");
    ASSERT_TRUE(configureEmulatedModel(device, "DOVREL PRO"));
    std::vector<Bytes> sent;
    device.setSink([&sent](const Bytes& wire) { sent.push_back(wire); });
    device.setBytes(4, 29, {10}); // pattern byte 10 selects record 7
    // Plants 200 in key step 5, row 48 of record 7, so the key update's expected 0 there is a real
    // change.
    device.setBytes(5, 7 * 18915 + 3747 + 109 * 5 + 48, {200});

    const Bytes note{0x90, 0x3C, 0x64};
    Bytes packet = drumUpdate(2, 5, setOne);
    const Bytes key = keyUpdate(4, 7, 48, setOne);
    packet.insert(packet.end(), key.begin(), key.end());

    struct Case {
        const char* name;
        Bytes bytes;
        std::map<std::size_t, int> changed;
    };
    const std::size_t base = 7 * 18915;
    // The drum change lands at drums[2].steps[5]: 2691 + 66 × 2 for drum 2, + 1 past its note
    // byte, + 5 for the step. The key update touches steps 4, 5 and 7 of row 48, each at 3747 +
    // 109 × step + 48.
    const Case cases[] = {
        {"a note changes no memory", note, {}},
        {"an ignored update", drumUpdate(16, 5, setOne), {}},
        {"a drum and a key update",
         packet,
         {{base + 2691 + 66 * 2 + 1 + 5, 127}, {base + 3747 + 109 * 4 + 48, 127}, {base + 3747 + 109 * 5 + 48, 0},
          {base + 3747 + 109 * 7 + 48, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes a fresh snapshot for each case, since each case's changes stay in memory for the
        // next one.
        const Bytes before = device.ram(5);
        sent.clear();
        device.sendAsHardware(c.bytes);
        EXPECT_EQ(differences(before, device.ram(5)), c.changed);
        // Each input is passed on once, unchanged.
        EXPECT_EQ(sent, std::vector<Bytes>{c.bytes});
    }
    EXPECT_TRUE(device.log().empty()) << "no request was involved";
}

TEST(EmulatedDovrel, MemoryAreas)
{
    for (const char* name : {"DOVREL PRO", "dovrel elite", "KESSEN", "Nimbokey Play"}) {
        SCOPED_TRACE(name);
        EmulatedDevice device("DOVREL PRO_2");
        ASSERT_TRUE(configureEmulatedModel(device, QString::fromLatin1(name)));
        EXPECT_EQ(device.ram(4).size(), 100u);
        // Eight records of 18915 bytes: 8 × 18915 = 151320.
        EXPECT_EQ(device.ram(5).size(), 151320u);
        EXPECT_EQ(device.ram(3).size(), 168u) << "the calibration of 16 pads from address 8";
        EXPECT_EQ(device.committed(5), device.ram(5));
    }
    EmulatedDevice brenk("BRENK_1");
    ASSERT_TRUE(configureEmulatedModel(brenk, "BRENK"));
    const Bytes before = brenk.ram(5);
    brenk.sendAsHardware(drumUpdate(0, 0, setOne));
    EXPECT_EQ(brenk.ram(5), before) << "other models do not take sequencer edits";
}
