#include "core/devices/orlun/wav_resampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quirrel {

namespace {

// Positions are 64-bit throughout so no claimed size can wrap them.
using Pos = std::uint64_t;

constexpr Pos minFileSize = 44;
constexpr Pos firstChunk = 12;
constexpr Pos chunkHeader = 8;
// The fmt fields read, up to the end of the bits-per-sample field.
constexpr Pos fmtFieldsEnd = chunkHeader + 16;

constexpr char tooLargeText[] = "file too large";
constexpr char truncatedText[] = "data chunk runs past the end of the file";
constexpr char notFiniteText[] = "sample is not a finite number";

std::uint32_t le(const Bytes& f, Pos at, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= std::uint32_t{f[at + static_cast<Pos>(i)]} << (8 * i);
    return v;
}

bool tagAt(const Bytes& f, Pos at, const char (&tag)[5])
{
    return std::memcmp(f.data() + at, tag, 4) == 0;
}

// The accepted data chunk of a file, checked against the file's end.
struct WavData {
    Pos start = 0;
    Pos frameCount = 0;
    Pos frameSize = 0;
    int channels = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
};

// RIFF header, then chunks: id (4 characters), size (LE 32), body, a pad byte after an odd body.
// fmt body: format code (LE 16) at 0, channel count at 2, bits per sample at 14. A later fmt chunk
// before the data chunk overrides an earlier one.
std::optional<WavData> parseWav(const Bytes& f)
{
    if (f.size() > static_cast<Pos>(wav::maxFileSize))
        throw WavError(tooLargeText);
    const Pos length = f.size();
    if (length < minFileSize || !tagAt(f, 0, "RIFF") || !tagAt(f, 8, "WAVE"))
        return std::nullopt;

    int format = 0, channels = 0, bits = 0;
    std::optional<Pos> dataStart;
    Pos dataSize = 0;
    for (Pos p = firstChunk; p + chunkHeader <= length;) {
        const Pos size = le(f, p + 4, 4);
        if (tagAt(f, p, "fmt ")) {
            if (p + fmtFieldsEnd > length)
                return std::nullopt;
            format = static_cast<int>(le(f, p + 8, 2));
            channels = static_cast<int>(le(f, p + 10, 2));
            bits = static_cast<int>(le(f, p + 22, 2));
        } else if (tagAt(f, p, "data")) {
            dataStart = p + chunkHeader;
            dataSize = size;
            break;
        }
        p += chunkHeader + size + (size & 1);
    }

    const bool knownForm = (format == 1 || format == 3) && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!dataStart || dataSize == 0 || channels < 1 || !knownForm)
        return std::nullopt;
    WavData d;
    d.start = *dataStart;
    d.channels = channels;
    d.bytesPerSample = bits / 8;
    d.isFloat = format == 3 && bits == 32;
    d.frameSize = static_cast<Pos>(channels) * static_cast<Pos>(d.bytesPerSample);
    d.frameCount = dataSize / d.frameSize;
    if (d.frameCount == 0)
        return std::nullopt;
    if (d.start > length || d.frameCount * d.frameSize > length - d.start)
        throw WavError(truncatedText);
    return d;
}

double sampleAt(const Bytes& f, Pos at, const WavData& d)
{
    switch (d.bytesPerSample) {
    case 1:
        return (static_cast<int>(f[at]) - 128) / 128.0;
    case 2:
        return static_cast<std::int16_t>(le(f, at, 2)) / 32768.0;
    case 3: {
        // Shift the sign bit (23) into bit 31, then back with the sign.
        const auto s = static_cast<std::int32_t>(le(f, at, 3) << 8) >> 8;
        return s / 8388608.0;
    }
    default:
        if (d.isFloat)
            return std::bit_cast<float>(le(f, at, 4));
        return static_cast<std::int32_t>(le(f, at, 4)) / 2147483648.0;
    }
}

// The mean of a frame's channels, added in channel order.
double frameAt(const Bytes& f, const WavData& d, Pos frame)
{
    const Pos first = d.start + frame * d.frameSize;
    double sum = 0;
    for (int j = 0; j < d.channels; ++j)
        sum += sampleAt(f, first + static_cast<Pos>(j) * static_cast<Pos>(d.bytesPerSample), d);
    return sum / d.channels;
}

