#pragma once

// Settings model of the Dovrel: the global block (area 4, 100 bytes) and eight preset records
// (area 5, 18915 bytes each). Each record also holds the step sequencer's data of the pattern
// with the same number. Cells carry their absolute addresses inside their area.

#include "core/devices/keyboard_shapes.h"

#include <array>
#include <cstdint>
#include <span>

namespace quirrel {

struct DovrelLayout {
    static constexpr int globalSize = 100;
    // A global block decodes from this many bytes on (through the pedal and the bytes after it);
    // the sequencer flag and the drum track need the whole block.
    static constexpr int globalMinimum = 92;

    static constexpr int presetSize = 18915;
    static constexpr int presetCount = 8;
    static constexpr int userSize = presetSize * presetCount;

    // Absolute bytes of the global block; 4, 17, 28, 38..45 and 91..97 are left alone.
    struct Global {
        static constexpr int preset = 0, padCurve = 1, keyCurve = 2, padAftertouch = 3;
        static constexpr int faderBank = 5, padBank = 6, knobBank = 7;
        static constexpr int arp = 8, repeat = 18, shift = 24, pedal = 86;
        static constexpr int pattern = 29, modes = 30, tempos = 46, gates = 62, swings = 70, times = 78;
        static constexpr int seqSoft = 98, drumTrack = 99;
    };
    struct Arp {
        static constexpr int sync = 0, mode = 1, octave = 2, gate = 3, swing = 4, time = 5, tempo = 6, latch = 8;
    };
    struct Repeat {
        static constexpr int gate = 0, swing = 1, tempo = 2, time = 4, latch = 5;
    };
    struct Shift {
        static constexpr int scale = 0, root = 1, chord = 2, chordType = 3;
    };
    static constexpr int patternCount = 8;

    // Offsets inside one record, which starts at p * presetSize; offsets 0..4 are left alone.
    static constexpr int key = 5, keyCount = 37;
    static constexpr int buttons = 42, buttonCount = 2, buttonSize = shape::Button::size;
    static constexpr int encoders = 182, encoderCount = 16, encoderSize = shape::Knob::size;
    static constexpr int pads = 278, padCount = 32, padSize = shape::Pad::sizeWithSysex;
    static constexpr int faders = 2646, faderCount = 8, faderSize = 5;
    static constexpr int pitch = 2686, mod = 2687;

    // The three sequencer blocks follow each other up to the record's end.
    static constexpr int drums = 2691, drumCount = 16, drumSize = 66;
    static constexpr int keySteps = 3747, keyStepCount = 64, keyStepSize = 109;
    static constexpr int liveSteps = 10723, liveStepCount = 256, liveStepSize = 32;
    static constexpr int stepCount = 64; // steps of a drum track and of the key grid

    struct Fader {
        static constexpr int type = 0, channel = 1, values = 2;
    };
    struct Drum {
        static constexpr int note = 0, steps = 1, channel = 65;
    };
    struct Live {
        static constexpr int slotCount = 10;
        static constexpr int onNotes = 0, offNotes = 10, velocities = 20, reserved1 = 30, reserved2 = 31;
    };
};

// Global block parts.

struct DovrelArp {
    AddrUnsigned8Data sync, mode, octave, gate, swing, time;
    AddrUnsigned16Data tempo;
    AddrUnsigned8Data latch;
};

struct DovrelRepeat {
    AddrUnsigned8Data gate, swing;
    AddrUnsigned16Data tempo;
    AddrUnsigned8Data time, latch;
};

struct DovrelShift {
    AddrUnsigned8Data scale, root, chord, chordType;
};

// Element p of each list belongs to pattern p.
struct DovrelSeq {
    using Cells = std::array<AddrUnsigned8Data, DovrelLayout::patternCount>;
    AddrUnsigned8Data pattern;
    Cells modes;
    std::array<AddrUnsigned16Data, DovrelLayout::patternCount> tempos;
    Cells gates, swings, times;
};

// values: CC, up value, down value.
using DovrelPedal = KeyboardPedalData;

struct DovrelGlobData {
    static constexpr int size = DovrelLayout::globalSize;

    AddrUnsigned8Data preset, padCurve, keyCurve, padAftertouch;
    AddrUnsigned8Data faderBank, padBank, knobBank;
    DovrelArp arp;
    DovrelRepeat repeat;
    DovrelShift shift;
    DovrelSeq seq;
    DovrelPedal pedal;
    AddrUnsigned8Data seqSoft, drumTrack;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    DovrelGlobData();

