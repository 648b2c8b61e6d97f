/*
 * Tests the conversion of a WAV file into an impulse-response image. resampleWavToIr reads the
 * RIFF chunks, mixes each frame's channels into one value, and stretches the frames to
 * wav::irPoints points with linearResample. It stores each point as a 16-bit little-endian sample,
 * 6144 bytes in all. readWavMonoFloat and linearResample are also tested on their own, and
 * WavResampling does the same conversion in steps that must end in the same image. Unreadable
 * files come back as an empty optional, while files that parse but cannot be converted throw a
 * WavError.
 */
#include "core/devices/orlun/wav_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>

using namespace quirrel;

namespace {

// One chunk to write: its four-character id, its body, and optionally a size field that disagrees
// with the body. The disagreeing size makes chunks that claim to run further than they do.
struct Chunk {
    std::string id;
    Bytes body;
    std::optional<std::uint32_t> claimedSize; // a size other than the body's
};

// Appends the low count bytes of v, least significant first. With a count of 2 or 3 the higher
// bytes are dropped, which is how a negative value becomes its two's-complement sample bytes:
// -32768 is written as 00 80.
void putLe(Bytes& out, std::uint32_t v, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds the 12-byte RIFF header, then each chunk as id, little-endian size and body. Magic and
// form can be replaced to make files that are not RIFF or not WAVE.
Bytes riff(const std::vector<Chunk>& chunks, const char* magic = "RIFF", const char* form = "WAVE")
{
    Bytes out(magic, magic + 4);
    putLe(out, 0, 4); // never read
    out.insert(out.end(), form, form + 4);
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        putLe(out, c.claimedSize.value_or(static_cast<std::uint32_t>(c.body.size())), 4);
        out.insert(out.end(), c.body.begin(), c.body.end());
        // RIFF keeps chunks at even offsets, so an odd body is followed by a pad byte that its
        // size field does not count. A reader that ignores the pad meets the next id one byte off.
        if (c.body.size() % 2 == 1)
            out.push_back(0xEE); // the pad byte
    }
    return out;
}

// A 16-byte fmt body: format tag, channels, a 48000 sample rate, two zero fields, and bits per
// sample. In the standard WAV tags, 1 is integer PCM, 3 is IEEE float and 0xFFFE is extensible.
Chunk fmt(int format, int channels, int bits)
{
    Bytes body;
    putLe(body, static_cast<std::uint32_t>(format), 2);
    putLe(body, static_cast<std::uint32_t>(channels), 2);
    putLe(body, 48000, 4);
    putLe(body, 0, 4);  // byte rate, never read
    putLe(body, 0, 2);  // block align, never read
    putLe(body, static_cast<std::uint32_t>(bits), 2);
    return {"fmt ", body, {}};
}

Chunk data(Bytes body)
{
    return {"data", std::move(body), {}};
}

// Little-endian samples of the given width in bytes.
Bytes ints(std::initializer_list<long long> values, int width)
{
    Bytes out;
    for (long long v : values)
        putLe(out, static_cast<std::uint32_t>(v), width);
    return out;
}

Bytes floats(std::initializer_list<float> values)
{
    Bytes out;
    // Each float is stored as its IEEE bit pattern, so NaN and infinity can be put in a file.
    for (float v : values)
        putLe(out, std::bit_cast<std::uint32_t>(v), 4);
    return out;
}

Bytes wavFile(int format, int channels, int bits, Bytes samples)
{
    return riff({fmt(format, channels, bits), data(std::move(samples))});
}

// Reads the image back as signed 16-bit little-endian values; an odd trailing byte would be
// ignored.
std::vector<int> samplesOf(const Bytes& ir)
{
    std::vector<int> out;
    for (std::size_t i = 0; i + 1 < ir.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(ir[i] | (ir[i + 1] << 8)));
    return out;
}

// A mono 16-bit file of these frames.
Bytes mono16(const std::vector<int>& frames)
{
    Bytes body;
    for (int v : frames)
        putLe(body, static_cast<std::uint32_t>(v), 2);
    return wavFile(1, 1, 16, body);
}

// The value a 16-bit sample should become: a fraction of 32768, times 32767, rounded. For example,
// 16384 gives 16383.5, which rounds to 16384, and -32768 gives -32767.
int scaled(int sample16)
{
    return static_cast<int>(std::round(sample16 / 32768.0 * 32767.0));
}

// Gives the WavError's text, or "no error" when the call returns, even if it returns an empty
// optional. Any other exception escapes and fails the test.
std::string errorOf(const Bytes& file)
{
    try {
        resampleWavToIr(file);
    } catch (const WavError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(WavResampler, SingleFrameOfEachForm)
{
    struct Case {
        const char* name;
        Bytes file;
        int expected;
    };
    // One frame stretched over the image repeats at every point, so each case expects one value
    // 3072 times. 8-bit data is unsigned around 128: 255 reads as 127/128, giving 32511. The
    // lowest value of every integer width reads as -1, giving -32767.
    const Case cases[] = {
        {"8-bit lowest", wavFile(1, 1, 8, {0}), -32767},
        {"8-bit silence", wavFile(1, 1, 8, {128}), 0},
        {"8-bit highest", wavFile(1, 1, 8, {255}), 32511},
        {"16-bit lowest", wavFile(1, 1, 16, ints({-32768}, 2)), -32767},
        {"16-bit half", wavFile(1, 1, 16, ints({16384}, 2)), 16384},
        {"24-bit lowest", wavFile(1, 1, 24, ints({0x800000}, 3)), -32767},
        {"24-bit half", wavFile(1, 1, 24, ints({0x400000}, 3)), 16384},
        {"24-bit minus a quarter", wavFile(1, 1, 24, ints({0xE00000}, 3)), -8192},
        {"32-bit lowest", wavFile(1, 1, 32, ints({-2147483648LL}, 4)), -32767},
        {"32-bit half", wavFile(1, 1, 32, ints({0x40000000}, 4)), 16384},
        {"float half", wavFile(3, 1, 32, floats({0.5f})), 16384},
        {"float above one", wavFile(3, 1, 32, floats({1.5f})), 32767},
        {"float below minus one", wavFile(3, 1, 32, floats({-1.5f})), -32768},
        {"format 3 at 16 bits reads integers", wavFile(3, 1, 16, ints({-16384}, 2)), -16384},
        {"16-bit stereo with a partial frame", riff({fmt(1, 2, 16), data({0x00, 0x20, 0x00, 0x20, 0x07})}), 8192},
        {"three channels", wavFile(1, 3, 16, ints({3000, 0, -3000}, 2)), 0},
        {"stereo mixed", wavFile(1, 2, 16, ints({16384, 0}, 2)), 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ir = resampleWavToIr(c.file);
        ASSERT_TRUE(ir.has_value());
        ASSERT_EQ(ir->size(), 6144u);
        EXPECT_EQ(samplesOf(*ir), std::vector<int>(3072, c.expected));
    }
    // 500 bytes of 128 are 8-bit silence, so every byte of the image is zero whatever the frame
    // count.
    EXPECT_EQ(*resampleWavToIr(wavFile(1, 1, 8, Bytes(500, 128))), Bytes(6144, 0)) << "8-bit silence";
}

TEST(WavResampler, Stretch)
{
    // Exactly 3072 frames map point for point, so each expected sample is only the scaling of its
    // own frame.
    std::vector<int> frames(3072);
    for (int i = 0; i < 3072; ++i)
        frames[static_cast<std::size_t>(i)] = (i * 37) % 65536 - 32768;
    std::vector<int> expected;
    for (int v : frames)
        expected.push_back(scaled(v));
    EXPECT_EQ(samplesOf(*resampleWavToIr(mono16(frames))), expected) << "3072 frames stay as they are";

    // 6143 frames into 3072 points give a step of (6143 - 1) / (3072 - 1) = 2, so point j lands
    // exactly on frame 2j and nothing is interpolated.
    std::vector<int> twice(6143);
    for (int i = 0; i < 6143; ++i)
        twice[static_cast<std::size_t>(i)] = (i * 13) % 30000 - 15000;
    const auto ir = samplesOf(*resampleWavToIr(mono16(twice)));
    for (int j = 0; j < 3072; ++j)
        ASSERT_EQ(ir[static_cast<std::size_t>(j)], scaled(twice[static_cast<std::size_t>(2 * j)])) << j;

    // Ten cycles of a sine at any length are ten cycles in the image.
    std::vector<int> sine(48000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int>(std::lround(20000 * std::sin(2 * std::numbers::pi * 10 * (static_cast<double>(i) + 0.5) / 48000)));
    const auto wave = samplesOf(*resampleWavToIr(mono16(sine)));
    int rising = 0;
    for (std::size_t i = 1; i < wave.size(); ++i)
        rising += wave[i - 1] < 0 && wave[i] >= 0;
    EXPECT_EQ(rising, 9) << "ten cycles starting just above zero cross upwards nine times";
    // A peak above 19900 of the sine's 20000 shows the stretch keeps the wave's amplitude.
    EXPECT_GT(*std::max_element(wave.begin(), wave.end()), 19900);
}

// Any number of points per step gives the image of the whole conversion, which is the file's
// mono frames stretched: also where neighbouring points share their frames.
TEST(WavResampler, AConversionInStepsGivesTheWholeImage)
{
    std::mt19937 random(5);
    // Random bytes as integer PCM data: every byte pattern is a valid sample, so these files
    // always parse.
    const auto noise = [&random](std::size_t bytes) {
        Bytes out(bytes);
        for (std::uint8_t& b : out)
            b = static_cast<std::uint8_t>(random());
        return out;
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"fewer frames than points, many channels", wavFile(1, 40, 16, noise(40 * 2 * 100))},
        {"more frames than points", wavFile(1, 3, 24, noise(3 * 3 * 10000))},
        {"one frame", wavFile(3, 2, 32, floats({0.25f, -0.75f}))},
    };
    for (const auto& c : cases) {
        // The expected image is built from the two public stages, mono frames then linearResample,
        // with the scaling and clamp the whole conversion should apply.
        const auto frames = readWavMonoFloat(c.file);
        ASSERT_TRUE(frames.has_value()) << c.name;
        std::vector<int> stretched;
        for (const double v : linearResample(*frames, wav::irPoints))
            stretched.push_back(static_cast<int>(std::clamp(std::round(v * 32767.0), -32768.0, 32767.0)));
        const auto whole = resampleWavToIr(c.file);
        ASSERT_TRUE(whole.has_value()) << c.name;
        EXPECT_EQ(samplesOf(*whole), stretched) << c.name;
        // One sample per step and 5000 per step must both end in the same image as the one-shot
        // conversion, and must take more than one step.
        for (const std::size_t samples : {std::size_t{1}, std::size_t{5000}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(samples) + " samples a step");
            // Driven by calling step until done, after which take hands over the result as an
            // optional like resampleWavToIr's.
            WavResampling resampling(c.file);
            int steps = 0;
            for (; !resampling.done(); ++steps)
                resampling.step(samples);
            EXPECT_EQ(resampling.take(), whole);
            EXPECT_GT(steps, 1) << "the image in one step";
        }
    }
}

TEST(WavResampler, LinearResampleInterpolates)
{
    // The first and last points always take the first and last inputs, and the points between are
    // spaced evenly. A single input repeats, and one point takes the first input.
    EXPECT_EQ(linearResample({0.0, 1.0}, 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(linearResample({0.25}, 3), (std::vector<double>{0.25, 0.25, 0.25}));
    EXPECT_EQ(linearResample({0.5, 1.0, 2.0}, 1), (std::vector<double>{0.5}));
    EXPECT_EQ(linearResample({0.0, 1.0, 2.0, 3.0, 4.0}, 3), (std::vector<double>{0, 2, 4}));
}

TEST(WavResampler, ChunkWalk)
{
    const Bytes samples = ints({16384}, 2);
    const Chunk list{"LIST", {1, 2, 3, 4, 5}, {}}; // odd: a pad byte follows
    const Chunk fact{"fact", Bytes(4, 0), {}};

    const auto reads = [](const Bytes& file) { return readWavMonoFloat(file); };
    // The LIST and fact chunks are skipped by their sizes, the odd LIST together with its pad
    // byte. The one 16-bit sample 16384 then reads as 0.5.
    const auto oddFirst = reads(riff({list, fmt(1, 1, 16), fact, data(samples)}));
    ASSERT_TRUE(oddFirst.has_value());
    EXPECT_EQ(*oddFirst, std::vector<double>{0.5});

    // A later fmt chunk overrides an earlier one: the data is read as 8-bit.
    const auto laterFmt = reads(riff({fmt(1, 1, 16), list, fmt(1, 1, 8), data(samples)}));
    ASSERT_TRUE(laterFmt.has_value());
    // Read as 8-bit, the sample's bytes 0x00 and 0x40 become (0 - 128) / 128 = -1 and (64 - 128) /
    // 128 = -0.5.
    EXPECT_EQ(*laterFmt, (std::vector<double>{-1.0, -0.5}));

    // A data chunk met before any fmt is refused rather than read with a format found later.
    EXPECT_FALSE(reads(riff({data(samples), fmt(1, 1, 16)})).has_value()) << "data before fmt";
    // A chunk after the data chunk is never looked at.
    EXPECT_TRUE(reads(riff({fmt(1, 1, 16), data(samples), {"junk", Bytes(3, 0), 0xFFFFFFF0u}})).has_value());
}

TEST(WavResampler, FilesNotAccepted)
{
    const Bytes frames = ints({1, 2, 3, 4}, 2);
    Bytes shortest = wavFile(1, 1, 8, {128});
    // Through the fmt chunk the file is 36 bytes, so 43 bytes end inside the data chunk's 8-byte
    // header.
    shortest.resize(43);
    // The fmt chunk holds only 10 bytes and ends the file, after a LIST chunk, with no data chunk.
    Bytes fmtCut = riff({{"LIST", Bytes(30, 0), {}}, {"fmt ", Bytes(10, 0), {}}});
    struct Case {
        const char* name;
        Bytes file;
    };
    // Every case returns no value and throws nothing. The short-data cases have a pad chunk after
    // them, so the file's length is not what refuses them.
    const Case cases[] = {
        {"43 bytes", shortest},
        {"big-endian RIFX", riff({fmt(1, 1, 16), data(frames)}, "RIFX")},
        {"not WAVE", riff({fmt(1, 1, 16), data(frames)}, "RIFF", "AVI ")},
        {"extensible 16-bit", wavFile(0xFFFE, 1, 16, frames)},
        {"extensible 32-bit", wavFile(0xFFFE, 1, 32, frames)},
        {"ADPCM", wavFile(2, 1, 16, frames)},
        {"12 bits", wavFile(1, 1, 12, frames)},
        {"64-bit float", wavFile(3, 1, 64, Bytes(16, 0))},
        {"no channels", wavFile(1, 0, 16, frames)},
        {"empty data", riff({fmt(1, 1, 16), data({}), {"pad ", Bytes(20, 0), {}}})},
        {"no data chunk", riff({fmt(1, 1, 16), {"LIST", Bytes(40, 0), {}}})},
        {"less than one frame", riff({fmt(1, 2, 16), data({1, 2, 3}), {"pad ", Bytes(20, 0), {}}})},
        {"fmt chunk cut off by the end", fmtCut},
        {"no fmt chunk", riff({{"LIST", Bytes(20, 0), {}}, data(frames)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(resampleWavToIr(c.file).has_value());
    }
}

TEST(WavResampler, FilesThatCannotBeConverted)
{
    // The data chunk claims 1000 bytes in a shorter file; this parses, so it throws instead of
    // returning empty.
    Bytes claimsMore = riff({fmt(1, 1, 16), {"data", Bytes(56, 0), 1000u}});
    ASSERT_LT(claimsMore.size(), 1000u);
    EXPECT_EQ(errorOf(claimsMore), "data chunk runs past the end of the file");
    // A trailing partial frame is no frame at all, so it never reaches past the end.
    EXPECT_EQ(errorOf(riff({fmt(1, 2, 16), {"data", ints({1, 2, 3, 4}, 2), 9u}})), "no error");
    // A claim of 12 bytes covers three whole stereo frames, and only 8 bytes are there, so the
    // third frame lies past the end.
    EXPECT_EQ(errorOf(riff({fmt(1, 2, 16), {"data", ints({1, 2, 3, 4}, 2), 12u}})),
              "data chunk runs past the end of the file");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinity throw wherever they sit among finite samples.
    EXPECT_EQ(errorOf(wavFile(3, 1, 32, floats({nan}))), "sample is not a finite number");
    EXPECT_EQ(errorOf(wavFile(3, 1, 32, floats({0.1f, -inf, 0.2f}))), "sample is not a finite number");
    // 3e38 is finite, so it is clamped to 32767 rather than refused.
    const auto loudest = resampleWavToIr(wavFile(3, 2, 32, floats({3e38f, 3e38f})));
    ASSERT_TRUE(loudest.has_value()) << "huge but finite samples are clamped";
    EXPECT_EQ(samplesOf(*loudest).front(), 32767);

    Bytes huge = wavFile(1, 1, 8, Bytes(16, 128));
    // Filler bytes after the data chunk grow the file to one byte over wav::maxFileSize, so only
    // the size limit can refuse it.
    huge.resize(static_cast<std::size_t>(wav::maxFileSize) + 1, 128);
    EXPECT_EQ(errorOf(huge), "file too large");
    huge.resize(static_cast<std::size_t>(wav::maxFileSize));
    EXPECT_EQ(errorOf(huge), "no error") << "64 MiB itself is accepted";
}

TEST(WavResampler, SurvivesDamagedFiles)
{
    // The seeds hold an odd LIST chunk with 24-bit stereo, float data, three-channel 8-bit with a
    // partial frame, and two fmt chunks.
    std::vector<Bytes> seeds{
        riff({{"LIST", {1, 2, 3}, {}}, fmt(1, 2, 24), data(ints({1, -1, 5, 0x7FFFFF, 0x800000, 9}, 3))}),
        wavFile(3, 1, 32, floats({0.5f, -0.25f, 1.0f, 0.0f})),
        wavFile(1, 3, 8, Bytes(31, 77)),
        riff({fmt(1, 1, 16), fmt(3, 1, 32), data(Bytes(64, 0x40))}),
    };
    std::mt19937 random(20261215);
    // Each round truncates a seed to a random length and flips up to four bits, which can hit
    // sizes, ids or format fields. A run may end in a 6144-byte image, no value, or a WavError,
    // and nothing else.
    for (int round = 0; round < 4000; ++round) {
        Bytes file = seeds[static_cast<std::size_t>(round) % seeds.size()];
        file.resize(std::uniform_int_distribution<std::size_t>(0, file.size())(random));
        const int flips = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < flips && !file.empty(); ++i) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, file.size() - 1)(random);
            file[at] ^= static_cast<std::uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random));
        }
        try {
            const auto ir = resampleWavToIr(file);
            if (ir) {
                ASSERT_EQ(ir->size(), 6144u);
            }
        } catch (const WavError&) {
            // a fixed text for the user; anything else escapes and fails the test
        }
    }
}
