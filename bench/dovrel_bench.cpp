// The Dovrel's data layer: MIDI files of 100 000 and 400 000 notes (about 1 and 4 MB) written
// from events in several orders, each beside the library's stable sort and a plain write loop,
// and read; one record's decode; and the keyboard's own sequencer edits applied to the model.
// Every write and read starts from a fresh copy of its input in fresh pages, as an export or
// import does the first time.

#include "bench_pages.h"
#include "core/devices/dovrel/dovrel_data.h"
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "core/devices/dovrel/smf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <random>

using namespace quirrel;

namespace {

constexpr int noteCount = 100000;

// Each note's on and off in turn: the offs land a few events later in time, as a pattern's do.
std::vector<SmfWriter::Ev> manyNotes(int notes)
{
    SmfWriter writer;
    for (int i = 0; i < notes; ++i) {
        writer.add(24LL * i, 0x90 | (i % 16), 36 + i % 60, 1 + i % 127);
        writer.add(24LL * i + 12 + i % 24, 0x80 | (i % 16), 36 + i % 60, 0);
    }
    return writer.events;
}

// The file's order: by tick, note-offs before note-ons of the same tick.
bool byTickAndKind(const SmfWriter::Ev& a, const SmfWriter::Ev& b)
{
    return a.tick != b.tick ? a.tick < b.tick : (a.status & 0xF0) < (b.status & 0xF0);
}

enum Order {
    FewOutOfOrder,
    Sorted,
    Backwards,
    BackwardsFewOutOfOrder,
    Shuffled,
    LastEighthFirst,
    BlocksOfNineReversed, // each event within 8 places of its own
    OneTickAlternating,   // every event at one tick, note-ons and note-offs in turn
};
const char* const orderNames[] = {
    "few out of order", "sorted", "backwards", "backwards, few out of order",
    "shuffled", "last eighth first", "blocks of 9 reversed", "one tick alternating",
};

std::vector<SmfWriter::Ev> eventsInOrder(int notes, Order order)
{
    std::vector<SmfWriter::Ev> events = manyNotes(notes);
    if (order == Sorted || order == Backwards || order == BlocksOfNineReversed)
        std::stable_sort(events.begin(), events.end(), byTickAndKind);
    if (order == BlocksOfNineReversed) {
        for (auto block = events.begin(); events.end() - block >= 9; block += 9)
            std::reverse(block, block + 9);
    }
    if (order == OneTickAlternating) {
        for (SmfWriter::Ev& ev : events)
            ev.tick = 0; // manyNotes gives each note-on its note-off next
    }
    if (order == Backwards || order == BackwardsFewOutOfOrder)
        std::reverse(events.begin(), events.end());
    if (order == Shuffled)
        std::shuffle(events.begin(), events.end(), std::mt19937_64(7));
    if (order == LastEighthFirst)
        std::rotate(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() * 7 / 8), events.end());
    return events;
}

// The thread's CPU time, the page faults' included: on a shared machine the wall clock mostly
// counts the other processes.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The reference: the library's stable sort, then a plain loop that writes the same file a byte
// at a time around the frame of a file of no events.
Bytes plainSortAndWrite(std::vector<SmfWriter::Ev>& events)
{
    std::stable_sort(events.begin(), events.end(), byTickAndKind);
    Bytes file = SmfWriter().write();
    const Bytes endOfTrack(file.end() - 4, file.end());
    file.resize(file.size() - endOfTrack.size());
    file.reserve(file.size() + events.size() * 7 + endOfTrack.size());
    std::int64_t previous = 0;
    for (const SmfWriter::Ev& ev : events) {
        auto delta = static_cast<std::uint64_t>(std::max<std::int64_t>(ev.tick - previous, 0));
        std::uint8_t groups[10];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(delta & 0x7F);
            delta >>= 7;
        } while (delta != 0);
        while (count > 1)
            file.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
        file.push_back(groups[0]);
        file.push_back(static_cast<std::uint8_t>(ev.status));
        file.push_back(static_cast<std::uint8_t>(ev.data1));
        file.push_back(static_cast<std::uint8_t>(ev.data2));
        previous = ev.tick;
    }
    file.insert(file.end(), endOfTrack.begin(), endOfTrack.end());
    constexpr std::size_t trackLengthAt = 18;
    const std::size_t length = file.size() - trackLengthAt - 4;
    for (std::size_t i = 0; i < 4; ++i)
        file[trackLengthAt + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return file;
}

