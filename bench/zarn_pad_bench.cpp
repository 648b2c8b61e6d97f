// The ZarnPad page: a rebuild after an edit, a poll that brings another preset (the whole user
// block read and decoded again), a poll that finds nothing new, and the whole user block's read.

#include "bench_pages.h"
#include "core/devices/factory_defaults.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "desktop/navigation.h"
#include "desktop/pages/pads/zarn_pad_desktop_page.h"
#include "desktop/widgets/row_column.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

// The page in a shown window at its own size, loaded from an in-process emulated controller that
// answers at once; every panel is on screen.
struct LoadedZarnPadPage {
    LoadedZarnPadPage() : device("ZARN-PAD_7")
    {
        test::configureEmulatedModel(device, EditorPlace::ZarnPad, zarnPadFactoryImage());
        device.ram(memory_area::global) = zarnPadFactoryGlobalBlock();
        const QString id = device.attach(service, "ZARN-PAD");
        auto* frame = new QWidget(&window);
        frame->setFixedSize(1400, 760);
        auto* stack = bench::addPageStack(*frame);
        window.show();
        page = new ZarnPadDesktopPage({id, "ZARN-PAD"}, {"ZARN-PAD", "Rindo12.png"}, service);
        stack->push(page);
        test::waitUntil([&] { return page->padGrid() != nullptr; });
        toPixels();
    }

    void toPixels() { bench::toPixels(window); }

    void pollOnce()
    {
        bench::pollToEnd(page->controller());
        toPixels();
    }

    int widgetsMade() const
    {
        int made = 0;
        for (RowColumn* rows : {page->globalRows(), page->padRows(), page->encoderRows(), page->buttonRows(),
                                page->padSelectorRows(), page->encoderSelectorRows(), page->buttonSelectorRows()})
            made += rows->widgetsMade();
        return made;
    }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    ZarnPadDesktopPage* page = nullptr;
};

// A colour edit: the cell set, the whole page re-applied, the grid cell repainted.
void zarnPadColourEdit(benchmark::State& state)
{
    LoadedZarnPadPage p;
    auto& c = p.page->page();
    auto& red = c.preset().pads[static_cast<std::size_t>(zarn_pad::padIndex(c.glob, 0))].rgb[0];
    for (auto _ : state) {
        red.value = (red.value + 1) & 0xFF;
        c.changed();
        p.toPixels();
    }
}
BENCHMARK(zarnPadColourEdit)->Unit(benchmark::kMicrosecond);

// The device reports another preset: the global read, the 28312-byte re-read, the decode of
// every preset and the rebuild.
void zarnPadPollWithNewPreset(benchmark::State& state)
{
    LoadedZarnPadPage p;
    std::uint8_t preset = 0;
    for (auto _ : state) {
        preset = preset == 0 ? 1 : 0;
        p.device.setBytes(memory_area::global, ZarnPadLayout::Global::preset, {preset});
        p.pollOnce();
        p.device.clearLog();
    }
}
BENCHMARK(zarnPadPollWithNewPreset)->Unit(benchmark::kMillisecond);

// A poll that finds the same 12 bytes: the read and the comparison, no widget work.
void zarnPadPollUnchanged(benchmark::State& state)
{
    LoadedZarnPadPage p;
    const int before = p.widgetsMade();
    for (auto _ : state) {
        p.pollOnce();
        p.device.clearLog();
    }
    if (p.widgetsMade() != before)
        state.SkipWithError("an unchanged poll made widgets");
}
BENCHMARK(zarnPadPollUnchanged)->Unit(benchmark::kMicrosecond);

// The load's user block through the device commands and the transport: what remains against an
// emulated controller that answers at once is the program's own cost.
void zarnPadWholeUserRead(benchmark::State& state)
{
    test::FakeMidiPortService service;
    test::EmulatedDevice device("ZARN-PAD_7");
    test::configureEmulatedModel(device, EditorPlace::ZarnPad, zarnPadFactoryImage());
    const QString id = device.attach(service, "ZARN-PAD");
    MidiTransport transport(service);
    test::await(transport.connect({id, "ZARN-PAD"}));
    UsbConnect usb(transport);
    for (auto _ : state) {
        const auto bytes = test::await(usb.flashRead(memory_area::presets, 0, ZarnPadLayout::userSize));
        if (!bytes || bytes->size() != static_cast<std::size_t>(ZarnPadLayout::userSize))
            state.SkipWithError("the read failed");
        device.clearLog();
    }
    state.SetBytesProcessed(state.iterations() * ZarnPadLayout::userSize);
}
BENCHMARK(zarnPadWholeUserRead)->Unit(benchmark::kMillisecond);

} // namespace
