#pragma once

// Settings model of the Orlun cabinet box: where its memory lives, the layout of the edit buffer
// (the current preset with changes not yet stored) and of the names block, and the records that
// decode them into value cells carrying their absolute addresses in area 5.

#include "core/bytes.h"
#include "core/data/addr_data.h"

#include <QString>
#include <QStringList>
#include <array>

namespace quirrel {

namespace orlun {

constexpr int presetCount = 32;
constexpr int nameSize = 17;

// Area 5. Every address the editor uses; nothing else of the area is touched.
constexpr long long editBufferAddress = 0x00000000;
constexpr int editBufferSize = 8192;
constexpr long long allPresetsAddress = 0x70000000; // the 32 stored presets as one opaque block
constexpr int allPresetsSize = 262144;
constexpr int sectorSize = 4096;
constexpr int sectorCount = allPresetsSize / sectorSize;
constexpr long long namesAddress = 0x80000000; // read only
constexpr int namesSize = presetCount * nameSize;
constexpr long long refreshAddress = 0xA0000000;
// Writing the single byte 0 at storeAddress + s stores the edit buffer into slot s.
constexpr long long storeAddress = 0xF0000100;

// Area 4.
constexpr long long presetIndexAddress = 0x20000000; // read only, one byte
// Writing the single byte n at selectAddress + n makes preset n current.
constexpr long long selectAddress = 0xE0000000;

// The one-byte code written at refreshAddress after an edit of the edit buffer.
enum class Refresh : std::uint8_t {
    head = 1,   // IR enable, an IR upload, a preset or equaliser import, the equaliser switch
    eqBand = 2, // one equaliser band, or the equaliser reset
    volume = 3,
};

// Offsets inside the edit buffer.
constexpr int nameOffset = 0;
constexpr int irEnableOffset = 17;
constexpr int eqEnableOffset = 18;
constexpr int patchTagOffset = 19;
constexpr int patchTagSize = 5;
constexpr int headSize = 24;
constexpr int cabTagOffset = 24; // "CAB" and a zero byte
constexpr int cabTagSize = 4;
constexpr int cabHeaderByteOffset = 42;
constexpr int volumeOffset = 43;
constexpr int irOffset = 44;
constexpr int irSize = 6144;
constexpr int eqOffset = 7168;
constexpr int eqSize = 40;
// Head, cabinet part, impulse response and equaliser block: what a preset file holds.
constexpr int presetDataSize = eqOffset + eqSize;

// The equaliser block, from its first byte; k is the peak number less one.
namespace eq {
constexpr int bandCount = 9;
constexpr int peakCount = 5;
constexpr int enables = 0;     // one per band, band order
constexpr int peakQs = 9;      // Q times 10
constexpr int peakGains = 14;  // signed, dB times 10
constexpr int lsGain = 19, hsGain = 20;
constexpr int reserved = 21;   // kept as read
constexpr int peakFreqs = 22;  // two bytes each, Hz
constexpr int lsFreq = 32, hsFreq = 34, lpFreq = 36, lcFreq = 38;

constexpr int minFreq = 30, maxFreq = 18000;
constexpr int minGain = -120, maxGain = 120;
constexpr int minQ = 1, maxQ = 160;
} // namespace eq

// Band indices, in the block's band order.
enum Band { LC = 0, LS = 1, P1 = 2, P2, P3, P4, P5, HS = 7, LP = 8 };

} // namespace orlun

struct OrlunPatchHead {
    Bytes nameBytes = Bytes(orlun::nameSize, 0);
    QString name;
    AddrUnsigned8Data irEnable, eqEnable;
    std::array<AddrUnsigned8Data, orlun::patchTagSize> patchTag;
};

struct OrlunCab {
    std::array<AddrUnsigned8Data, orlun::cabTagSize> cabTag;
    AddrUnsigned8Data volume;
    // The impulse response samples are written by the upload and never kept here.
};

struct OrlunEqSet {
    std::array<AddrUnsigned8Data, orlun::eq::bandCount> bandEnables;
    std::array<AddrUnsigned8Data, orlun::eq::peakCount> peakQs{
        AddrUnsigned8Data{5}, AddrUnsigned8Data{5}, AddrUnsigned8Data{5}, AddrUnsigned8Data{5}, AddrUnsigned8Data{5}};
    std::array<AddrSigned8Data, orlun::eq::peakCount> peakGains;
    AddrSigned8Data lsGain, hsGain;
    AddrUnsigned8Data reserved;
    std::array<AddrUnsigned16Data, orlun::eq::peakCount> peakFreqs;
    AddrUnsigned16Data lsFreq, hsFreq, lpFreq, lcFreq;

    // The 40 bytes of the block as the cells hold them, in the block's order; gains as their low
    // 8 bits, frequencies low byte first, the reserved byte as read.
    Bytes toBytes() const;
};

struct OrlunEntry {
    OrlunPatchHead patchHead;
    OrlunCab cab;
    OrlunEqSet eqSet;
    // "(n)name", or "(n)UNKNOWN" for an empty name; n is the slot number 1..32.
    QStringList names;

    OrlunEntry();

    // Decodes an edit buffer, clamping each value into its range. With fewer than editBufferSize
    // bytes it changes nothing and returns false; only the first editBufferSize bytes matter.
    // The names are left alone.
    bool setData(const Bytes& bytes);
    // Replaces the labels of as many slots as the bytes hold whole 17-byte entries (at most 32),
    // from the first; the other labels stay.
    void setNameData(const Bytes& bytes);

    // The text of a zero-terminated byte field: every byte before the first zero as the character
    // of that code point (Latin-1). Never fails.
    static QString _u8ArrToString(const Bytes& bytes);
    // The label of slot s (0..31) holding this name.
    static QString slotLabel(int slot, const QString& name);
};

} // namespace quirrel
