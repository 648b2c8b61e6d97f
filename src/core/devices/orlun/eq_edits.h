#pragma once

// The equaliser editor's edits, free of widgets: each stores the new values in the model's cells
// at once and returns the writes that carry them to the edit buffer, in order. The page awaits
// each write (its own "Write failed" notice included) and then sends the write's refresh code,
// whether the write worked or not, before the next write starts.

#include "core/devices/orlun/orlun_data.h"

#include <QString>
#include <optional>
#include <vector>

namespace quirrel::orlun_eq {

// One write into area 5 and the refresh code sent after it.
struct EqWrite {
    long long address = 0;
    Bytes bytes;
    orlun::Refresh refresh = orlun::Refresh::eqBand;

    bool operator==(const EqWrite&) const = default;
};
using EqWrites = std::vector<EqWrite>;

// "LC", "LS", "P1".."P5", "HS", "LP".
// (Which bands have a gain: eqBandHasGain in eq_response.h.)
QString bandName(int band);
bool bandHasQ(int band); // P1..P5

// A band's cells; gain and Q are null where the band has none.
AddrUnsigned8Data& bandEnable(OrlunEqSet& eq, int band);
AddrUnsigned16Data& bandFreq(OrlunEqSet& eq, int band);
AddrSigned8Data* bandGain(OrlunEqSet& eq, int band);
AddrUnsigned8Data* bandQ(OrlunEqSet& eq, int band);
const AddrUnsigned16Data& bandFreq(const OrlunEqSet& eq, int band);
const AddrSigned8Data* bandGain(const OrlunEqSet& eq, int band);
const AddrUnsigned8Data* bandQ(const OrlunEqSet& eq, int band);

bool isOn(const AddrBaseData& enable); // exactly 1

// The band grid's columns for the width it is given: all nine bands in one column below 644 px,
// else LC..P3 on the left and P4..LP on the right.
std::vector<std::vector<int>> gridColumns(int width);

// What the fields show: the frequency as a whole number, gain and Q in tenths with one decimal.
QString hzText(std::int64_t hz);
QString tenthsText(std::int64_t tenths);

// What a field's text stands for. Frequency: a decimal integer (blanks around it ignored), any
// other text the current value; clamped to 30..18000. Gain and Q: a number times 10, rounded
// half away from zero, any other text the current value; clamped to -120..120 and 1..160; none
// for a number that is not finite (nothing changes then).
int hzFromText(const QString& text, std::int64_t currentHz);
std::optional<int> gainFromText(const QString& text, std::int64_t currentTenths);
std::optional<int> qFromText(const QString& text, std::int64_t currentTenths);

// The field commits; empty when nothing changes (a number that is not finite, or a band without
// that field). Each writes its cell (refresh 2).
EqWrites commitHz(OrlunEqSet& eq, int band, const QString& text);
EqWrites commitGain(OrlunEqSet& eq, int band, const QString& text);
EqWrites commitQ(OrlunEqSet& eq, int band, const QString& text);

// The "Enable EQ" switch: the equaliser enable byte, then the refresh code 1.
EqWrites setEqOn(OrlunPatchHead& head, bool on);
// A band's switch: its enable byte (refresh 2).
EqWrites enableBand(OrlunEqSet& eq, int band, bool on);

// "Reset EQ": every band off; LC 30 Hz; LS 80 Hz 0 dB; P1..P5 at 100, 400, 1000, 2000 and 4000 Hz,
// 0 dB, Q 0.5; HS 12000 Hz 0 dB; LP 18000 Hz. The reserved byte keeps its value. One write of the
// whole 40-byte block at the first enable cell's address (refresh 2).
EqWrites resetEq(OrlunEqSet& eq);

// The canvas moved a band to hz and tenthsDb (already clamped; the gain ignored for LC and LP):
// stores them and switches the band on; writes nothing.
void moveBand(OrlunEqSet& eq, int band, int hz, int tenthsDb);
// The band as it stands, written once: frequency, then the gain where the band has one, then the
// enable byte when the band is on; each with refresh 2.
EqWrites bandWrites(const OrlunEqSet& eq, int band);
// The end of a press or drag on the canvas: moveBand, then bandWrites.
EqWrites releaseBand(OrlunEqSet& eq, int band, int hz, int tenthsDb);

} // namespace quirrel::orlun_eq
