#pragma once

// A pattern's drum tracks, key steps or live steps exchanged with a Standard MIDI File, at 96
// ticks per quarter note: a drum or live step is 24 ticks, a key step 96. Export gives the file's
// bytes; import rebuilds the whole part of the record in the model from a track's notes (the
// caller then writes that part's block and commits). Nothing here touches files or the device.

#include "core/devices/dovrel/dovrel_data.h"
#include "core/devices/dovrel/dovrel_pattern.h"
#include "core/devices/dovrel/smf.h"

#include <QString>
#include <vector>

namespace quirrel::dovrel_pattern {

enum class PatternMode { drum = 0, key = 1, live = 2 };

// The mode of a stored mode byte, clamped to the three.
PatternMode patternModeFrom(std::int64_t stored);

// "Drum", "Key", "Live".
QString modeName(PatternMode mode);

// The texts around the exchange.
QString exportDialogTitle(PatternMode mode); // "Export Drum pattern"
QString exportFileName(PatternMode mode);    // "dovrel-drum.mid"
QString importDialogTitle(PatternMode mode); // "Import .mid into Drum pattern"
QString exportedNotice(PatternMode mode);    // "Exported Drum pattern"
// Counts every note of the track, also those the import dropped.
QString importedNotice(std::size_t noteCount);
inline const QString midExtension = QStringLiteral("mid");

// The part of the shown mode as note events, each note-on followed (at its end) by a note-off.
void collectEvents(PatternMode mode, const DovrelUsr& record, SmfWriter& writer);
// The whole file of the part.
Bytes exportPattern(PatternMode mode, const DovrelUsr& record);

// Rebuild the part from the notes. Notes that do not fit are dropped silently.
// Drum: every track's steps are cleared; a note lands on each track with its number, at
// tick / 24 rounded (a remainder of 12 goes down) when that is below 64, with its velocity, and
// sets the track's channel. A track on which no note lands keeps its channel.
void importDrum(DovrelUsr& record, const std::vector<SmfNoteOn>& notes);
// Key: notes within 5 ticks of a chord's first note form one step; the first chord goes to step
// 0 and each next one ceil(distance / 96) steps on. Each note is stored bright (velocity | 0x80)
// on row note - 12; notes outside 12..120 or with a velocity outside 1..127 are dropped.
void importKey(DovrelUsr& record, const std::vector<SmfNoteOn>& notes);
// Live: a note starts at its tick's step and ends after its length in steps; it takes the first
// free on slot of its start step and the first free off slot of its end step.
void importLive(DovrelUsr& record, const std::vector<SmfNoteOn>& notes);
void importPattern(PatternMode mode, DovrelUsr& record, const std::vector<SmfNoteOn>& notes);

// The same import in steps, so that a long track can be imported a part at a time between other
// work: the part is cleared at once, each step places the next notes in order. It keeps references
// to the record and the notes, which must outlive it.
class PatternImport {
public:
    PatternImport(PatternMode mode, DovrelUsr& record, const std::vector<SmfNoteOn>& notes);

    bool done() const { return m_next == m_notes.size(); }
    // Places at most this many more notes (until done).
    void step(std::size_t notes);

private:
    // Where a key import stands: the step of the last chord kept and its first note's tick.
    struct KeyChord {
        bool started = false;
        std::int64_t step = 0;
        std::int64_t tick = 0;
    };

    void placeKey(const SmfNoteOn& note);

    PatternMode m_mode;
    DovrelUsr& m_record;
    const std::vector<SmfNoteOn>& m_notes;
    std::size_t m_next = 0;
    KeyChord m_chord;
};

// The block of the mode's part: the one write an import sends.
PatternBlock patternBlock(PatternMode mode, const DovrelUsr& record);

} // namespace quirrel::dovrel_pattern
