#include "core/devices/dovrel/smf.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

namespace quirrel {

namespace {

constexpr char headerTag[] = "MThd";
constexpr char trackTag[] = "MTrk";
constexpr std::size_t headerChunkSize = 14; // tag, length, format, track count, division
constexpr std::uint64_t headerLength = 6;
constexpr std::uint64_t chunkHeadSize = 8;  // tag and length
constexpr int maxVarLenBytes = 4;
constexpr std::uint64_t minNoteOnBytes = 3; // a delta time and two data bytes under running status
constexpr int timeCodeBit = 0x8000;
// Tick sums stop growing here, far past any pattern, so scaling them to 96 per quarter note
// (a product with 96) cannot overflow.
constexpr std::int64_t maxTick = std::numeric_limits<std::int64_t>::max() / 128;

// Thrown when a byte would be read past the data's end; caught by SmfReading::step, which ends
// the read as Truncated.
struct Truncated {};

// A cursor over the whole file. Positions are 64-bit and may pass the end after a skip; only
// reads check them.
class ByteReader {
public:
    explicit ByteReader(const Bytes& bytes) : m_bytes(bytes) {}

    std::uint64_t pos = 0;

    std::uint64_t size() const { return m_bytes.size(); }
    bool atEnd() const { return pos >= size(); }
    std::uint64_t remaining() const { return atEnd() ? 0 : size() - pos; }

    std::uint8_t u8()
    {
        if (atEnd())
            throw Truncated{};
        return m_bytes[static_cast<std::size_t>(pos++)];
    }
    void skip(std::uint64_t n) { pos += n; }
    std::uint32_t u16()
    {
        const std::uint32_t high = u8();
        return (high << 8) | u8();
    }
    std::uint32_t u32()
    {
        const std::uint32_t high = u16();
        return (high << 16) | u16();
    }
    bool tag(const char* expected)
    {
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = (u8() == static_cast<std::uint8_t>(expected[i])) && same;
        return same;
    }
    // At most four bytes; when the data ends first, the value so far.
    std::uint64_t varLen()
    {
        std::uint64_t value = 0;
        for (int i = 0; i < maxVarLenBytes && !atEnd(); ++i) {
            const std::uint8_t b = m_bytes[static_cast<std::size_t>(pos++)];
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                break;
        }
        return value;
    }

private:
    const Bytes& m_bytes;
};

// Open notes per channel and note, oldest first, as indices into the track's notes: a list per
// key linked through one array beside the notes, so nothing is moved as the notes grow.
class OpenNotes {
public:
    void reserve(std::size_t notes) { m_next.reserve(notes); }

    // The note of the index, the next one of the track's notes, is open.
    void open(int channel, int note, std::size_t index)
    {
        m_next.resize(index + 1, none);
        const auto [found, added] = m_open.try_emplace(key(channel, note), Fifo{index, index});
        Fifo& fifo = found->second;
        if (added)
            return;
        if (fifo.head == none)
            fifo.head = index;
        else
            m_next[fifo.tail] = index;
        fifo.tail = index;
    }

    // The oldest open note of the key, or none.
    std::optional<std::size_t> close(int channel, int note)
    {
        const auto found = m_open.find(key(channel, note));
        if (found == m_open.end() || found->second.head == none)
            return std::nullopt;
        const std::size_t index = found->second.head;
        found->second.head = m_next[index];
        return index;
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    struct Fifo {
        std::size_t head = none; // none: no note of the key is open
        std::size_t tail = none;
    };

    // A note byte may be any byte in a malformed file; 256 keeps channels apart.
    static int key(int channel, int note) { return channel * 256 + note; }

    std::unordered_map<int, Fifo> m_open;
    std::vector<std::size_t> m_next; // per note: the key's next open note, or none
};

// Ticks at the file's division to the nearest tick at 96 per quarter note.
std::int64_t scaleTick(std::int64_t tick, std::int64_t division)
{
    return tick / division * smfTicksPerQuarter + ((tick % division) * smfTicksPerQuarter + division / 2) / division;
}

void scaleTrack(std::vector<SmfNoteOn>& notes, std::int64_t division)
{
    if (division == smfTicksPerQuarter)
        return;
    for (SmfNoteOn& note : notes) {
        const std::int64_t on = scaleTick(note.tick, division);
        note.duration = scaleTick(note.tick + note.duration, division) - on;
        note.tick = on;
    }
}

// One track chunk being read: its running status, tick, notes and the notes still open.
struct Track {
    std::uint64_t end = 0;
    int status = 0;
    std::int64_t tick = 0;
    std::vector<SmfNoteOn> notes;
    OpenNotes open;
};

} // namespace

struct SmfReading::State {
    explicit State(const Bytes& bytes) : in(bytes) {}

