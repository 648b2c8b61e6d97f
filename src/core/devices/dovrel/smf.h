#pragma once

// Standard MIDI Files for the sequencer pattern exchange: a reader that pairs each track's note-ons
// with their note-offs, and a writer of a single-track format-0 file. Both work on whole byte
// lists in memory; neither touches files or devices.

#include "core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quirrel {

// Ticks per quarter note of the pattern grid, of every file written and of the ticks read.
inline constexpr int smfTicksPerQuarter = 96;

// One note of a file that was read. Ticks count from the start of its track, at 96 per quarter
// note whatever the file's own division.
struct SmfNoteOn {
    std::int64_t tick = 0;
    std::int64_t duration = 0; // to the note-off that closed it; 0 when none did
    int channel = 0;           // 0..15
    int note = 0;              // as read
    int velocity = 0;          // as read, never 0

    bool operator==(const SmfNoteOn&) const = default;
};

struct SmfData {
    // One list per track chunk read, in file order; each in the order of its note-ons.
    std::vector<std::vector<SmfNoteOn>> tracks;

    // The first track that holds a note; an empty list when none does. Valid while the data is.
    const std::vector<SmfNoteOn>& firstNoteTrack() const;
};

enum class SmfReadError {
    None,
    Truncated,        // the data ends inside an event
    TimeCodeDivision, // ticks counted in time-code frames, not per quarter note
    ZeroDivision,     // no ticks per quarter note at all
};

struct SmfReadResult {
    SmfData data; // empty unless ok()
    SmfReadError error = SmfReadError::None;

    bool ok() const { return error == SmfReadError::None; }
};

// A sentence for the user about a refused file; empty for None.
const char* smfReadErrorText(SmfReadError error);

class SmfReader {
public:
    // Reads any bytes safely. Data too short for a header, or not starting "MThd", gives no tracks
    // (and no error); so do a track count of 0 and a first chunk other than "MTrk". Chunks after the
    // first that is not "MTrk" are ignored. A chunk longer than the data ends at the data's end.
    static SmfReadResult read(const Bytes& bytes);
};

// The same read in steps, so that a long file can be read a part at a time between other work.
// It keeps a reference to the bytes, which must outlive it.
class SmfReading {
public:
    explicit SmfReading(const Bytes& bytes);
    ~SmfReading();
    SmfReading(const SmfReading&) = delete;
    SmfReading& operator=(const SmfReading&) = delete;

    bool done() const;
    // Reads at most this many more events (until done).
    void step(std::size_t events);
    // What SmfReader::read gives, once done.
    SmfReadResult take();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class SmfWriter {
public:
    // One event to write; each of status, data1 and data2 is written as one byte, unchecked.
    struct Ev {
        std::int64_t tick = 0; // absolute
        int status = 0;
        int data1 = 0;
        int data2 = 0;
    };

    std::vector<Ev> events;

    void add(std::int64_t tick, int status, int data1, int data2) { events.push_back({tick, status, data1, data2}); }

    // The whole file for the events so far (sorted in place by tick, note-offs before note-ons of
    // the same tick): a 120 bpm tempo event, the events without running status, the track's end.
    Bytes write();
};

} // namespace quirrel
