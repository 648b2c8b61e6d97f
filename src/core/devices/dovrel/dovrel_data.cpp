/*
 * Decodes the Dovrel's global block and preset records from raw bytes into cells that carry their
 * addresses, and supplies the label lists and visit orders the editors use. A Source pairs the
 * bytes with the address of their first byte, and each decode helper reads its part at fixed
 * layout offsets through it, so every cell keeps the address it was read from. The global block is
 * read with base 0. A preset record is read from the start of its own bytes but with base index *
 * presetSize. The index readers clamp stored bytes before use, and the cells keep the raw bytes.
 */
#include "core/devices/dovrel/dovrel_data.h"

#include <algorithm>

namespace quirrel {

namespace {

using L = DovrelLayout;
using G = DovrelLayout::Global;

// A block of bytes whose first byte lies at absolute address `base` of its area; cells are read by
// their offset inside the block and carry base + offset. Callers check the block's size first.
struct Source {
    // Held by reference, so the bytes must outlive the Source; each Source here lives only inside
    // the call that builds it.
    const Bytes& bytes;
    // Added to every offset so cells carry area addresses: base 37830 (record 2) makes the key
    // cell at offset 5 carry 37835.
    int base = 0;

    AddrUnsigned8Data u8(int offset) const
    {
        return AddrUnsigned8Data(bytes[static_cast<std::size_t>(offset)], base + offset);
    }
    AddrUnsigned16Data u16(int offset) const
    {
        const auto low = static_cast<std::size_t>(offset);
        // The bytes at offset and offset + 1 go to the cell together, under the first byte's
        // address; AddrUnsigned16Data decides how they combine into a value.
        return AddrUnsigned16Data(Bytes{bytes[low], bytes[low + 1]}, base + offset);
    }
    template <std::size_t N>
    void run(std::array<AddrUnsigned8Data, N>& cells, int first) const
    {
        // N consecutive one-byte cells starting at first, e.g. the eight pattern modes at 30..37.
        for (std::size_t i = 0; i < N; ++i)
            cells[i] = u8(first + static_cast<int>(i));
    }
    template <typename Item, std::size_t N, typename Decode>
    void items(std::array<Item, N>& list, int first, int itemSize, Decode decodeItem) const
    {
        // Item i starts itemSize bytes after item i - 1: with the faders at 2646 and size 5, fader
        // 3 starts at 2661.
        for (std::size_t i = 0; i < N; ++i)
            decodeItem(list[i], *this, first + static_cast<int>(i) * itemSize);
    }
};

void decodeArp(DovrelArp& r, const Source& in, int at)
{
    using A = DovrelLayout::Arp;
    r.sync = in.u8(at + A::sync);
    r.mode = in.u8(at + A::mode);
    r.octave = in.u8(at + A::octave);
    r.gate = in.u8(at + A::gate);
    r.swing = in.u8(at + A::swing);
    r.time = in.u8(at + A::time);
    // The tempo takes bytes 6 and 7, which is why latch sits at 8.
    r.tempo = in.u16(at + A::tempo);
    r.latch = in.u8(at + A::latch);
}

void decodeRepeat(DovrelRepeat& r, const Source& in, int at)
{
    using R = DovrelLayout::Repeat;
    r.gate = in.u8(at + R::gate);
    r.swing = in.u8(at + R::swing);
    // Two bytes, 2 and 3, so time follows at 4.
    r.tempo = in.u16(at + R::tempo);
    r.time = in.u8(at + R::time);
    r.latch = in.u8(at + R::latch);
}

void decodeShift(DovrelShift& r, const Source& in, int at)
{
    using S = DovrelLayout::Shift;
    r.scale = in.u8(at + S::scale);
    r.root = in.u8(at + S::root);
    r.chord = in.u8(at + S::chord);
    r.chordType = in.u8(at + S::chordType);
}

// The list elements are replaced in place; the lists keep their lengths.
void decodeSeq(DovrelSeq& r, const Source& in)
{
    // The sequencer cells use absolute global offsets, not offsets relative to a part's start.
    r.pattern = in.u8(G::pattern);
    in.run(r.modes, G::modes);
    // Each tempo takes two bytes: pattern p sits at 46 + 2p, so pattern 7 ends at 61, just before
    // the gates at 62.
    for (int p = 0; p < L::patternCount; ++p)
        r.tempos[static_cast<std::size_t>(p)] = in.u16(G::tempos + 2 * p);
    in.run(r.gates, G::gates);
    in.run(r.swings, G::swings);
    in.run(r.times, G::times);
}

// Type, channel and three values: the pedal and the faders.
template <typename Record>
void decodeTypedControl(Record& r, const Source& in, int at)
{
    r.type = in.u8(at);
    r.channel = in.u8(at + 1);
    // The values follow type and channel directly; for the pedal at 86 they take 88 and up.
    for (int v = 0; v < 3; ++v)
        r.values[static_cast<std::size_t>(v)] = in.u8(at + 2 + v);
}

// The 64 buffer bytes are plain integers copied into the existing list.
void decodeSys(DovrelSysData& r, const Source& in, int at)
{
    r.length = in.u8(at + shape::Sys::length);
    // The copy ignores the length cell and always takes all keyboardSysexCapacity bytes, so the
    // input must hold them even for a short message.
    for (int j = 0; j < keyboardSysexCapacity; ++j)
        r.bytes[static_cast<std::size_t>(j)] = in.bytes[static_cast<std::size_t>(at + shape::Sys::bytes + j)];
}

void decodeButton(DovrelBtn& r, const Source& in, int at)
{
    using B = shape::Button;
    r.type = in.u8(at + B::type);
    r.channel = in.u8(at + B::channel);
    in.run(r.values, at + B::values);
    decodeSys(r.sys, in, at + B::sys);
}

void decodeEncoder(DovrelEncoder& r, const Source& in, int at)
{
    using K = shape::Knob;
    r.type = in.u8(at + K::type);
    r.speed = in.u8(at + K::speed);
    r.channel = in.u8(at + K::channel);
    in.run(r.values, at + K::values);
}

void decodePad(DovrelPad& r, const Source& in, int at)
{
    using P = shape::Pad;
    r.type = in.u8(at + P::type);
    r.channel = in.u8(at + P::channel);
    in.run(r.values, at + P::values);
    in.run(r.color, at + P::rgb);
    r.led = in.u8(at + P::led);
    decodeSys(r.sys, in, at + P::sys);
}

void decodeDrum(DovrelSeqDrum& r, const Source& in, int at)
{
    using D = DovrelLayout::Drum;
    r.note = in.u8(at + D::note);
    in.run(r.steps, at + D::steps);
    r.channel = in.u8(at + D::channel);
}

void decodeKeyStep(DovrelSeqKey& r, const Source& in, int at)
{
    // A key step is nothing but its rows, read as one run of keyStepSize cells from the step's
    // start.
    in.run(r.rows, at);
}

void decodeLiveStep(DovrelSeqLive& r, const Source& in, int at)
{
    using V = DovrelLayout::Live;
    in.run(r.onNotes, at + V::onNotes);
    in.run(r.offNotes, at + V::offNotes);
    in.run(r.velocities, at + V::velocities);
    r.reserved1 = in.u8(at + V::reserved1);
    r.reserved2 = in.u8(at + V::reserved2);
}

// Offsets 0..4 of the record are passed over.
void decodeRecord(DovrelUsr& r, const Source& in)
{
    // Each part is read at its fixed record offset, not after the one before it, so gaps between
    // parts need no handling.
    in.run(r.key.keys, L::key);
    in.items(r.buttons, L::buttons, L::buttonSize, decodeButton);
    in.items(r.encoders, L::encoders, L::encoderSize, decodeEncoder);
    in.items(r.pads, L::pads, L::padSize, decodePad);
    in.items(r.faders, L::faders, L::faderSize, decodeTypedControl<DovrelMp>);
    // Only the pitch record's channel is decoded; the mod record gets its channel at 2687 and its
    // values from 2688.
    r.pitch.channel = in.u8(L::pitch);
    r.mod.channel = in.u8(L::mod);
    in.run(r.mod.values, L::mod + 1);
    // The sequencer blocks of the pattern with this record's number come last.
    in.items(r.drums, L::drums, L::drumSize, decodeDrum);
    in.items(r.keySteps, L::keySteps, L::keyStepSize, decodeKeyStep);
    in.items(r.liveSteps, L::liveSteps, L::liveStepSize, decodeLiveStep);
}

} // namespace

DovrelGlobData::DovrelGlobData()
{
    // A full-size zero block also reaches the sequencer flag and the drum track, so every cell
    // starts at 0.
    setData(Bytes(L::globalSize, 0));
}

bool DovrelGlobData::setData(const Bytes& bytes)
{
    // Short input is refused before any cell is assigned, so a failed call leaves the previous
    // state whole.
    if (bytes.size() < static_cast<std::size_t>(L::globalMinimum))
        return false;
    const Source in{bytes, 0};
    preset = in.u8(G::preset);
    padCurve = in.u8(G::padCurve);
    keyCurve = in.u8(G::keyCurve);
    padAftertouch = in.u8(G::padAftertouch);
    faderBank = in.u8(G::faderBank);
    padBank = in.u8(G::padBank);
    knobBank = in.u8(G::knobBank);
    decodeArp(arp, in, G::arp);
    decodeRepeat(repeat, in, G::repeat);
    decodeShift(shift, in, G::shift);
    decodeSeq(seq, in);
    decodeTypedControl(pedal, in, G::pedal);
    // With between globalMinimum and globalSize bytes, e.g. 95, everything through the pedal is
    // replaced, but bytes 98 and 99 are not read and seqSoft and drumTrack keep their cells.
    if (bytes.size() >= static_cast<std::size_t>(L::globalSize)) {
        seqSoft = in.u8(G::seqSoft);
        drumTrack = in.u8(G::drumTrack);
    }
    return true;
}

namespace {

int clampedIndex(std::int64_t value, dovrel_values::Range range)
{
    // Clamps in 64 bits before narrowing, so any stored value maps into the range: a preset byte
    // of 200 gives 7, and a negative input gives the minimum.
    return static_cast<int>(std::clamp<std::int64_t>(value, range.min, range.max));
}

} // namespace

int currentPresetIndex(const DovrelGlobData& glob)
{
    return clampedIndex(glob.preset.value, dovrel_values::presetIndex);
}

int currentPatternIndex(const DovrelGlobData& glob)
{
    return clampedIndex(glob.seq.pattern.value, dovrel_values::patternIndex);
}

int patternModeOf(const DovrelGlobData& glob, int pattern)
{
    // The pattern argument is clamped as well, so 9 reads pattern 7's mode and -3 reads pattern
    // 0's.
    const auto p = static_cast<std::size_t>(clampedIndex(pattern, dovrel_values::patternIndex));
    return clampedIndex(glob.seq.modes[p].value, dovrel_values::patternMode);
}

int currentDrumTrack(const DovrelGlobData& glob)
{
    return clampedIndex(glob.drumTrack.value, dovrel_values::drumTrack);
}

DovrelUsrData::DovrelUsrData()
{
    // One zero buffer serves all eight records; only the base differs, so record i's cells carry
    // addresses from i * presetSize. loaded keeps its default of false.
    const Bytes zeros(L::presetSize, 0);
    for (int i = 0; i < L::presetCount; ++i)
        decodeRecord(presets[static_cast<std::size_t>(i)], Source{zeros, i * L::presetSize});
}

bool DovrelUsrData::setData(int index, const Bytes& bytes)
{
    // bytes holds one record, read from its start; the index only picks the slot and the address
    // base.
    if (index < 0 || index >= L::presetCount || bytes.size() < static_cast<std::size_t>(L::presetSize))
        return false;
    DovrelUsr& record = presets[static_cast<std::size_t>(index)];
    decodeRecord(record, Source{bytes, index * L::presetSize});
    // Set only here, after a full decode of the record.
    record.loaded = true;
    return true;
}

namespace dovrel_values {

namespace {

constexpr const char* presetLabels[] = {"Preset 1", "Preset 2", "Preset 3", "Preset 4",
                                        "Preset 5", "Preset 6", "Preset 7", "Preset 8"};
constexpr const char* numberLabels[] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                        "9", "10", "11", "12", "13", "14", "15", "16"};
constexpr const char* bankLabels[] = {"Bank 1", "Bank 2"};
constexpr const char* arpModeLabels[] = {"Up", "Down", "Incl", "Excl", "Random", "Order", "Repeat"};
constexpr const char* divisionLabels[] = {"1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T"};
constexpr const char* scaleLabels[] = {"Major", "Minor", "Dorian", "Lydian", "Maj-Pen",
                                       "Min-Pen", "World I", "World II", "World III", "World IV"};
constexpr const char* rootLabels[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* chordLabels[] = {"Maj", "Min", "Dim", "Aug"};
// Diminished and augmented chords stop at the seventh.
constexpr const char* chordTypeLabels[] = {"TRIAD", "7th", "9th", "11th"};
constexpr const char* patternModeLabels[] = {"Drum", "Key", "Live"};
constexpr const char* pedalTypeLabels[] = {"Switch", "Expression"};
constexpr const char* drumChannelLabels[] = {"Ch 1", "Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6",
                                             "Ch 7", "Ch 8", "Ch 9", "Ch 10", "Ch 11", "Ch 12",
                                             "Ch 13", "Ch 14", "Ch 15", "Ch 16"};
constexpr const char* controlTypeLabels[] = {"Note", "CC Toggle", "Momentary", "Program", "MCP", "Custom", "Comb MCP"};
constexpr const char* knobTypeLabels[] = {"CC", "Aftertouch", "Note", "CW"};
constexpr const char* knobSpeedLabels[] = {"Lowest", "Low", "Normal", "Fast", "Fastest"};
constexpr const char* faderTypeLabels[] = {"CC", "After Touch", "Note"};

} // namespace

Labels presets() { return presetLabels; }
// A view onto the first four entries of the shared number list, not a separate array.
Labels curves() { return Labels(numberLabels).first(4); }
Labels banks() { return bankLabels; }
Labels arpModes() { return arpModeLabels; }
Labels divisions() { return divisionLabels; }
Labels scales() { return scaleLabels; }
Labels roots() { return rootLabels; }
Labels chords() { return chordLabels; }
// Chords 0 and 1 (Maj, Min) offer all four types; any other stored value, e.g. 2 for Dim, offers
// only TRIAD and 7th.
Labels chordTypes(std::int64_t chord) { return Labels(chordTypeLabels).first(chord == 0 || chord == 1 ? 4 : 2); }
Labels patterns() { return Labels(numberLabels).first(8); }
Labels patternModes() { return patternModeLabels; }
Labels pedalTypes() { return pedalTypeLabels; }
Labels drumTracks() { return numberLabels; }
Labels drumChannels() { return drumChannelLabels; }
Labels controlTypes() { return controlTypeLabels; }
Labels knobTypes() { return knobTypeLabels; }
Labels knobSpeeds() { return knobSpeedLabels; }
Labels faderTypes() { return faderTypeLabels; }

const char* labelOf(Labels labels, std::int64_t v)
{
    // Negative and too-large values give nullptr, e.g. 2 for the two pedal types.
    return v >= 0 && v < static_cast<std::int64_t>(labels.size()) ? labels[static_cast<std::size_t>(v)] : nullptr;
}

} // namespace dovrel_values

void visitFields(const DovrelArp& r, const FieldVisitor& visit)
{
    // The cells are visited in ascending offset order, 0 to 8 from the part's start.
    visitEach(visit, r.sync, r.mode, r.octave, r.gate, r.swing, r.time, r.tempo, r.latch);
}

void visitFields(const DovrelRepeat& r, const FieldVisitor& visit)
{
    visitEach(visit, r.gate, r.swing, r.tempo, r.time, r.latch);
}

void visitFields(const DovrelShift& r, const FieldVisitor& visit)
{
    visitEach(visit, r.scale, r.root, r.chord, r.chordType);
}

void visitFields(const DovrelSeq& r, const FieldVisitor& visit)
{
    // The visit order follows the addresses: pattern at 29, modes at 30..37, tempos at 46..61,
    // then gates, swings and times.
    visitEach(visit, r.pattern, r.modes, r.tempos, r.gates, r.swings, r.times);
}

void visitFields(const DovrelGlobData& r, const FieldVisitor& visit)
{
    // Addresses ascend from 0 to 99; seqSoft and drumTrack are visited even when the last decode
    // left them untouched.
    visitEach(visit, r.preset, r.padCurve, r.keyCurve, r.padAftertouch, r.faderBank, r.padBank, r.knobBank, r.arp,
              r.repeat, r.shift, r.seq, r.pedal, r.seqSoft, r.drumTrack);
}

void visitFields(const DovrelKey& r, const FieldVisitor& visit)
{
    visitEach(visit, r.keys);
}

void visitFields(const DovrelPad& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values, r.color, r.led, r.sys);
}