    ByteReader in;
    SmfReadResult result;
    int tracksLeft = 0;
    std::int64_t division = smfTicksPerQuarter;
    std::optional<Track> track;
    bool done = false;

    void finish(SmfReadError error)
    {
        result.error = error;
        if (error != SmfReadError::None)
            result.data = {};
        track.reset();
        done = true;
    }

    bool startTrack()
    {
        if (tracksLeft <= 0 || in.remaining() < chunkHeadSize || !in.tag(trackTag))
            return false;
        --tracksLeft;
        const std::uint64_t length = in.u32();
        track.emplace();
        track->end = in.pos + length;
        // Room for as many note-ons as the bytes present can hold (three bytes each at least),
        // so the lists are never moved as they grow; pages not written to are never touched.
        const auto room = static_cast<std::size_t>((std::min(track->end, in.size()) - in.pos) / minNoteOnBytes);
        track->notes.reserve(room);
        track->open.reserve(room);
        return true;
    }

    void endTrack()
    {
        scaleTrack(track->notes, division);
        result.data.tracks.push_back(std::move(track->notes));
        in.pos = track->end;
        track.reset();
    }

    // True when the track has ended; events counts down what this step may still read.
    bool readEvents(std::size_t& events)
    {
        Track& t = *track;
        const auto close = [&](int note) {
            if (const auto index = t.open.close(t.status & 0x0F, note))
                t.notes[*index].duration = t.tick - t.notes[*index].tick;
        };
        for (; events > 0; --events) {
            if (in.pos >= t.end || in.atEnd())
                return true;
            t.tick = static_cast<std::int64_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(t.tick) + in.varLen(), maxTick));
            const std::uint8_t b = in.u8();
            if (b >= 0x80)
                t.status = b;
            else
                --in.pos; // running status: the byte is the event's first data byte
            switch (t.status >> 4) {
            case 0x8: {
                const int note = in.u8();
                in.u8();
                close(note);
                break;
            }
            case 0x9: {
                const int note = in.u8();
                const int velocity = in.u8();
                if (velocity == 0) {
                    close(note);
                } else {
                    t.open.open(t.status & 0x0F, note, t.notes.size());
                    t.notes.push_back({t.tick, 0, t.status & 0x0F, note, velocity});
                }
                break;
            }
            case 0xA:
            case 0xB:
            case 0xE:
                in.u8();
                in.u8();
                break;
            case 0xC:
            case 0xD:
                in.u8();
                break;
            case 0xF:
                if (t.status == 0xF0 || t.status == 0xF7) {
                    in.skip(in.varLen());
                } else if (t.status == 0xFF) {
                    in.u8(); // meta type
                    in.skip(in.varLen());
                }
                break;
            default: // no status yet: the next byte is read as a delta time
                break;
            }
        }
        return in.pos >= t.end || in.atEnd();
    }
};

SmfReading::SmfReading(const Bytes& bytes) : m_state(std::make_unique<State>(bytes))
{
    State& s = *m_state;
    if (bytes.size() < headerChunkSize || !s.in.tag(headerTag)) {
        s.done = true;
        return;
    }
    const std::uint64_t length = s.in.u32();
    s.in.u16(); // format: any is read as tracks in file order
    s.tracksLeft = static_cast<int>(s.in.u16());
    s.division = static_cast<int>(s.in.u16());
    if (s.division & timeCodeBit)
        s.finish(SmfReadError::TimeCodeDivision);
    else if (s.division == 0)
        s.finish(SmfReadError::ZeroDivision);
    if (length > headerLength)
        s.in.skip(length - headerLength);
}

SmfReading::~SmfReading() = default;

bool SmfReading::done() const
{
    return m_state->done;
}

void SmfReading::step(std::size_t events)
{
    State& s = *m_state;
    try {
        while (!s.done && events > 0) {
            if (!s.track && !s.startTrack())
                s.finish(SmfReadError::None);
            else if (s.readEvents(events))
                s.endTrack();
        }
    } catch (const Truncated&) {
        s.finish(SmfReadError::Truncated);
    }
}

