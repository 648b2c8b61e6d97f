// The Dovrel's data layer: MIDI files of 100 000 and 400 000 notes (about 1 and 4 MB), one
// record's decode, and the keyboard's own sequencer edits applied to the model.

#include "core/devices/dovrel/dovrel_data.h"
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "core/devices/dovrel/smf.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace quirrel;

namespace {

constexpr int noteCount = 100000;

SmfWriter manyNotes(int notes = noteCount)
{
    SmfWriter writer;
    for (int i = 0; i < notes; ++i) {
        writer.add(24LL * i, 0x90 | (i % 16), 36 + i % 60, 1 + i % 127);
        writer.add(24LL * i + 12 + i % 24, 0x80 | (i % 16), 36 + i % 60, 0);
    }
    return writer;
}

void smfWrite(benchmark::State& state)
{
    const SmfWriter filled = manyNotes(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the copy is the benchmark's, not the write's
        SmfWriter writer = filled;
        state.ResumeTiming();
        const Bytes file = writer.write();
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(size));
}
// The time per byte stays flat from 1 MB to 4 MB.
BENCHMARK(smfWrite)->Arg(noteCount)->Arg(4 * noteCount)->Unit(benchmark::kMillisecond);

void smfRead(benchmark::State& state)
{
    SmfWriter writer = manyNotes();
    const Bytes file = writer.write();
    for (auto _ : state) {
        const SmfReadResult result = SmfReader::read(file);
        if (!result.ok() || result.data.firstNoteTrack().size() != noteCount)
            state.SkipWithError("the file did not read back");
        benchmark::DoNotOptimize(result.data.tracks.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(file.size()));
}
BENCHMARK(smfRead)->Unit(benchmark::kMillisecond);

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
