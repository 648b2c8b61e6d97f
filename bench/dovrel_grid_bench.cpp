// The Dovrel's sequencer grids repainted whole, as a tap or a device edit causes it, and a batch
// edit over all 16 pads of a bank.

#include "core/devices/dovrel/dovrel_selection.h"
#include "desktop/pages/dovrel/dovrel_seq_grids.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

using namespace quirrel;

namespace {

// Every other step of every track and row lit, so each kind of cell is painted.
std::unique_ptr<DovrelUsrData> busyPattern()
{
    auto usr = std::make_unique<DovrelUsrData>();
    DovrelUsr& record = usr->presets[0];
    for (auto& track : record.drums)
        for (std::size_t s = 0; s < track.steps.size(); s += 2)
            track.steps[s].value = 100;
    for (std::size_t s = 0; s < record.keySteps.size(); ++s)
        for (std::size_t r = s % 3; r < record.keySteps[s].rows.size(); r += 3)
            record.keySteps[s].rows[r].value = r % 2 ? 255 : 100;
    return usr;
}

void renderEachRun(benchmark::State& state, QWidget& grid, QImage& target)
{
    for (auto _ : state) {
        grid.render(&target);
        benchmark::ClobberMemory();
    }
}

void repaint(benchmark::State& state, QWidget& grid)
{
    grid.resize(1000, grid.sizeHint().height());
    QImage target(grid.size(), QImage::Format_ARGB32_Premultiplied);
    grid.render(&target); // the first paint draws the cell images once
    renderEachRun(state, grid, target);
}

void repaintOfTheDrumGrid(benchmark::State& state)
{
    auto usr = busyPattern();
    DovrelDrumGrid grid;
    grid.setPattern(usr->presets[0], 3, 0);
    repaint(state, grid);
}
BENCHMARK(repaintOfTheDrumGrid)->Unit(benchmark::kMicrosecond);

void repaintOfTheKeyGrid(benchmark::State& state)
{
    auto usr = busyPattern();
    DovrelKeyGrid grid;
    grid.setPattern(usr->presets[0], 1, 0);
    repaint(state, grid);
}
BENCHMARK(repaintOfTheKeyGrid)->Unit(benchmark::kMicrosecond);

void repaintOfTheLiveGrid(benchmark::State& state)
{
    auto usr = busyPattern();
    DovrelLiveGrid grid;
    grid.setPattern(usr->presets[0]);
    QImage target(grid.size(), QImage::Format_ARGB32_Premultiplied);
    renderEachRun(state, grid, target);
}
BENCHMARK(repaintOfTheLiveGrid)->Unit(benchmark::kMicrosecond);

// A new pattern shown: the rows taken from the record and compared with those shown.
void drumGridFromRecord(benchmark::State& state)
{
    auto usr = busyPattern();
    DovrelDrumGrid grid;
    int page = 0;
    for (auto _ : state) {
        grid.setPattern(usr->presets[0], 3, page);
        page = (page + 1) % 4;
    }
}
BENCHMARK(drumGridFromRecord)->Unit(benchmark::kMicrosecond);

void colourOfSixteenPads(benchmark::State& state)
{
    auto usr = std::make_unique<DovrelUsrData>();
    DovrelSelection selection{{}, 0};
    for (int pad = 0; pad < 16; ++pad)
        selection.members.push_back(pad);
    for (auto _ : state)
        benchmark::DoNotOptimize(colourWrites(selection, usr->presets[0].pads, 0xFF336699u));
}
BENCHMARK(colourOfSixteenPads)->Unit(benchmark::kMicrosecond);

} // namespace
