/*
 * Decodes the Dovrel's 9-byte sequencer SysEx updates, applies them to a pattern record in the
 * model, and builds the same messages. A packet is split by sequencerUpdates; applySeqUpdate
 * dispatches on the command byte to applyDrum or applyKey, where the operation byte picks one
 * cell, the whole pattern, or one track or step. handleSeqMidi applies them to the current
 * pattern's record, and only when that record is loaded. Indices past the arrays make an update
 * count as rejected, or make the write of that one cell be skipped.
 */
#include "core/devices/dovrel/dovrel_seq_edits.h"

#include <algorithm>

namespace quirrel::dovrel_seq {

namespace {

using L = DovrelLayout;

constexpr std::uint8_t sysexStart = 0xF0, sysexEnd = 0xF7;
constexpr int hit = 127;            // a drum hit set on the device
constexpr int oneStepNote = 255;    // starts and ends within its step, velocity 127
constexpr int noteStarts = 127;     // velocity 127, the note goes on
constexpr int noteEnds = 0x80;      // ends at the end of this step
constexpr int lastStep = L::stepCount - 1;
constexpr int lastRow = L::keyStepSize - 1;

bool applyDrum(DovrelUsr& record, int track, int step, int operation)
{
    // track and step come from single message bytes, so they are never negative; only the upper
    // bounds need checking.
    const bool trackOk = track < L::drumCount;
    const bool stepOk = trackOk && step <= lastStep;
    switch (operation) {
    case clearOne:
    case setOne:
        if (!stepOk)
            return false;
        record.drums[static_cast<std::size_t>(track)].steps[static_cast<std::size_t>(step)].value =
            operation == setOne ? hit : 0;
        return true;
    case clearPattern:
        for (auto& drum : record.drums)
            for (auto& cell : drum.steps)
                cell.value = 0;
        return true;
    case clearGroup:
        if (!trackOk)
            return false;
        for (auto& cell : record.drums[static_cast<std::size_t>(track)].steps)
            cell.value = 0;
        return true;
    // An unknown operation returns false, so the caller sees no change.
    default:
        return false;
    }
}

AddrUnsigned8Data* keyCell(DovrelUsr& record, int step, int row)
{
    // step is checked here because the note loops in applyKey may reach an end past the last step.
    if (step > lastStep)
        return nullptr;
    return &record.keySteps[static_cast<std::size_t>(step)].rows[static_cast<std::size_t>(row)];
}

void setKey(DovrelUsr& record, int step, int row, int value)
{
    // A step past the last one is skipped silently.
    if (AddrUnsigned8Data* cell = keyCell(record, step, row))
        cell->value = value;
}

bool applyKey(DovrelUsr& record, int start, int end, int row, int operation)
{
    // An out-of-range row rejects the whole update, even clearPattern, which does not use the row.
    if (row > lastRow)
        return false;
    // An end of 0 means none; an end at or before the start cannot close a longer note either.
    const bool oneStep = end <= start;
    switch (operation) {
    case clearOne:
        if (oneStep) {
            setKey(record, start, row, 0);
        } else {
            // For example, start 4 and end 7 clear steps 4 through 7 of the row.
            for (int s = start; s <= std::min(end, lastStep); ++s)
                setKey(record, s, row, 0);
        }
        return true;
    case setOne:
        if (oneStep) {
            setKey(record, start, row, oneStepNote);
        } else {
            // For example, start 4 and end 7 give 127 at step 4, 0 at steps 5 and 6, and 0x80 at
            // step 7; an end past the last step loses its end mark.
            setKey(record, start, row, noteStarts);
            for (int s = start + 1; s < end && s <= lastStep; ++s)
                setKey(record, s, row, 0);
            setKey(record, end, row, noteEnds);
        }
        return true;
    case clearPattern:
        for (auto& step : record.keySteps)
            for (auto& cell : step.rows)
                cell.value = 0;
        return true;
    case clearGroup:
        // Here start names the step, and all of its rows are cleared.
        if (start <= lastStep) {
            for (auto& cell : record.keySteps[static_cast<std::size_t>(start)].rows)
                cell.value = 0;
        }
        return true;
    default:
        return false;
    }
}

} // namespace

bool isSequencerMessage(const Bytes& message)
{
    // Byte 0 is not checked here; sequencerUpdates only passes runs that begin with F0.
    return message.size() >= 3 && message[1] == maker && message[2] == kind;
}

std::vector<Bytes> sequencerUpdates(const Bytes& packet)
{
    std::vector<Bytes> updates;
    auto at = packet.begin();
    while ((at = std::find(at, packet.end(), sysexStart)) != packet.end()) {
        const auto close = std::find(at + 1, packet.end(), sysexEnd);
        // An F0 that no F7 follows ends the scan, and the bytes after it are ignored.
        if (close == packet.end())
            break;
        Bytes message(at, close + 1);
        // Runs of another length or with another maker are dropped without notice.
        if (message.size() == updateSize && isSequencerMessage(message))
            updates.push_back(std::move(message));
        at = close + 1;
    }
    return updates;
}

bool applySeqUpdate(DovrelUsr& record, const Bytes& m)
{
    if (m.size() != updateSize)
        return false;
    switch (m[3]) {
    case drumCommand:
        // Drum updates use bytes 4 to 6; byte 7 is unused.
        return applyDrum(record, m[4], m[5], m[6]);
    case keyCommand:
        return applyKey(record, m[4], m[5], m[6], m[7]);
    default:
        return false;
    }
}

bool handleSeqMidi(const DovrelGlobData& glob, DovrelUsrData& usr, const Bytes& packet)
{
    DovrelUsr& record = usr.presets[static_cast<std::size_t>(currentPatternIndex(glob))];
    bool applied = false;
    for (const Bytes& update : sequencerUpdates(packet)) {
        // Every update is parsed, but an unloaded record takes none of them.
        if (record.loaded && applySeqUpdate(record, update))
            applied = true;
    }
    return applied;
}

Bytes drumUpdate(int track, int step, Operation operation)
{
    // Byte 7 is a zero pad that keeps the drum message at the fixed 9 bytes.
    return {sysexStart, maker, kind, drumCommand, static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(step),
            operation, 0x00, sysexEnd};
}

Bytes keyUpdate(int start, int end, int row, Operation operation)
{
    return {sysexStart, maker, kind, keyCommand, static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end),
            static_cast<std::uint8_t>(row), operation, sysexEnd};
}

} // namespace quirrel::dovrel_seq