void visitFields(const DovrelMp& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values);
}

void visitFields(const DovrelSeqDrum& r, const FieldVisitor& visit)
{
    // Note, steps and channel match offsets 0, 1..64 and 65. blockOf stores bytes in visit order
    // under the first cell's address, so this order must follow the offsets.
    visitEach(visit, r.note, r.steps, r.channel);
}

void visitFields(const DovrelSeqKey& r, const FieldVisitor& visit)
{
    visitEach(visit, r.rows);
}

void visitFields(const DovrelSeqLive& r, const FieldVisitor& visit)
{
    // Matches offsets 0..9, 10..19, 20..29, 30 and 31, which keeps liveBlock's bytes in record
    // order.
    visitEach(visit, r.onNotes, r.offNotes, r.velocities, r.reserved1, r.reserved2);
}

void visitFields(const DovrelUsr& r, const FieldVisitor& visit)
{
    // Parts are visited in ascending offset order, from the keys at 5 to the live steps at the
    // record's end.
    visitEach(visit, r.key, r.buttons, r.encoders, r.pads, r.faders, r.pitch, r.mod, r.drums, r.keySteps,
              r.liveSteps);
}

void visitFields(const DovrelUsrData& r, const FieldVisitor& visit)
{
    visitFields(r.presets, visit);
}

} // namespace quirrel
