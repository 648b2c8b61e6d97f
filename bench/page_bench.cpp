#include "core/devices/factory_defaults.h"
#include "desktop/navigation.h"
#include "desktop/pages/brenk/brenk_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

// The Brenk page in a window, loaded from an in-process emulated controller that answers at once,
// with every section visited once so each has been built.
struct LoadedBrenkPage {
    LoadedBrenkPage() : device("BRENK_7")
    {
        test::configureEmulatedModel(device, test::KeyboardModel::Brenk, brenkFactoryImage());
        const QString id = device.attach(service, "BRENK");
        auto* stack = new PageStack(&window);
        stack->addWidget(new QWidget);
        (new QVBoxLayout(&window))->addWidget(stack);
        window.show();
        page = new BrenkDesktopPage({id, "BRENK"}, {"BRENK", "Palo1.png"}, service);
        stack->push(page);
        test::waitUntil([&] { return page->dashboard() != nullptr; });
        for (int section = 8; section >= 0; --section)
            page->dashboard()->setSection(section);
        page->dashboard()->setSection(3); // the pads: the largest section
    }

    // One poll, run to its end.
    void pollOnce()
    {
        page->controller().poll();
        while (page->controller().pollInFlight())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    BrenkDesktopPage* page = nullptr;
};

// An edit: the cell is set and the whole page re-applied to its widgets.
void rebuildAfterEdit(benchmark::State& state)
{
    LoadedBrenkPage p;
    auto& red = p.page->page().preset().pads[0].rgb[0];
    for (auto _ : state) {
        red.value = (red.value + 1) & 0xFF;
        p.page->controller().changed();
    }
}
BENCHMARK(rebuildAfterEdit)->Unit(benchmark::kMicrosecond);

// A poll that reads a changed global block: the read, the decode and the rebuild.
void pollWithNewBytes(benchmark::State& state)
{
    LoadedBrenkPage p;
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
    LoadedBrenkPage p;
    const int before = p.page->dashboard()->rows()->widgetsMade();
    for (auto _ : state)
        p.pollOnce();
    if (p.page->dashboard()->rows()->widgetsMade() != before)
        state.SkipWithError("an unchanged poll made widgets");
}
BENCHMARK(pollUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
