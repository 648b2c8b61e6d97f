// The cabinet box's computations: converting WAV files into impulse responses, the equaliser
// graph's summed response across a canvas, a repaint of that graph off screen, and the page's
// read of the edit buffer.

#include "bench_pages.h"
#include "core/devices/orlun/eq_response.h"
#include "core/devices/orlun/wav_resampler.h"
#include "desktop/pages/orlun/orlun_eq_editor.h"
#include "desktop/pages/orlun/orlun_eq_painter.h"
#include "desktop/pages/orlun/orlun_page_controller.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"
#include "support/orlun_memory.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>

using namespace quirrel;

namespace {

void putLe(Bytes& out, std::uint32_t v, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A PCM file of a decaying noise-like signal.
Bytes pcmFile(int channels, int bits, std::uint32_t frames)
{
    const std::uint32_t dataSize = frames * static_cast<std::uint32_t>(channels * bits / 8);
    Bytes file{'R', 'I', 'F', 'F'};
    putLe(file, 36 + dataSize, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(file, 16, 4);
    putLe(file, 1, 2);
    putLe(file, static_cast<std::uint32_t>(channels), 2);
    putLe(file, 48000, 4);
    putLe(file, 48000 * static_cast<std::uint32_t>(channels * bits / 8), 4);
    putLe(file, static_cast<std::uint32_t>(channels * bits / 8), 2);
    putLe(file, static_cast<std::uint32_t>(bits), 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    putLe(file, dataSize, 4);
    file.reserve(file.size() + dataSize);
    std::uint32_t state = 12345;
    const double full = std::ldexp(1.0, bits - 1) - 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * std::exp(-1e-5 * i);
            putLe(file, static_cast<std::uint32_t>(static_cast<std::int32_t>(noise * full)), bits / 8);
        }
    }
    return file;
}

void resampleMinuteStereo24(benchmark::State& state)
{
    const Bytes file = pcmFile(2, 24, 60 * 48000);
    for (auto _ : state)
        benchmark::DoNotOptimize(resampleWavToIr(file));
}
BENCHMARK(resampleMinuteStereo24)->Unit(benchmark::kMillisecond);

void resampleExactMono16(benchmark::State& state)
{
    const Bytes file = pcmFile(1, 16, 3072);
    for (auto _ : state)
        benchmark::DoNotOptimize(resampleWavToIr(file));
}
BENCHMARK(resampleExactMono16)->Unit(benchmark::kMicrosecond);

OrlunEqSet nineBandsOn()
{
    OrlunEqSet eq;
    for (auto& enable : eq.bandEnables)
        enable.value = 1;
    eq.lcFreq.value = 60;
    eq.lsFreq.value = 120;
    eq.lsGain.value = 30;
    eq.hsFreq.value = 9000;
    eq.hsGain.value = -40;
    eq.lpFreq.value = 15000;
    for (std::size_t k = 0; k < eq.peakFreqs.size(); ++k) {
        eq.peakFreqs[k].value = 200 * static_cast<int>(k + 1) * static_cast<int>(k + 1);
        eq.peakGains[k].value = k % 2 ? 60 : -60;
        eq.peakQs[k].value = 10 + 20 * static_cast<int>(k);
    }
    return eq;
}

void responseOfNineBands(benchmark::State& state)
{
    const OrlunEqSet eq = nineBandsOn();
    for (auto _ : state)
        benchmark::DoNotOptimize(eqCurvePoints(eq, 1200, 400));
}
BENCHMARK(responseOfNineBands)->Unit(benchmark::kMicrosecond);

// One whole repaint of the canvas (grid, labels, curve, knobs) as a drag causes it.
void repaintOfTheGraph(benchmark::State& state)
{
    OrlunEqCanvas canvas;
    canvas.setEqSet(nineBandsOn());
    canvas.resize(1200, 400);
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(repaintOfTheGraph)->Unit(benchmark::kMicrosecond);

// The band grid bound again after an edit changed one band's values (as every redraw of the page
// does): the nine rows' chips, switches and fields.
void bandGridRebuildAfterAnEdit(benchmark::State& state)
{
    test::FakeMidiPortService service;
    OrlunPageController page(service, {"none", "ORLUN"}, {"ORLUN", {}});
    page.entry.eqSet = nineBandsOn();
    BandGrid grid;
    grid.resize(760, 400);
    grid.bind(page);
    int hz = 1000;
    for (auto _ : state) {
        hz = hz == 1000 ? 1001 : 1000;
        page.entry.eqSet.peakFreqs[2].value = hz;
        page.entry.eqSet.peakGains[2].value = hz - 990;
        grid.bind(page);
    }
}
BENCHMARK(bandGridRebuildAfterAnEdit)->Unit(benchmark::kMicrosecond);

// The page's read of the edit buffer after the box changed preset (the index, then 8192 bytes),
// through the transport and the device commands, against the in-process emulated box that
// answers at once, with the decode. Compared with the time the same messages take on the box's
// USB link: the program's own share of a real read.
void editBufferReadOfThePage(benchmark::State& state)
{
    test::FakeMidiPortService service;
    test::EmulatedDevice device("ORLUN_3");
    test::OrlunMemory& memory = test::configureOrlun(device);
    const QString id = device.attach(service, "ORLUN");
    OrlunPageController page(service, {id, "ORLUN"}, {"ORLUN", {}});
    page.start();
    while (page.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const bench::UsbWireTime wire(page.transport(), service);
    int preset = 0;
    for (auto _ : state) {
        preset = preset == 1 ? 2 : 1;
        memory.select(preset);
        bench::pollToEnd(page);
        if (page.preset() != preset)
            state.SkipWithError("the poll did not follow the preset");
        device.clearLog();
    }
    state.counters["wireMs"] = wire.ms() / static_cast<double>(state.iterations());
}
BENCHMARK(editBufferReadOfThePage)->Unit(benchmark::kMillisecond);

} // namespace
