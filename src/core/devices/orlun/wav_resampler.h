#pragma once

// WAV files to the cabinet box's impulse response image: 3072 signed 16-bit samples, 6144 bytes
// little-endian. Every channel is mixed to one and the whole sequence, whatever its length and
// sample rate, is stretched onto 3072 points by linear interpolation.

#include "core/bytes.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quirrel {

namespace wav {
constexpr int irPoints = 3072;
constexpr int irBytes = 2 * irPoints;
// Larger files are refused before anything is read; callers check the size before loading one.
constexpr long long maxFileSize = 64LL * 1024 * 1024;
} // namespace wav

// A file the reader accepted that cannot be converted; what() is a fixed text for the user.
class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 6144-byte image, or none when the bytes are not a WAV file the reader accepts (RIFF/WAVE,
// integer PCM of 8, 16, 24 or 32 bits or 32-bit float, at least one channel and one frame).
// Throws WavError when the file is larger than wav::maxFileSize, when a frame the data chunk
// promises lies past the end of the file, or when a point of the image is not a finite number.
std::optional<Bytes> resampleWavToIr(const Bytes& file);

// The same conversion in steps, so that a long file can be converted a part at a time between
// other work. It keeps a reference to the bytes, which must outlive it. The constructor throws
// WavError as resampleWavToIr does for the file; step throws it for a point that is not finite.
class WavResampling {
public:
    explicit WavResampling(const Bytes& file);
    ~WavResampling();
    WavResampling(const WavResampling&) = delete;
    WavResampling& operator=(const WavResampling&) = delete;

    bool done() const;
    // Decodes about this many more samples (until done): the frames of whole points, at least one.
    void step(std::size_t samples);
    // What resampleWavToIr gives, once done.
    std::optional<Bytes> take();

private:
    struct State;
    std::unique_ptr<State> m_state; // none: the bytes are no WAV file the reader accepts
};

// One value per frame, each the mean of its channels scaled to -1..1; none as above. Throws
// WavError for a file too large or a data chunk past the end of the file.
std::optional<std::vector<double>> readWavMonoFloat(const Bytes& file);

// n points spread evenly over x (not empty), each interpolated linearly between its two
// neighbours; no filtering, so a longer x has samples skipped.
std::vector<double> linearResample(const std::vector<double>& x, int n);

} // namespace quirrel
