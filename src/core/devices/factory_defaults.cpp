#include "core/devices/factory_defaults.h"

#include <iterator>
#include <span>

namespace quirrel {

namespace {

// ---- The defaults (MIDI channels are 0-based: 0 is channel 1) ----

// Keys: channel 1, no octave shift or transposition, full velocity range, key k plays note
// 48 + k (C3 upwards), MCP off on every key.
constexpr int keyChannel = 0, keyOctave = 0, keyTranspose = 0, keyMinVelocity = 0, keyMaxVelocity = 127;
constexpr int firstKeyNote = 48;

// Pads: notes from 36 (the General MIDI kick) upwards on channel 10, full velocity range, in a
// cycle of eight colours; no LED value and no SysEx on the pads that have them.
constexpr int padType = 0 /* Note */, padChannel = 9, firstPadNote = 36, padMinVelocity = 0, padMaxVelocity = 127;
constexpr int padLed = 0;
struct Colour {
    int red, green, blue;
};
constexpr Colour padColours[] = {
    {255, 0, 0}, {255, 96, 0}, {255, 208, 0}, {0, 255, 0}, {0, 224, 255}, {0, 64, 255}, {160, 0, 255}, {255, 0, 160},
};

// Knobs: CC over the full range at normal speed on channel 1; knob k sends CC 14 + k, a run of
// controller numbers that nothing else in the default settings uses (CC 1 is the modulation
// wheel's).
constexpr int knobType = 0 /* CC */, knobSpeed = 2 /* Normal */, knobChannel = 0, firstKnobCc = 14;
constexpr int knobMin = 0, knobMax = 127;

// Transport buttons Play, Pause, REC: CC Single on channel 1 with CCs 115..117 (undefined
// controllers), 127 then 0; no SysEx.
constexpr int transportType = 0 /* CC Single */, transportChannel = 0, transportValue1 = 127, transportValue2 = 0;
constexpr int transportCcs[] = {115, 116, 117};

// The BrenkMini's one button is a sustain button: CC 64 while held (CC Push), 127 then 0.
constexpr int sustainButtonType = 2 /* CC Push */, sustainButtonChannel = 0, sustainCc = 64;
constexpr int sustainOn = 127, sustainOff = 0;

// Wheels on channel 1; the modulation wheel sends CC 1 over the full range; normal speed where the
// wheels have one.
constexpr int wheelChannel = 0, wheelSpeed = 1 /* Normal */, modCc = 1, modMin = 0, modMax = 127;

// Pedal: a sustain switch, CC 64, up 0, down 127, channel 1.
constexpr int pedalType = 0 /* Switch */, pedalChannel = 0, pedalCc = 64, pedalUp = 0, pedalDown = 127;

// The BrenkMini's global block: key curve 1, scale and chord off, arpeggiator Up over one octave,
// gate 50, swing 50, no latch, 1/8 notes, no sync, 120 BPM, the port serving a pedal.
constexpr int miniKeyCurve = 1, miniScaleType = 0 /* Major */, miniScaleRoot = 255 /* off */, miniChord = 255 /* off */;
constexpr int arpMode = 0 /* Up */, arpOctave = 0, arpGate = 50, arpSwing = 50, arpLatch = 0, arpTime = 2 /* 1/8 */;
constexpr int arpSync = 0, arpTempo = 120, miniPort = 0 /* Pedal */;

// ---- The pad controllers and the mixer ----

// Pad record n of a pad controller plays note n (the ZarnPad's 128 records span the whole note
// range), so the octave, transpose and bank of the pad grid walk it through the notes; channel,
// velocity range and colours are the keyboards' pads'.
constexpr int padControllerFirstNote = 0;

// LED values (the buttons' LED mode, the mixer's button LEDs) are 0.
constexpr int buttonLed = 0;

// ZarnPad buttons Left, Right, Play, Stop, Record: CC Single on channel 1 with CCs 113..117
// (undefined controllers; Play and Record as on the keyboards), 127 then 0.
constexpr int zarnPadButtonCcs[] = {113, 114, 115, 116, 117};

// The ZarnPad's global block: 120 BPM, swing 50, 1/16 notes, no sync, no latch, octave "3" (value 2),
// no transposition, pad curve "2" (value 1), pad aftertouch on, preset 1, bank A. The ZarnPadMin's
// begins the same way (its byte 6 is 0).
constexpr int padTempo = 120, padSwing = 50, padTime = 4 /* 1/16 */, padSync = 0, padLatch = 0;
constexpr int padOctave = 2, padTranspose = 0, padCurve = 1, padAftertouch = 1, padPreset = 0, padBank = 0;

// The ZarnPadMin's presets: every physical pad a playing pad, bank "3" (value 2) as the ZarnPad's
// default octave, and the ZarnPad's pad curve and aftertouch.
constexpr int smallPadMapEntry = 0 /* Pad */, smallPadBank = 2;

// The mixer's CC Mode, all on undefined controllers: knobs CC 14..21 and sliders CC 22..29 on
// channel 1 over the full range; track button r + 1 of track t + 1 CC Toggle with CC 102 + r on
// the track's channel t + 1; globe button g CC Push with CC 106 + g on channel 1; 127 then 0.
constexpr int mixerChannel = 0, firstSliderCc = 22, sliderMin = 0, sliderMax = 127;
constexpr int firstTrackButtonCc = 102, firstGlobeCc = 106, buttonOn = 127, buttonOff = 0;
constexpr int ccToggle = 1, ccPush = 2, noteType = 5, sliderCc = 0, sliderDaw = 2;
// DAW Mode: the sliders of type DAW, slider s on channel s + 1; the buttons play notes on
// channel 1: track button r + 1 of track t + 1 note r * 8 + t, globe button g note 32 + g; the
// knobs as in CC Mode.
constexpr int firstGlobeNote = 32;

// ---- Applying them to records whose cells already carry their addresses ----

void set(CellValues& cells, int first, int second, int third)
{
    cells[0].value = first;
    cells[1].value = second;
    cells[2].value = third;
}

template <typename Key>
void applyKey(Key& key)
{
    key.channel.value = keyChannel;
    key.octave.value = keyOctave;
    key.transpose.value = keyTranspose;
    key.minVelocity.value = keyMinVelocity;
    key.maxVelocity.value = keyMaxVelocity;
    if constexpr (requires { key.keys; }) {
        for (std::size_t k = 0; k < key.keys.size(); ++k)
            key.keys[k].value = firstKeyNote + static_cast<int>(k);
    }
}

template <int Capacity>
void clearSys(SysexBuffer<Capacity>& sys)
{
    sys.length.value = 0;
    sys.bytes.fill(0);
}

// The pad controllers name the LED byte softLed.
template <typename Pad>
void applyPad(Pad& pad, int k, int firstNote = firstPadNote)
{
    pad.type.value = padType;
    pad.channel.value = padChannel;
    set(pad.values, firstNote + k, padMinVelocity, padMaxVelocity);
    const Colour& colour = padColours[static_cast<std::size_t>(k) % std::size(padColours)];
    set(pad.rgb, colour.red, colour.green, colour.blue);
    if constexpr (requires { pad.led; })
        pad.led.value = padLed;
    if constexpr (requires { pad.softLed; })
        pad.softLed.value = padLed;
    if constexpr (requires { pad.sys; })
        clearSys(pad.sys);
}

// The pad controller's encoders call the speed their curve.
template <typename Knob>
void applyKnob(Knob& knob, int k)
{
    knob.type.value = knobType;
    if constexpr (requires { knob.speed; })
        knob.speed.value = knobSpeed;
    if constexpr (requires { knob.curve; })
        knob.curve.value = knobSpeed;
    knob.channel.value = knobChannel;
    set(knob.values, firstKnobCc + k, knobMin, knobMax);
}

// The LED byte after the buffer (led or ledMode) is 0 where a button has one.
template <typename Button>
void applyButton(Button& button, int type, int channel, int value1, int value2, int value3)
{
    button.type.value = type;
    button.channel.value = channel;
    set(button.values, value1, value2, value3);
    clearSys(button.sys);
    if constexpr (requires { button.led; })
        button.led.value = buttonLed;
    if constexpr (requires { button.ledMode; })
        button.ledMode.value = buttonLed;
}

template <typename Pitch, typename Mod>
void applyWheels(Pitch& pitch, Mod& mod)
{
    pitch.channel.value = wheelChannel;
    mod.channel.value = wheelChannel;
    if constexpr (requires { pitch.speed; mod.speed; }) {
        pitch.speed.value = wheelSpeed;
        mod.speed.value = wheelSpeed;
    }
    set(mod.values, modCc, modMin, modMax);
}

void applyPedal(KeyboardPedalData& pedal)
{
    pedal.type.value = pedalType;
    pedal.channel.value = pedalChannel;
    set(pedal.values, pedalCc, pedalUp, pedalDown);
}

// Transport buttons, button b sending the b-th CC of the list.
template <typename Buttons>
void applyTransport(Buttons& buttons, std::span<const int> ccs)
{
    for (std::size_t b = 0; b < buttons.size(); ++b)
        applyButton(buttons[b], transportType, transportChannel, ccs[b], transportValue1, transportValue2);
}

template <typename Knobs>
void applyKnobs(Knobs& knobs)
{
    for (std::size_t k = 0; k < knobs.size(); ++k)
        applyKnob(knobs[k], static_cast<int>(k));
}

template <typename Pads>
void applyPads(Pads& pads, int firstNote = firstPadNote)
{
    for (std::size_t k = 0; k < pads.size(); ++k)
        applyPad(pads[k], static_cast<int>(k), firstNote);
}

template <typename Preset>
void applyPreset(Preset& preset)
{
    applyKey(preset.key);
    if constexpr (requires { preset.buttons; })
        applyTransport(preset.buttons, transportCcs);
    applyKnobs(preset.knobs);
    applyPads(preset.pads);
    applyWheels(preset.pitch, preset.mod);
    applyPedal(preset.pedal);
}

// A 25-key keyboard's presets, all alike.
template <typename List>
List keyboardPresets()
{
    List list;
    for (auto& preset : list.presets)
        applyPreset(preset);
    return list;
}

void applyPadGlobal(auto& glob)
{
    glob.tempo.value = padTempo;
    glob.swing.value = padSwing;
    glob.time.value = padTime;
    glob.sync.value = padSync;
    glob.latch.value = padLatch;
    glob.preset.value = padPreset;
}

void applyMixerMode(ZarnMixerUsrData& mode, bool daw)
{
    for (std::size_t i = 0; i < mode.tracks.size(); ++i) {
        const int track = static_cast<int>(i) / 4, button = static_cast<int>(i) % 4;
        if (daw)
            applyButton(mode.tracks[i], noteType, mixerChannel, button * 8 + track, 0, 0);
        else
            applyButton(mode.tracks[i], ccToggle, track, firstTrackButtonCc + button, buttonOn, buttonOff);
    }
    for (std::size_t g = 0; g < mode.globes.size(); ++g) {
        const int n = static_cast<int>(g);
        if (daw)
            applyButton(mode.globes[g], noteType, mixerChannel, firstGlobeNote + n, 0, 0);
        else
            applyButton(mode.globes[g], ccPush, mixerChannel, firstGlobeCc + n, buttonOn, buttonOff);
    }
    applyKnobs(mode.knobs);
    for (std::size_t s = 0; s < mode.sliders.size(); ++s) {
        KeyboardPedalData& slider = mode.sliders[s];
        const int n = static_cast<int>(s);
        slider.type.value = daw ? sliderDaw : sliderCc;
        slider.channel.value = daw ? n : mixerChannel;
        set(slider.values, daw ? 0 : firstSliderCc + n, sliderMin, sliderMax);
    }
}

// An image of the given size holding every field's value at its address (16-bit cells
// little-endian) and 0 elsewhere.
template <typename Record>
Bytes encode(const Record& record, int size)
{
    Bytes image(static_cast<std::size_t>(size), 0);
    visitFields(record, [&image](int addr, int width, std::int64_t value) {
        for (int i = 0; i < width; ++i)
            image.at(static_cast<std::size_t>(addr + i)) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    });
    return image;
}

} // namespace

BrenkUsrListData brenkFactoryPresets()
{
    return keyboardPresets<BrenkUsrListData>();
}

BrenkIIUsrListData brenkIIFactoryPresets()
{
    return keyboardPresets<BrenkIIUsrListData>();
}

BrenkMiniGlobData brenkMiniFactoryGlobal()
{
    BrenkMiniGlobData glob;
    glob.keyCurve.value = miniKeyCurve;
    glob.shift.scaleType.value = miniScaleType;
    glob.shift.scaleRoot.value = miniScaleRoot;
    glob.shift.chord.value = miniChord;
    KeyboardArp& arp = glob.arp;
    arp.mode.value = arpMode;
    arp.octave.value = arpOctave;
    arp.gate.value = arpGate;
    arp.swing.value = arpSwing;
    arp.latch.value = arpLatch;
    arp.time.value = arpTime;
    arp.sync.value = arpSync;
    arp.tempo.value = arpTempo;
    glob.port.value = miniPort;
    return glob;
}

BrenkMiniUsrData brenkMiniFactoryUser()
{
    BrenkMiniUsrData usr;
    applyKey(usr.key);
    applyButton(usr.button, sustainButtonType, sustainButtonChannel, sustainCc, sustainOn, sustainOff);
    applyKnob(usr.knob, 0);
    applyWheels(usr.pitch, usr.mod);
    applyPedal(usr.pedal);
    return usr;
}

ZarnPadGlobData zarnPadFactoryGlobal()
{
    ZarnPadGlobData glob;
    applyPadGlobal(glob);
    glob.octave.value = padOctave;
    glob.transpose.value = padTranspose;
    glob.padCurve.value = padCurve;
    glob.padAftertouch.value = padAftertouch;
    glob.padBank.value = padBank;
    return glob;
}

ZarnPadUsrListData zarnPadFactoryPresets()
{
    ZarnPadUsrListData list;
    for (auto& preset : list.presets) {
        applyTransport(preset.buttons, zarnPadButtonCcs);
        applyKnobs(preset.encoders);
        applyPads(preset.pads, padControllerFirstNote);
    }
    return list;
}

ZarnPadMinGlobData zarnPadMinFactoryGlobal()
{
    ZarnPadMinGlobData glob;
    applyPadGlobal(glob);
    return glob;
}

ZarnPadMinUsrListData zarnPadMinFactoryPresets()
{
    ZarnPadMinUsrListData list;
    for (auto& preset : list.presets) {
        applyPads(preset.pads, padControllerFirstNote);
        for (auto& entry : preset.map)
            entry.value = smallPadMapEntry;
        preset.padBank.value = smallPadBank;
        preset.padCurve.value = padCurve;
        preset.padAftertouch.value = padAftertouch;
    }
    return list;
}

ZarnMixerUsrListData zarnMixerFactoryModes()
{
    ZarnMixerUsrListData list;
    applyMixerMode(list.presets[0], true);
    applyMixerMode(list.presets[1], false);
    return list;
}

Bytes zarnPadFactoryGlobalBlock()
{
    return encode(zarnPadFactoryGlobal(), ZarnPadLayout::globalSize);
}

Bytes zarnPadMinFactoryGlobalBlock()
{
    return encode(zarnPadMinFactoryGlobal(), ZarnPadMinLayout::globalSize);
}

Bytes zarnPadFactoryImage()
{
    return encode(zarnPadFactoryPresets(), zarnPadFactorySize);
}

Bytes zarnPadMinFactoryImage()
{
    return encode(zarnPadMinFactoryPresets(), zarnPadMinFactorySize);
}

Bytes zarnMixerFactoryImage()
{
    return encode(zarnMixerFactoryModes(), zarnMixerFactorySize);
}

Bytes brenkFactoryImage()
{
    return encode(brenkFactoryPresets(), brenkFactorySize);
}

Bytes brenkIIFactoryImage()
{
    return encode(brenkIIFactoryPresets(), brenkIIFactorySize);
}

Bytes brenkMiniFactoryImage()
{
    Bytes global = encode(brenkMiniFactoryGlobal(), BrenkMiniLayout::globalSize);
    const Bytes user = encode(brenkMiniFactoryUser(), BrenkMiniLayout::userSize);
    global.insert(global.end(), user.begin(), user.end());
    return global;
}

} // namespace quirrel
