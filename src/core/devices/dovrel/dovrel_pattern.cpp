/*
 * Turns a record's sequencer cells into what the grids draw and what a tap writes, and packs each
 * sequencer block into one contiguous write. The shade, lit and tap helpers look only at the low
 * byte of a stored value. The page helpers scan the drum tracks, key steps or live steps of a
 * DovrelUsr. blockOf walks a block through visitFields, taking the first visited cell's address
 * and each value's low byte in visit order, so a block is right only while that order follows the
 * addresses.
 */
#include "core/devices/dovrel/dovrel_pattern.h"

#include <algorithm>

namespace quirrel::dovrel_pattern {

namespace {

constexpr std::uint8_t emptySlot = 255;
constexpr std::uint8_t tapHit = 127;
// 255 is bit 7 plus velocity 127: the note starts at this step and ends at the end of it, so it
// lasts one step.
constexpr std::uint8_t tapKeyNote = 255;
constexpr std::uint8_t noteEndOnly = 128;

constexpr int labelColumn = 56;
constexpr int cellGap = 4;
constexpr int minCellWidth = 16, maxCellWidth = 80;

QString noteName(std::int64_t note, int octaveShift)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127)
        return {};
    // The octave is note / 12 plus the shift: note 60 gives 5, so -2 yields "C (3)" and -1 yields
    // "C (4)".
    return QString::fromLatin1(names[note % 12]) + QStringLiteral(" (") + QString::number(note / 12 + octaveShift)
        + QStringLiteral(")");
}

template <class Steps>
bool anyStepSet(const Steps& steps, int first, int last)
{
    // Half-open: steps from first up to, but not including, last.
    return std::any_of(steps.begin() + first, steps.begin() + last, [](const auto& cell) { return cell.value != 0; });
}

template <class Cells>
PatternBlock blockOf(const Cells& cells, int size)
{
    PatternBlock block;
    block.bytes.reserve(static_cast<std::size_t>(size));
    // The middle callback argument is ignored, and each value is cut to its low byte.
    visitFields(cells, [&block](int addr, int, std::int64_t value) {
        if (block.bytes.empty())
            block.addr = addr;
        block.bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    });
    return block;
}

} // namespace

KeyRange keyRange(int range)
{
    // Out-of-range numbers clamp to 0..4, e.g. 7 gives rows 100 up to 109.
    return keyRanges[static_cast<std::size_t>(std::clamp(range, 0, static_cast<int>(keyRanges.size()) - 1))];
}

std::uint8_t drumTapValue(std::int64_t stored)
{
    return drumLit(stored) ? 0 : tapHit;
}

std::uint8_t keyTapValue(std::int64_t stored)
{
    return keyShade(stored) == KeyShade::empty ? tapKeyNote : 0;
}

KeyShade keyShade(std::int64_t stored)
{
    // Only the low byte counts, so 384 reads as 128, which is empty.
    const auto byte = static_cast<std::uint8_t>(stored & 0xFF);
    if (byte == 0 || byte == noteEndOnly)
        return KeyShade::empty;
    // 129..255 are the end bit plus a velocity; 1..127 are a velocity alone.
    return byte > noteEndOnly ? KeyShade::bright : KeyShade::dim;
}

bool drumLit(std::int64_t stored)
{
    return (stored & 0xFF) != 0;
}

bool lightBeat(int step)
{
    // Steps 0..3 are light, 4..7 dark, 8..11 light again.
    return (step / 4) % 2 == 0;
}

int stepCellWidth(int availableWidth)
{
    // Integer division: 1000 pixels give (1000 - 56 - 64) / 16 = 55, while 300 gives 11, which is
    // raised to 16.
    return std::clamp((availableWidth - labelColumn - stepsPerPage * cellGap) / stepsPerPage, minCellWidth,
                      maxCellWidth);
}

QString keyNoteName(std::int64_t note)
{
    return noteName(note, -2);
}

QString drumNoteName(std::int64_t note)
{
    return noteName(note, -1);
}

bool drumPageHasData(const DovrelUsr& record, int page)
{
    const int first = page * stepsPerPage;
    return std::any_of(record.drums.begin(), record.drums.end(),
                       [first](const DovrelSeqDrum& track) { return anyStepSet(track.steps, first, first + stepsPerPage); });
}

bool keyStepPageHasData(const DovrelUsr& record, int page)
{
    // page must lie in 0..stepPageCount - 1 so that all 16 of its steps exist.
    const auto first = record.keySteps.begin() + page * stepsPerPage;
    return std::any_of(first, first + stepsPerPage, [](const DovrelSeqKey& step) {
        // Any nonzero row counts, so a lone 128 end marker lights the dot even though keyShade
        // shows that cell as empty.
        return anyStepSet(step.rows, 0, DovrelLayout::keyStepSize);
    });
}

bool keyNotePageHasData(const DovrelUsr& record, int range)
{
    const KeyRange rows = keyRange(range);
    // Scans all 64 steps, but only the rows of the chosen range.
    return std::any_of(record.keySteps.begin(), record.keySteps.end(),
                       [rows](const DovrelSeqKey& step) { return anyStepSet(step.rows, rows.start, rows.end); });
}

bool liveStepUsed(const DovrelSeqLive& step)
{
    return std::any_of(step.onNotes.begin(), step.onNotes.end(),
                       [](const AddrUnsigned8Data& slot) { return slot.value != emptySlot; });
}

int liveStepsUsed(const DovrelUsr& record)
{
    return static_cast<int>(std::count_if(record.liveSteps.begin(), record.liveSteps.end(), liveStepUsed));
}

void clearLive(DovrelUsr& record)
{
    for (DovrelSeqLive& step : record.liveSteps) {
        for (std::size_t k = 0; k < step.onNotes.size(); ++k) {
            // Only values change and the addresses stay, so a liveBlock taken afterwards writes
            // the cleared pattern to the same place.
            step.onNotes[k].value = emptySlot;
            step.offNotes[k].value = emptySlot;
            step.velocities[k].value = 0;
        }
        step.reserved1.value = 0;
        step.reserved2.value = 0;
    }
}

PatternBlock drumBlock(const DovrelUsr& record)
{
    return blockOf(record.drums, DovrelLayout::drumCount * DovrelLayout::drumSize);
}

PatternBlock keyBlock(const DovrelUsr& record)
{
    return blockOf(record.keySteps, DovrelLayout::keyStepCount * DovrelLayout::keyStepSize);
}

PatternBlock liveBlock(const DovrelUsr& record)
{
    return blockOf(record.liveSteps, DovrelLayout::liveStepCount * DovrelLayout::liveStepSize);
}

} // namespace quirrel::dovrel_pattern