// CPU milliseconds of one write from a fresh copy of the events, by the writer or by the reference.
double timedWrite(const std::vector<SmfWriter::Ev>& events, bool reference, Bytes& file)
{
    file = Bytes();
    bench::releaseFreedMemory();
    SmfWriter writer;
    writer.events = events;
    const double start = threadCpuMs();
    Bytes written = reference ? plainSortAndWrite(writer.events) : writer.write();
    const double end = threadCpuMs();
    file = std::move(written);
    return end - start;
}

// The writer's CPU time (as the benchmark's time) and, from the same iterations in alternating
// turns, that of the reference, which writes the same bytes: "ratio" is the first over the second.
void smfWrite(benchmark::State& state)
{
    const auto order = static_cast<Order>(state.range(1));
    const std::vector<SmfWriter::Ev> events = eventsInOrder(static_cast<int>(state.range(0)), order);
    state.SetLabel(orderNames[order]);
    Bytes file;
    Bytes referenceFile;
    timedWrite(events, false, file);
    timedWrite(events, true, referenceFile);
    if (file != referenceFile) {
        state.SkipWithError("the writer and the reference wrote different files");
        return;
    }
    double writerMs = 0;
    double referenceMs = 0;
    bool writerFirst = true;
    for (auto _ : state) {
        double writer = 0;
        double reference = 0;
        if (writerFirst) {
            writer = timedWrite(events, false, file);
            reference = timedWrite(events, true, file);
        } else {
            reference = timedWrite(events, true, file);
            writer = timedWrite(events, false, file);
        }
        writerFirst = !writerFirst;
        state.SetIterationTime(writer / 1000);
        writerMs += writer;
        referenceMs += reference;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(file.size()));
    state.counters["reference_ms"] = referenceMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = writerMs / referenceMs;
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(smfWrite)
    ->ArgsProduct({{noteCount, 4 * noteCount},
                   {FewOutOfOrder, Sorted, Backwards, BackwardsFewOutOfOrder, Shuffled, LastEighthFirst,
                    BlocksOfNineReversed, OneTickAlternating}})
    ->ArgNames({"notes", "order"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The read of a fresh copy of a written file.
void smfRead(benchmark::State& state)
{
    const auto notes = static_cast<std::size_t>(state.range(0));
    SmfWriter writer;
    writer.events = manyNotes(static_cast<int>(notes));
    const Bytes written = writer.write();
    Bytes file;
    std::optional<SmfReadResult> result;
    for (auto _ : state) {
        state.PauseTiming();
        result.reset();
        file = Bytes();
        bench::releaseFreedMemory();
        file = written;
        state.ResumeTiming();
        result = SmfReader::read(file);
        state.PauseTiming();
        if (!result->ok() || result->data.firstNoteTrack().size() != notes)
            state.SkipWithError("the file did not read back");
        benchmark::DoNotOptimize(result->data.tracks.data());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(written.size()));
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(smfRead)->Arg(noteCount)->Arg(4 * noteCount)->Unit(benchmark::kMillisecond);

void recordDecode(benchmark::State& state)
{
    auto usr = std::make_unique<DovrelUsrData>();
    const Bytes record(DovrelLayout::presetSize, 0x11);
    for (auto _ : state)
        benchmark::DoNotOptimize(usr->setData(5, record));
}
BENCHMARK(recordDecode)->Unit(benchmark::kMicrosecond);

// 1000 drum and key edits, each in its own packet, onto the loaded pattern record.
void sequencerEdits(benchmark::State& state)
{
    DovrelGlobData glob;
    auto usr = std::make_unique<DovrelUsrData>();
    usr->setData(0, Bytes(DovrelLayout::presetSize, 0));
    std::vector<Bytes> packets;
    for (int i = 0; i < 500; ++i) {
        packets.push_back(dovrel_seq::drumUpdate(i % 16, i % 64, dovrel_seq::setOne));
        packets.push_back(dovrel_seq::keyUpdate(i % 60, i % 60 + 3, i % 109, dovrel_seq::setOne));
    }
    for (auto _ : state) {
        for (const Bytes& packet : packets)
            benchmark::DoNotOptimize(dovrel_seq::handleSeqMidi(glob, *usr, packet));
    }
}
BENCHMARK(sequencerEdits)->Unit(benchmark::kMicrosecond);

} // namespace
