/*
 * Converts one part of a sequencer record (drum tracks, key steps or live steps) to and from
 * Standard MIDI File notes. Export walks the chosen part and adds a note-on and note-off pair to
 * an SmfWriter for each stored hit, and exportPattern asks the writer for the file's bytes. Import
 * goes through PatternImport: its constructor clears the part at once, and each step call places
 * the next notes in order, so a caller can spread a long track over several calls. importPattern
 * runs the whole import in one go. The key import carries chord state from note to note, so a note
 * earlier than the current chord joins that chord.
 */
#include "desktop/pages/dovrel/dovrel_pattern_exchange.h"

#include <algorithm>

namespace quirrel::dovrel_pattern {

namespace {

constexpr std::int64_t drumStepTicks = 24; // also a live step
// A key step spans a whole quarter note, four drum steps.
constexpr std::int64_t keyStepTicks = 96;
constexpr std::int64_t chordWindow = 5;    // ticks after a chord's first note that still join it
constexpr int noteOn = 0x90, noteOff = 0x80;
constexpr int keyRowNote = 12;             // key row r stands for MIDI note r + 12
constexpr int lowestKeyNote = 12, highestKeyNote = 120;
// Marks an unused on or off slot of a live step; freeSlot looks for it and collectLive skips it.
constexpr std::uint8_t emptySlot = 255;
// Export skips a key cell of exactly 0x80 because it carries no velocity; import sets this bit on
// every note it stores.
constexpr std::uint8_t noteEnds = 0x80;

bool isMidiByte(int value)
{
    return value >= 0 && value <= 127;
}

// A tick's step of 24 ticks, to the nearer step; a remainder of exactly 12 goes down.
std::int64_t nearestStep(std::int64_t tick)
{
    // Tick 35 has remainder 11 and gives step 1, tick 36 (remainder 12) also gives step 1, and
    // tick 37 (remainder 13) gives step 2.
    return tick / drumStepTicks + (tick % drumStepTicks > drumStepTicks / 2 ? 1 : 0);
}

// Note and velocity are masked to 7 bits so a stored byte above 127 cannot become a status byte; a
// key cell of 0xE4 exports as velocity 100.
void addNote(SmfWriter& writer, std::int64_t on, std::int64_t off, int channel, std::int64_t note, std::int64_t velocity)
{
    const int data1 = static_cast<int>(note & 0x7F);
    writer.add(on, noteOn | channel, data1, static_cast<int>(velocity & 0x7F));
    writer.add(off, noteOff | channel, data1, 0);
}

// Each track plays its own note on the channel in the low nibble of its channel byte; each step
// with a nonzero velocity becomes a note one step long, so step 3 covers ticks 72 to 96.
void collectDrum(const DovrelUsr& record, SmfWriter& writer)
{
    for (const DovrelSeqDrum& track : record.drums) {
        const int channel = static_cast<int>(track.channel.value & 0x0F);
        for (std::size_t j = 0; j < track.steps.size(); ++j) {
            const std::int64_t velocity = track.steps[j].value;
            if (velocity > 0) {
                const auto tick = static_cast<std::int64_t>(j) * drumStepTicks;
                addNote(writer, tick, tick + drumStepTicks, channel, track.note.value, velocity);
            }
        }
    }
}

// Key notes all go out on channel 0, grouped row by row; row r is note r + 12, and step 2 covers
// ticks 192 to 288.
void collectKey(const DovrelUsr& record, SmfWriter& writer)
{
    for (int row = 0; row < DovrelLayout::keyStepSize; ++row) {
        for (std::size_t s = 0; s < record.keySteps.size(); ++s) {
            const std::uint8_t b = record.keySteps[s].rows[static_cast<std::size_t>(row)].byte();
            if (b != 0 && b != noteEnds) {
                const auto tick = static_cast<std::int64_t>(s) * keyStepTicks;
                addNote(writer, tick, tick + keyStepTicks, 0, row + keyRowNote, b);
            }
        }
    }
}

bool holds(const DovrelSeqLive::Slots& cells, std::int64_t note)
{
    return std::any_of(cells.begin(), cells.end(), [note](const AddrUnsigned8Data& slot) { return slot.value == note; });
}

// The first step from `from` on whose note-off slots hold the note; -1 when none does.
int endStepOf(const DovrelUsr& record, std::size_t from, std::int64_t note)
{
    for (std::size_t i = from; i < record.liveSteps.size(); ++i)
        if (holds(record.liveSteps[i].offNotes, note))
            return static_cast<int>(i);
    return -1;
}

// Each started note pairs with the first later step whose off slots hold the same note; an on at
// step 4 with its off at step 6 spans ticks 96 to 168. A note with no matching off or with
// velocity 0 is left out.
void collectLive(const DovrelUsr& record, SmfWriter& writer)
{
    for (std::size_t j = 0; j < record.liveSteps.size(); ++j) {
        const DovrelSeqLive& step = record.liveSteps[j];
        for (std::size_t k = 0; k < step.onNotes.size(); ++k) {
            const std::int64_t note = step.onNotes[k].value;
            if (note == emptySlot)
                continue;
            const int end = endStepOf(record, j, note);
            const std::int64_t velocity = step.velocities[k].value;
            if (end < 0 || velocity == 0)
                continue;
            addNote(writer, static_cast<std::int64_t>(j) * drumStepTicks, (end + 1) * drumStepTicks, 0, note, velocity);
        }
    }
}

// A live note's length in steps: whole steps as they are, a part step below one step as one,
// else rounded to the nearest step (halves up).
std::int64_t liveLength(std::int64_t duration)
{
    if (duration % drumStepTicks == 0)
        return duration / drumStepTicks;
    if (duration < drumStepTicks)
        return 1;
    return (duration + drumStepTicks / 2) / drumStepTicks;
}

// The first slot still holding the empty marker, or null when every slot is used.
AddrUnsigned8Data* freeSlot(DovrelSeqLive::Slots& cells)
{
    const auto found = std::find_if(cells.begin(), cells.end(),
                                    [](const AddrUnsigned8Data& slot) { return slot.value == emptySlot; });
    return found == cells.end() ? nullptr : &*found;
}

void clearDrum(DovrelUsr& record)
{
    for (DovrelSeqDrum& track : record.drums)
        for (AddrUnsigned8Data& step : track.steps)
            step.value = 0;
}

// A note whose number matches no track is dropped; one matching several tracks lands on each. A
// later note on the same step overwrites the velocity, and the track's channel is that of the last
// note placed.
void placeDrum(DovrelUsr& record, const SmfNoteOn& note)
{
    // A note or velocity above 127 would store a byte the device reads as no hit or as noise.
    if (!isMidiByte(note.note) || !isMidiByte(note.velocity) || note.tick < 0)
        return;
    const std::int64_t step = nearestStep(note.tick);
    if (step >= DovrelLayout::stepCount)
        return;
    for (DovrelSeqDrum& track : record.drums) {
        if (track.note.value != note.note)
            continue;
        track.steps[static_cast<std::size_t>(step)].value = note.velocity;
        track.channel.value = note.channel;
    }
}

void clearKey(DovrelUsr& record)
{
    for (DovrelSeqKey& step : record.keySteps)
        for (AddrUnsigned8Data& row : step.rows)
            row.value = 0;
}

void placeLive(DovrelUsr& record, const SmfNoteOn& note)
{
    // Note 255 is the empty-slot marker; a velocity above 127 is no MIDI velocity.
    if (!isMidiByte(note.note) || !isMidiByte(note.velocity) || note.tick < 0)
        return;
    const auto lastStep = static_cast<std::int64_t>(record.liveSteps.size()) - 1;
    const std::int64_t length = liveLength(note.duration);
    const std::int64_t start = nearestStep(note.tick);
    // Notes starting past the buffer, and zero-length notes, are dropped.
    if (start > lastStep || length < 1)
        return;
    // A note running past the buffer is cut to end on its last step; a start of 10 with length 3
    // ends on step 12.
    const std::int64_t end = std::min(start + length - 1, lastStep);
    DovrelSeqLive& first = record.liveSteps[static_cast<std::size_t>(start)];
    DovrelSeqLive& last = record.liveSteps[static_cast<std::size_t>(end)];
    AddrUnsigned8Data* on = freeSlot(first.onNotes);
    AddrUnsigned8Data* off = freeSlot(last.offNotes);
    // Nothing is written unless both slots are free, so no on is left without its off or the
    // reverse.
    if (!on || !off)
        return;
    // The velocity goes in the entry with the same index as the on slot, found from the slot's
    // offset in the array.
    first.velocities[static_cast<std::size_t>(on - first.onNotes.data())].value = note.velocity;
    on->value = note.note;
    off->value = note.note;
}

} // namespace

PatternMode patternModeFrom(std::int64_t stored)
{
    // A stored 5 reads as live and a stored -1 as drum.
    return static_cast<PatternMode>(std::clamp<std::int64_t>(stored, 0, 2));
}

QString modeName(PatternMode mode)
{
    // Live is returned after the switch, so any value that is not one of the three enumerators
    // also names Live.
    switch (mode) {
    case PatternMode::drum:
        return QStringLiteral("Drum");
    case PatternMode::key:
        return QStringLiteral("Key");
    case PatternMode::live:
        break;
    }
    return QStringLiteral("Live");
}

QString exportDialogTitle(PatternMode mode)
{
    return QStringLiteral("Export ") + modeName(mode) + QStringLiteral(" pattern");
}

QString exportFileName(PatternMode mode)
{
    return QStringLiteral("dovrel-") + modeName(mode).toLower() + QStringLiteral(".mid");
}

QString importDialogTitle(PatternMode mode)
{
    return QStringLiteral("Import .mid into ") + modeName(mode) + QStringLiteral(" pattern");
}

QString exportedNotice(PatternMode mode)
{
    return QStringLiteral("Exported ") + modeName(mode) + QStringLiteral(" pattern");
}

QString importedNotice(std::size_t noteCount)
{
    return QStringLiteral("Imported ") + QString::number(noteCount) + QStringLiteral(" notes");
}

void collectEvents(PatternMode mode, const DovrelUsr& record, SmfWriter& writer)
{
    // A mode outside the three adds no events, and the file then holds no notes.
    switch (mode) {
    case PatternMode::drum:
        return collectDrum(record, writer);
    case PatternMode::key:
        return collectKey(record, writer);
    case PatternMode::live:
        return collectLive(record, writer);
    }
}

Bytes exportPattern(PatternMode mode, const DovrelUsr& record)
{
    SmfWriter writer;
    collectEvents(mode, record, writer);
    return writer.write();
}

PatternImport::PatternImport(PatternMode mode, DovrelUsr& record, const std::vector<SmfNoteOn>& notes)
    : m_mode(mode), m_record(record), m_notes(notes)
{
    // The part is cleared here, before any step, so notes from the old pattern never mix with
    // imported ones.
    switch (mode) {
    case PatternMode::drum:
        clearDrum(record);
        break;
    case PatternMode::key:
        clearKey(record);
        break;
    case PatternMode::live:
        clearLive(record);
        break;
    }
}

void PatternImport::step(std::size_t notes)
{
    // The count is capped at the notes left: with 10 notes, m_next 8 and step(5), end is 10, so
    // m_next never passes the vector's size.
    const std::size_t end = m_next + std::min(notes, m_notes.size() - m_next);
    for (; m_next < end; ++m_next) {
        const SmfNoteOn& note = m_notes[m_next];
        switch (m_mode) {
        case PatternMode::drum:
            placeDrum(m_record, note);
            break;
        case PatternMode::key:
            placeKey(note);
            break;
        case PatternMode::live:
            placeLive(m_record, note);
            break;
        }
    }
}

void PatternImport::placeKey(const SmfNoteOn& note)
{
    // Negative ticks count as tick 0; dropped notes never start a chord.
    const std::int64_t t = std::max<std::int64_t>(note.tick, 0);
    if (note.note < lowestKeyNote || note.note > highestKeyNote || note.velocity < 1 || note.velocity > 127)
        return;
    // A new chord starts when none has yet, or when the note is more than 5 ticks past the chord's
    // first note.
    if (!m_chord.started || t > m_chord.tick + chordWindow) {
        // Leading silence is dropped: the first chord is step 0 whatever its tick.
        const std::int64_t step = m_chord.started
            ? m_chord.step + std::max<std::int64_t>(1, (t - m_chord.tick + keyStepTicks - 1) / keyStepTicks)
            : 0;
        // A chord past the last key step is dropped and m_chord stays put, so later notes are
        // measured from the last chord kept.
        if (step >= DovrelLayout::keyStepCount)
            return;
        m_chord = {true, step, t};
    }
    // From a chord at tick 0 on step 0, a note at tick 200 opens step 0 + ceil(200 / 96) = 3; note
    // 60 at velocity 100 is stored on row 48 as 0xE4.
    m_record.keySteps[static_cast<std::size_t>(m_chord.step)].rows[static_cast<std::size_t>(note.note - keyRowNote)].value =
        note.velocity | noteEnds;
}

void importPattern(PatternMode mode, DovrelUsr& record, const std::vector<SmfNoteOn>& notes)
{
    // The temporary import is run to completion, which keeps its references valid for the whole
    // call.
    PatternImport(mode, record, notes).step(notes.size());
}

void importDrum(DovrelUsr& record, const std::vector<SmfNoteOn>& notes)
{
    importPattern(PatternMode::drum, record, notes);
}

void importKey(DovrelUsr& record, const std::vector<SmfNoteOn>& notes)
{
    importPattern(PatternMode::key, record, notes);
}

void importLive(DovrelUsr& record, const std::vector<SmfNoteOn>& notes)
{
    importPattern(PatternMode::live, record, notes);
}

PatternBlock patternBlock(PatternMode mode, const DovrelUsr& record)
{
    switch (mode) {
    case PatternMode::drum:
        return drumBlock(record);
    case PatternMode::key:
        return keyBlock(record);
    case PatternMode::live:
        break;
    }
    // Live's block is returned after the switch, so a mode outside the three also gets the live
    // block.
    return liveBlock(record);
}

} // namespace quirrel::dovrel_pattern