    // Replaces the cells from the bytes read from area 4, unchanged (no clamping). With fewer than
    // globalMinimum bytes nothing changes and the result is false; with fewer than globalSize the
    // sequencer flag and the drum track keep their cells. Bytes past the block are ignored.
    bool setData(const Bytes& bytes);
};

// Readers clamp what they use as an index; the cells keep the bytes as read.
int currentPresetIndex(const DovrelGlobData& glob);            // 0..7
int currentPatternIndex(const DovrelGlobData& glob);           // 0..7
int patternModeOf(const DovrelGlobData& glob, int pattern);    // 0 Drum, 1 Key, 2 Live
int currentDrumTrack(const DovrelGlobData& glob);              // 0..15

// Preset record parts.

struct DovrelKey {
    std::array<AddrUnsigned8Data, DovrelLayout::keyCount> keys;
};

using DovrelSysData = KeyboardSysData;
using DovrelBtn = KeyboardBtnData;
// A knob; values: CC, minimum or left, maximum or right.
using DovrelEncoder = KeyboardKnobData;
using DovrelPitch = KeyboardPitchData;
// values: CC, minimum, maximum.
using DovrelMod = KeyboardModData;

struct DovrelPad {
    AddrUnsigned8Data type, channel;
    CellValues values;
    CellRgb color;
    AddrUnsigned8Data led;
    DovrelSysData sys;
};

// A fader; values: CC, minimum, maximum.
struct DovrelMp {
    AddrUnsigned8Data type, channel;
    CellValues values;
};

// steps[s]: velocity of the hit at step s, 0 for none.
struct DovrelSeqDrum {
    AddrUnsigned8Data note;
    std::array<AddrUnsigned8Data, DovrelLayout::stepCount> steps;
    AddrUnsigned8Data channel;
};

// rows[r] stands for MIDI note r + 12. Bits 0..6: velocity of a note starting at this step;
// bit 7: a note ends at the end of this step.
struct DovrelSeqKey {
    std::array<AddrUnsigned8Data, DovrelLayout::keyStepSize> rows;
};

// Note numbers of the notes starting and ending at this step, 255 for an empty slot.
struct DovrelSeqLive {
    using Slots = std::array<AddrUnsigned8Data, DovrelLayout::Live::slotCount>;
    Slots onNotes, offNotes, velocities;
    AddrUnsigned8Data reserved1, reserved2;
};

struct DovrelUsr {
    bool loaded = false;
    DovrelKey key;
    std::array<DovrelBtn, DovrelLayout::buttonCount> buttons;
    std::array<DovrelEncoder, DovrelLayout::encoderCount> encoders;
    std::array<DovrelPad, DovrelLayout::padCount> pads;
    std::array<DovrelMp, DovrelLayout::faderCount> faders;
    DovrelPitch pitch;
    DovrelMod mod;
    std::array<DovrelSeqDrum, DovrelLayout::drumCount> drums;
    std::array<DovrelSeqKey, DovrelLayout::keyStepCount> keySteps;
    std::array<DovrelSeqLive, DovrelLayout::liveStepCount> liveSteps;
};

struct DovrelUsrData {
    static constexpr int size = DovrelLayout::userSize;

    std::array<DovrelUsr, DovrelLayout::presetCount> presets;

    // Eight records not loaded, every cell 0 at its own address and every SysEx buffer zeros.
    DovrelUsrData();

    // Decodes record index from the first presetSize bytes and marks it loaded. An index outside
    // 0..7 or fewer bytes than a record change nothing and give false.
    bool setData(int index, const Bytes& bytes);
};

// What the editors offer for each value: labels of the values 0, 1, 2 ... in order, and ranges.
namespace dovrel_values {

using Labels = std::span<const char* const>;

struct Range {
    int min, max;
};

inline constexpr Range gate{20, 100}, swing{50, 75}, tempo{30, 300};
inline constexpr Range channel{0, 15}, midiValue{0, 127}, led{0, 255}, colour{0, 255};
inline constexpr Range presetIndex{0, 7}, patternIndex{0, 7}, patternMode{0, 2}, drumTrack{0, 15};

Labels presets();       // "Preset 1" .. "Preset 8"
Labels curves();        // pad and key velocity curves, and the arpeggiator octave: "1" .. "4"
Labels banks();         // "Bank 1", "Bank 2"
Labels arpModes();
Labels divisions();     // time of the arpeggiator, the note repeat and each pattern
Labels scales();
Labels roots();
Labels chords();
// Chord types offered for the chord value as stored: four for 0 and 1, else two.
Labels chordTypes(std::int64_t chord);
Labels patterns();      // "1" .. "8"
Labels patternModes();  // "Drum", "Key", "Live"
Labels pedalTypes();
Labels drumTracks();    // "1" .. "16", under the caption "Group"
Labels drumChannels();  // "Ch 1" .. "Ch 16"
Labels controlTypes();  // buttons and pads
Labels knobTypes();
Labels knobSpeeds();
Labels faderTypes();

// The label of value v, or nullptr outside the list.
const char* labelOf(Labels labels, std::int64_t v);

} // namespace dovrel_values

void visitFields(const DovrelArp& record, const FieldVisitor& visit);
void visitFields(const DovrelRepeat& record, const FieldVisitor& visit);
void visitFields(const DovrelShift& record, const FieldVisitor& visit);
void visitFields(const DovrelSeq& record, const FieldVisitor& visit);
void visitFields(const DovrelGlobData& record, const FieldVisitor& visit);
void visitFields(const DovrelKey& record, const FieldVisitor& visit);
void visitFields(const DovrelPad& record, const FieldVisitor& visit);
void visitFields(const DovrelMp& record, const FieldVisitor& visit);
void visitFields(const DovrelSeqDrum& record, const FieldVisitor& visit);
void visitFields(const DovrelSeqKey& record, const FieldVisitor& visit);
void visitFields(const DovrelSeqLive& record, const FieldVisitor& visit);
void visitFields(const DovrelUsr& record, const FieldVisitor& visit);
void visitFields(const DovrelUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
