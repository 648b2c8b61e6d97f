/*
 * Tests matchDesktopDevice, which finds a device row from a reported name, and handles, which says
 * whether an editor place takes that row.
 */
#include "desktop/filter_device_map.h"

#include <gtest/gtest.h>

using namespace quirrel;

TEST(FilterDeviceMap, MatchesUpperCasedKeysWithoutTrimming)
{
    // All three spellings reach the same row. A leading space is not trimmed, so that spelling
    // finds nothing.
    for (const char* name : {"brenkmini", "BrenkMini", "BRENKMINI"}) {
        const auto row = matchDesktopDevice(name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->displayName, "BRENKMini");
        EXPECT_EQ(row->picture, "Palo2.png");
    }
    EXPECT_FALSE(matchDesktopDevice(" BRENKMINI"));
    EXPECT_FALSE(matchDesktopDevice("usb-midi"));
    EXPECT_EQ(matchDesktopDevice("trevanplus")->picture, "trevan_plus/TREVANPLUS.png");
}

TEST(FilterDeviceMap, EveryRowButVeltroPassesExactlyOneHandlesTest)
{
    const char* keys[] = {"BRENKMINI", "PELLAR", "ZOBRIN", "HAVVET-KEYS-MINI", "BRENKII", "MORVIKPRO",
                          "HAVVET-KEYS", "BRENK", "BRENKV2", "FENNIKEY", "BRISKEL", "MORVIK", "VELTRO",
                          "ZARN-MIXER", "FENNICON", "MORVAX", "HAVVET-FADERS", "NIMBOCTRL", "ZARN-PAD",
                          "MORVAP", "FENNIPAD", "HAVVET-PADS", "NIMBOPAD PRO", "ZARN-PAD POCKET",
                          "NIMBOPAD MINI", "HAVVET-PADS-MINI", "DOVREL PRO", "DOVREL ELITE", "KESSEN",
                          "NIMBOKEY PLAY", "TREVAN", "TREVANPLUS", "TOBRIL", "WISTEL", "ORLUN", "VESPRIN"};
    int total = 0;
    for (const char* key : keys) {
        const auto row = matchDesktopDevice(key);
        ASSERT_TRUE(row) << key;
        EXPECT_EQ(row->displayName.toUpper(), key);
        int passes = 0;
        // Places 1 to 11 are cast from int, and each place is asked about the row.
        for (int place = 1; place <= 11; ++place)
            passes += handles(static_cast<EditorPlace>(place), *row) ? 1 : 0;
        // One listed key is expected to be taken by no place, and every other key by exactly one.
        EXPECT_EQ(passes, QString(key) == "VELTRO" ? 0 : 1) << key;
        total += passes;
    }
    // 36 keys, one with no pass and 35 with one each, make a total of 35.
    EXPECT_EQ(total, 35);
    EXPECT_TRUE(handles(EditorPlace::Orlun, *matchDesktopDevice("Orlun")));
    // A hand-built row with a lower-case display name and an empty picture is still expected to
    // pass.
    EXPECT_TRUE(handles(EditorPlace::Brenk, {"morvik", ""})) << "the test upper-cases the display name";
}
