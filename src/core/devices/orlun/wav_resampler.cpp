#include "core/devices/orlun/wav_resampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The stretch over any indexed sequence of length L >= 1, so a file's frames can be read in
// place: only the frames next to an output point are ever decoded.
template <typename ValueAt>
std::vector<double> stretch(Pos L, int n, ValueAt x)
{
    std::vector<double> y(static_cast<std::size_t>(std::max(n, 0)));
    if (L == 0 || n < 1)
        return y;
    if (L == 1 || n == 1) {
        std::fill(y.begin(), y.end(), x(0));
        return y;
    }
    const double step = static_cast<double>(L - 1) / static_cast<double>(n - 1);
    for (int i = 0; i < n; ++i) {
        const double pos = i * step;
        // Rounding can carry the last position a hair past L - 1; it never reads past the end.
        const auto k = std::min(static_cast<Pos>(std::floor(pos)), L - 1);
        const double frac = pos - static_cast<double>(k);
        y[static_cast<std::size_t>(i)] = k + 1 < L ? x(k) * (1 - frac) + x(k + 1) * frac : x(k);
    }
    return y;
}

} // namespace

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
    const auto d = parseWav(file);
    if (!d)
        return std::nullopt;
    const auto points = stretch(d->frameCount, wav::irPoints, [&](Pos i) { return frameAt(file, *d, i); });
    Bytes out;
    out.reserve(wav::irBytes);
    for (double v : points) {
        const double scaled = std::round(v * 32767.0); // halves away from zero
        if (!std::isfinite(scaled))
            throw WavError(notFiniteText);
        const auto s = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        out.push_back(static_cast<std::uint8_t>(s & 0xFF));
        out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return out;
}

} // namespace quirrel