// The stretch of a sequence of L >= 1 values onto n >= 1 points: point i lies between the
// values at k and k + 1, interpolated linearly. Any indexed sequence, so a file's frames can be
// read in place: only the frames next to an output point are ever decoded.
template <typename ValueAt>
double stretchedPoint(Pos L, int n, int i, ValueAt&& x)
{
    if (L == 1 || n == 1)
        return x(0);
    const double step = static_cast<double>(L - 1) / static_cast<double>(n - 1);
    const double pos = i * step;
    // Rounding can carry the last position a hair past L - 1; it never reads past the end.
    const auto k = std::min(static_cast<Pos>(std::floor(pos)), L - 1);
    const double frac = pos - static_cast<double>(k);
    return k + 1 < L ? x(k) * (1 - frac) + x(k + 1) * frac : x(k);
}

// n points of the sequence, all 0 for an empty one.
template <typename ValueAt>
std::vector<double> stretch(Pos L, int n, ValueAt x)
{
    std::vector<double> y(static_cast<std::size_t>(std::max(n, 0)));
    if (L == 0)
        return y;
    for (int i = 0; i < n; ++i)
        y[static_cast<std::size_t>(i)] = stretchedPoint(L, n, i, x);
    return y;
}

// The mean frames of a file, each decoded once while the points move along: with fewer frames
// than points, neighbouring points share both their frames, and a frame of many channels is dear.
class FrameCache {
public:
    FrameCache(const Bytes& file, const WavData& data) : m_file(file), m_data(data) {}

    double operator()(Pos frame)
    {
        for (const Slot& slot : m_slots)
            if (slot.frame == frame)
                return slot.value;
        m_older = 1 - m_older;
        m_slots[m_older] = {frame, frameAt(m_file, m_data, frame)};
        return m_slots[m_older].value;
    }

private:
    struct Slot {
        Pos frame = std::numeric_limits<Pos>::max();
        double value = 0;
    };
    const Bytes& m_file;
    const WavData& m_data;
    std::array<Slot, 2> m_slots;
    int m_older = 0;
};

// A point of -1..1 as a 16-bit sample, little-endian.
void putSample(Bytes& out, double v)
{
    const double scaled = std::round(v * 32767.0); // halves away from zero
    if (!std::isfinite(scaled))
        throw WavError(notFiniteText);
    const auto s = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    out.push_back(static_cast<std::uint8_t>(s & 0xFF));
    out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
}

} // namespace

struct WavResampling::State {
    State(const Bytes& file, const WavData& parsed) : data(parsed), frames(file, data) {}

    WavData data;
    FrameCache frames;
    int point = 0;
    Bytes out;
};

WavResampling::WavResampling(const Bytes& file)
{
    if (const auto parsed = parseWav(file)) {
        m_state = std::make_unique<State>(file, *parsed);
        m_state->out.reserve(wav::irBytes);
    }
}

WavResampling::~WavResampling() = default;

bool WavResampling::done() const
{
    return !m_state || m_state->point == wav::irPoints;
}

void WavResampling::step(std::size_t samples)
{
    if (done())
        return;
    State& s = *m_state;
    // A point decodes at most two frames.
    const std::size_t perPoint = 2 * static_cast<std::size_t>(s.data.channels);
    const auto points = static_cast<int>(std::clamp<std::size_t>(samples / perPoint, 1, wav::irPoints));
    const int end = std::min(s.point + points, wav::irPoints);
    for (; s.point < end; ++s.point)
        putSample(s.out, stretchedPoint(s.data.frameCount, wav::irPoints, s.point, s.frames));
}

std::optional<Bytes> WavResampling::take()
{
    if (!m_state)
        return std::nullopt;
    return std::move(m_state->out);
}

std::optional<std::vector<double>> readWavMonoFloat(const Bytes& file)
{
    const auto d = parseWav(file);
    if (!d)
        return std::nullopt;
    std::vector<double> frames(d->frameCount);
    for (Pos i = 0; i < d->frameCount; ++i)
        frames[i] = frameAt(file, *d, i);
    return frames;
}

std::vector<double> linearResample(const std::vector<double>& x, int n)
{
    return stretch(x.size(), n, [&x](Pos i) { return x[i]; });
}

std::optional<Bytes> resampleWavToIr(const Bytes& file)
{
    WavResampling resampling(file);
    while (!resampling.done())
        resampling.step(std::numeric_limits<std::size_t>::max());
    return resampling.take();
}

} // namespace quirrel
