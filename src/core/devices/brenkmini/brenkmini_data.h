#pragma once

// Settings model of the BrenkMini: a 16-byte global block (area 4) and one 93-byte user block
// (area 5), decoded into value cells that carry their absolute addresses.

#include "core/devices/keyboard_shapes.h"

namespace quirrel {

struct BrenkMiniLayout {
    static constexpr int globalSize = 16;
    static constexpr int presetSize = 93;
    static constexpr int presetCount = 1;
    static constexpr int userSize = presetSize;
    // The keyboard bytes at the start of the user block, re-read on their own by the poll.
    static constexpr int keySize = 5;

    // Global block; bytes 11 and 15 are left alone.
    struct Global {
        static constexpr int keyCurve = 0, shift = 1, arp = 4, port = 14;
    };

    // Offsets inside the user block; byte 76 is left alone.
    static constexpr int key = 0, button = 5, knob = 75, pitch = 81, mod = 83, pedal = 88;
};

using BrenkMiniShift = KeyboardShift;
using BrenkMiniArp = KeyboardArp;
using BrenkMiniSysData = KeyboardSysData;
using BrenkMiniBtnData = KeyboardBtnData;
using BrenkMiniPedalData = KeyboardPedalData;

struct BrenkMiniKeyData {
    AddrUnsigned8Data channel;
    AddrSigned8Data octave, transpose;
    AddrUnsigned8Data minVelocity, maxVelocity;
};

struct BrenkMiniKnobData {
    AddrUnsigned8Data type, channel;
    CellValues values;
};

struct BrenkMiniPitchData {
    AddrUnsigned8Data channel, speed;
};

struct BrenkMiniModData {
    AddrUnsigned8Data channel, speed;
    CellValues values;
};

struct BrenkMiniGlobData {
    AddrUnsigned8Data keyCurve;
    BrenkMiniShift shift;
    BrenkMiniArp arp;
    AddrUnsigned8Data port;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    BrenkMiniGlobData();

    // Replaces every cell from the first globalSize bytes; with fewer bytes changes nothing and
    // returns false.
    bool setData(const Bytes& bytes);
};

struct BrenkMiniUsrData {
    BrenkMiniKeyData key;
    BrenkMiniBtnData button;
    BrenkMiniKnobData knob;
    BrenkMiniPitchData pitch;
    BrenkMiniModData mod;
    BrenkMiniPedalData pedal;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    BrenkMiniUsrData();

    // Replaces every cell from the first userSize bytes; with fewer bytes changes nothing and
    // returns false.
    bool setData(const Bytes& bytes);
    // Replaces only the keyboard cells from the first keySize bytes; with fewer bytes changes
    // nothing and returns false.
    bool setKeyData(const Bytes& bytes);
};

void visitFields(const BrenkMiniKeyData& record, const FieldVisitor& visit);
void visitFields(const BrenkMiniKnobData& record, const FieldVisitor& visit);
void visitFields(const BrenkMiniPitchData& record, const FieldVisitor& visit);
void visitFields(const BrenkMiniModData& record, const FieldVisitor& visit);
void visitFields(const BrenkMiniGlobData& record, const FieldVisitor& visit);
void visitFields(const BrenkMiniUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
