// The Dovrel's data layer: MIDI files of 100 000 and 400 000 notes (about 1 and 4 MB) written
// from events in several orders, each beside a plain stable sort, and read; one record's decode;
// and the keyboard's own sequencer edits applied to the model. Every write and read starts from
// a fresh copy of its input in fresh pages, as an export or import does the first time.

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

enum Order { FewOutOfOrder, Sorted, Backwards, BackwardsFewOutOfOrder, Shuffled, LastEighthFirst };

std::vector<SmfWriter::Ev> eventsInOrder(int notes, Order order)
{
    std::vector<SmfWriter::Ev> events = manyNotes(notes);
    if (order == Sorted || order == Backwards)
        std::stable_sort(events.begin(), events.end(), byTickAndKind);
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

// CPU milliseconds of one write from a fresh copy of the events; with the plain sort first, the
// writer then finds them in order (its one check of that is part of the reference).
double timedWrite(const std::vector<SmfWriter::Ev>& events, bool plainSortFirst, std::size_t& size)
{
    bench::releaseFreedMemory();
    SmfWriter writer;
    writer.events = events;
    const double start = threadCpuMs();
    if (plainSortFirst)
        std::stable_sort(writer.events.begin(), writer.events.end(), byTickAndKind);
    const Bytes file = writer.write();
    const double end = threadCpuMs();
    benchmark::DoNotOptimize(file.data());
    size = file.size();
    return end - start;
}

// The writer's CPU time (as the benchmark's time) and, from the same iterations in alternating turns,
// that of std::stable_sort and then the writer: "ratio" is the first over the second.
void smfWrite(benchmark::State& state)
{
    const auto order = static_cast<Order>(state.range(1));
    const std::vector<SmfWriter::Ev> events = eventsInOrder(static_cast<int>(state.range(0)), order);
    double writerMs = 0;
    double referenceMs = 0;
    std::size_t size = 0;
    bool writerFirst = true;
    for (auto _ : state) {
        double writer = 0;
        double reference = 0;
        if (writerFirst) {
            writer = timedWrite(events, false, size);
            reference = timedWrite(events, true, size);
        } else {
            reference = timedWrite(events, true, size);
            writer = timedWrite(events, false, size);
        }
        writerFirst = !writerFirst;
        state.SetIterationTime(writer / 1000);
        writerMs += writer;
        referenceMs += reference;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(size));
    state.counters["reference_ms"] = referenceMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = writerMs / referenceMs;
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(smfWrite)
    ->ArgsProduct({{noteCount, 4 * noteCount}, {FewOutOfOrder, Sorted, Backwards, BackwardsFewOutOfOrder, Shuffled, LastEighthFirst}})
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