SmfReadResult SmfReading::take()
{
    return std::move(m_state->result);
}

const std::vector<SmfNoteOn>& SmfData::firstNoteTrack() const
{
    static const std::vector<SmfNoteOn> none;
    const auto found = std::find_if(tracks.begin(), tracks.end(), [](const auto& track) { return !track.empty(); });
    return found == tracks.end() ? none : *found;
}

const char* smfReadErrorText(SmfReadError error)
{
    switch (error) {
    case SmfReadError::None:
        return "";
    case SmfReadError::Truncated:
        return "The MIDI file ends inside an event";
    case SmfReadError::TimeCodeDivision:
        return "MIDI files timed in SMPTE frames are not supported";
    case SmfReadError::ZeroDivision:
        return "The MIDI file gives no ticks per quarter note";
    }
    return "";
}

SmfReadResult SmfReader::read(const Bytes& bytes)
{
    SmfReading reading(bytes);
    while (!reading.done())
        reading.step(std::numeric_limits<std::size_t>::max());
    return reading.take();
}

namespace {

void putU16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void putU32(Bytes& out, std::uint64_t value)
{
    putU16(out, static_cast<std::uint32_t>((value >> 16) & 0xFFFF));
    putU16(out, static_cast<std::uint32_t>(value & 0xFFFF));
}

void putTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// 7-bit groups, most significant first, bit 7 set on all but the last: at most ten bytes.
std::uint8_t* putVarLen(std::uint8_t* out, std::uint64_t value)
{
    int shift = 0;
    while (shift < 63 && (value >> (shift + 7)) != 0)
        shift += 7;
    for (; shift > 0; shift -= 7)
        *out++ = static_cast<std::uint8_t>((value >> shift) | 0x80);
    *out++ = static_cast<std::uint8_t>(value & 0x7F);
    return out;
}

// Tick 0: 500000 microseconds per quarter note (120 bpm), whatever the pattern's tempo.
constexpr std::uint8_t tempoEvent[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
constexpr std::uint8_t endOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};

// Note-offs (0x8n) before note-ons (0x9n) of the same tick: the order of the status's high nibble.
int kindOf(const SmfWriter::Ev& ev)
{
    return ev.status & 0xF0;
}

bool before(const SmfWriter::Ev& a, const SmfWriter::Ev& b)
{
    return a.tick != b.tick ? a.tick < b.tick : kindOf(a) < kindOf(b);
}

// The farthest the insertion sort moves one event.
constexpr std::size_t maxPlaces = 8;

// Each event moved back past the later ones before it, equal events keeping their order, for as
// long as that stays cheaper than the library's sort: it stops before an event that would move
// more than maxPlaces places, and once the moves pass a small multiple of the events placed so
// far, so an order that is not nearly sorted costs only a look at its start. Gives how many of
// the first events are in order.
std::size_t insertionSortWhileCheap(std::vector<SmfWriter::Ev>& events)
{
    constexpr std::size_t movesPerEvent = 2;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        const SmfWriter::Ev ev = events[i];
        if (i > maxPlaces && before(ev, events[i - maxPlaces - 1]))
            return i;
        std::size_t at = i;
        for (; at > 0 && before(ev, events[at - 1]); --at)
            events[at] = events[at - 1];
        events[at] = ev;
        moves += i - at;
        if (moves > movesPerEvent * i)
            return i + 1;
    }
    return events.size();
}

// Three times as many of a spread sample of events in backward order as in forward order, each
// against the one further back than the insertion sort moves an event: an order that is backwards
// beyond the disorder the sort puts right. A sample, so a shuffled order pays next to nothing for
// the question, and a margin, so it is not turned around by chance.
bool mostlyBackwards(const std::vector<SmfWriter::Ev>& events)
{
    constexpr std::size_t samples = 256;
    constexpr std::size_t distance = maxPlaces + 1;
    const std::size_t step = std::max<std::size_t>(1, events.size() / samples);
    std::size_t backwards = 0;
    std::size_t forwards = 0;
    for (std::size_t i = distance; i < events.size(); i += step) {
        backwards += before(events[i], events[i - distance]) ? 1 : 0;
        forwards += before(events[i - distance], events[i]) ? 1 : 0;
    }
    return backwards > 3 * forwards;
}

