/*
 * Checks how byte lists convert to and from upper-case hex text. The tests cover byte equality,
 * padded single-byte and space-separated formatting, bytes-to-text with a trailing blank and a
 * byte cap, and text-to-bytes parsing that drops non-hex characters and caps the digit count.
 */
#include "core/hex_text.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

TEST(HexText, SameBytesComparesLengthAndOrder)
{
    EXPECT_TRUE(sameBytes({}, {}));
    EXPECT_TRUE(sameBytes({1, 2}, {1, 2}));
    EXPECT_FALSE(sameBytes({1, 2}, {1, 2, 3}));
    EXPECT_FALSE(sameBytes({1, 2}, {2, 1}));
}

TEST(HexText, HexByteIsUpperCaseWithAtLeastTwoDigits)
{
    // Every value is padded to two digits, so 0x0A gives "0A" and not "A". The value is streamed
    // on failure to name the case.
    const std::pair<int, const char*> cases[] = {{0, "00"}, {0x0A, "0A"}, {31, "1F"}, {0xF7, "F7"}, {255, "FF"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(hexByte(value), QString::fromLatin1(text)) << value;
    EXPECT_EQ(hexBytes({0x90, 0x3C, 0x64}), "90 3C 64");
    EXPECT_EQ(hexBytes({}), "");
}

TEST(HexText, SysexBytesToTextEndWithABlank)
{
    // The second argument caps how many bytes are written, and each written byte is followed by
    // one blank. Writing 2 of the 3 bytes therefore gives "F0 7F ".
    EXPECT_EQ(convertSysToString({0xF0, 0x7F, 0x00}, 2), "F0 7F ");
    EXPECT_EQ(convertSysToString({0xF0, 0x7F, 0x00}, 3), "F0 7F 00 ");
    EXPECT_EQ(convertSysToString({0xF0, 0x7F, 0x00}, 0), "");
    EXPECT_EQ(convertSysToString({0x0A}, 5), "0A ") << "never reads past the list";
}

TEST(HexText, SysexTextToBytes)
{
    struct Case {
        const char* text;
        int max;
        Bytes expected;
    };
    // For "F07", non-hex characters are removed first and the digits pair up from the start. "F0"
    // becomes one byte and the lone trailing "7" makes none. max bounds the byte count, so max 2
    // keeps four digits.
    const Case cases[] = {
        {"f0 7f 00 f7", 64, {0xF0, 0x7F, 0x00, 0xF7}},
        {"f0 7f 00 f7", 2, {0xF0, 0x7F}},
        {"F07", 64, {0xF0}},
        {"F0:7F", 64, {0xF0, 0x7F}},
        {"F0 ,7F", 64, {0xF0, 0x7F}},
        {"F0\n7e\t7F", 64, {0xF0, 0x7E, 0x7F}},
        {"zz xy", 64, {}},
        {"", 64, {}},
        {"F0 7F", 0, {}},
        // Dropped characters take no position: the digits after them pair up anew.
        {"F:07F", 64, {0xF0, 0x7F}},
        // Only the first 2 * max digits count, after the non-digits are gone.
        {"F0 xx 7F 01", 2, {0xF0, 0x7F}},
    };
    for (const Case& c : cases) {
        const SysexBytes result = convertSysToList(QString::fromLatin1(c.text), c.max);
        EXPECT_EQ(result.bytes, c.expected) << c.text << " max " << c.max;
        // count must agree with the size of the returned byte list in every case.
        EXPECT_EQ(result.count, static_cast<int>(c.expected.size())) << c.text;
    }
}

} // namespace
