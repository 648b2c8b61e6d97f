#include "bench_pages.h"
#include "core/devices/factory_defaults.h"
#include "desktop/navigation.h"
#include "desktop/pages/keyboard/brenkii_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

enum Section { Global = 0, Pads = 3, Knobs = 4 };

// The BrenkII page (the largest: two banks of pads with LED and SysEx) in a shown window, loaded
// from an in-process emulated controller that answers at once, with every section visited once.
struct LoadedBrenkIIPage {
    LoadedBrenkIIPage() : device("BRENKII_7")
    {
        test::configureEmulatedModel(device, test::KeyboardModel::BrenkII, brenkIIFactoryImage());
        const QString id = device.attach(service, "BRENKII");
        auto* stack = bench::addPageStack(window);
        window.show();
        page = new BrenkIIDesktopPage({id, "BRENKII"}, {"BRENKII", "Palo2.png"}, service);
        stack->push(page);
        test::waitUntil([&] { return page->dashboard() != nullptr; });
        for (int section = 7; section >= 0; --section)
            show(section);
        show(Pads);
    }

    void toPixels() { bench::toPixels(window); }

    void show(int section)
    {
        page->dashboard()->setSection(section);
        toPixels();
    }

    // One poll, run to its end.
    void pollOnce()
    {
        bench::pollToEnd(page->controller());
        toPixels();
    }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    BrenkIIDesktopPage* page = nullptr;
};

// An edit: the cell is set and the whole page re-applied to its widgets.
void colourEdit(benchmark::State& state)
{
    LoadedBrenkIIPage p;
    auto& red = p.page->page().preset().pads[0].rgb[0];
    for (auto _ : state) {
        red.value = (red.value + 1) & 0xFF;
        p.page->controller().changed();
        p.toPixels();
    }
}
BENCHMARK(colourEdit)->Unit(benchmark::kMicrosecond);

// A pad type edit that changes the rows: a note pad becomes one that sends SysEx, and back.
void typeEdit(benchmark::State& state)
{
    LoadedBrenkIIPage p;
    auto& type = p.page->page().preset().pads[0].type;
    for (auto _ : state) {
        type.value = type.value == 0 ? 5 : 0;
        p.page->controller().changed();
        p.toPixels();
    }
}
BENCHMARK(typeEdit)->Unit(benchmark::kMicrosecond);

// From the pads section to the knobs and back, one switch per iteration.
void sectionSwitch(benchmark::State& state)
{
    LoadedBrenkIIPage p;
    bool pads = true;
    for (auto _ : state) {
        pads = !pads;
        p.show(pads ? Pads : Knobs);
    }
}
BENCHMARK(sectionSwitch)->Unit(benchmark::kMicrosecond);

// A poll that reads a changed global block: the read, the decode, the rebuild and the paint.
void pollWithNewBytes(benchmark::State& state)
{
    LoadedBrenkIIPage p;
    std::uint8_t curve = 1;
    for (auto _ : state) {
        curve = curve == 1 ? 2 : 1;
        p.device.setBytes(memory_area::global, 1, {curve});
        p.pollOnce();
    }
}
BENCHMARK(pollWithNewBytes)->Unit(benchmark::kMicrosecond);

// A poll that finds nothing new: the read and the comparison, no widget work.
void pollUnchanged(benchmark::State& state)
{
    LoadedBrenkIIPage p;
    const int before = p.page->dashboard()->rows()->widgetsMade();
    for (auto _ : state)
        p.pollOnce();
    if (p.page->dashboard()->rows()->widgetsMade() != before)
        state.SkipWithError("an unchanged poll made widgets");
}
BENCHMARK(pollUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