// Each run of equal events in the sorted list turned around.
void reverseEqualRuns(std::vector<SmfWriter::Ev>& events)
{
    auto run = events.begin();
    while (run != events.end()) {
        const auto end = std::find_if(run, events.end(), [&](const SmfWriter::Ev& ev) { return before(*run, ev); });
        std::reverse(run, end);
        run = end;
    }
}

// Sorted by tick, then kind, keeping the order of equal events. Events each a few places out of
// order, as the notes of a pattern are, are put right in place in time that grows with their
// number; so are events that come in the reverse of such an order, turned around first (equal
// events then stand in reverse, and are turned back at the end). Where the insertion sort stops,
// the rest goes to the library's stable sort: after a long enough sorted start it is sorted alone
// and merged with it, which costs less than sorting them all; after a shorter one all are sorted.
void sortEvents(std::vector<SmfWriter::Ev>& events)
{
    constexpr std::size_t mergedFrom = 8; // a start of at least 1/8 of the events
    const bool backwards = mostlyBackwards(events);
    if (backwards)
        std::reverse(events.begin(), events.end());
    const std::size_t placed = insertionSortWhileCheap(events);
    const auto middle = events.begin() + static_cast<std::ptrdiff_t>(placed);
    if (placed >= events.size() / mergedFrom) { // nothing to sort or merge once all are placed
        std::stable_sort(middle, events.end(), before);
        std::inplace_merge(events.begin(), middle, events.end(), before);
    } else {
        std::stable_sort(events.begin(), events.end(), before);
    }
    if (backwards)
        reverseEqualRuns(events);
}

// The events' bytes, appended: each its delta time and three bytes, without running status.
// They are put together in a small buffer of their own and appended a buffer at a time: a byte
// stored through the file's own pointer may be any byte of the vector, so each would make the
// compiler load the vector's pointers again.
void putEvents(Bytes& file, const std::vector<SmfWriter::Ev>& events)
{
    constexpr std::size_t eventsPerBuffer = 256;
    constexpr std::size_t largestEvent = 10 + 3;
    std::uint8_t buffer[eventsPerBuffer * largestEvent];
    // In order, only the first delta could be below 0; it is written as 0.
    std::int64_t previous = events.empty() ? 0 : std::min<std::int64_t>(events.front().tick, 0);
    for (std::size_t first = 0; first < events.size(); first += eventsPerBuffer) {
        const SmfWriter::Ev* ev = events.data() + first;
        const SmfWriter::Ev* const last = events.data() + std::min(events.size(), first + eventsPerBuffer);
        std::uint8_t* out = buffer;
        for (; ev != last; ++ev) {
            // Unsigned, so the step between ticks at the two ends of the 64-bit range is exact.
            out = putVarLen(out, static_cast<std::uint64_t>(ev->tick) - static_cast<std::uint64_t>(previous));
            out[0] = static_cast<std::uint8_t>(ev->status);
            out[1] = static_cast<std::uint8_t>(ev->data1);
            out[2] = static_cast<std::uint8_t>(ev->data2);
            out += 3;
            previous = ev->tick;
        }
        file.insert(file.end(), buffer, out);
    }
}

} // namespace

Bytes SmfWriter::write()
{
    sortEvents(events);
    constexpr std::size_t largestEvent = 4 + 3; // a delta time of four bytes and three event bytes
    // The track goes straight into the file, its length filled in at the end: a second buffer as
    // large as the file would cost as much again in fresh memory.
    Bytes file;
    file.reserve(headerChunkSize + chunkHeadSize + sizeof tempoEvent + events.size() * largestEvent
                 + sizeof endOfTrack);
    putTag(file, headerTag);
    putU32(file, headerLength);
    putU16(file, 0);                  // format 0
    putU16(file, 1);                  // one track
    putU16(file, smfTicksPerQuarter); // division
    putTag(file, trackTag);
    const std::size_t lengthAt = file.size();
    putU32(file, 0);
    file.insert(file.end(), std::begin(tempoEvent), std::end(tempoEvent));
    putEvents(file, events);
    file.insert(file.end(), std::begin(endOfTrack), std::end(endOfTrack));
    Bytes length;
    putU32(length, file.size() - lengthAt - 4);
    std::copy(length.begin(), length.end(), file.begin() + static_cast<std::ptrdiff_t>(lengthAt));
    return file;
}

} // namespace quirrel
