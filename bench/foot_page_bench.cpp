#include "bench_pages.h"
#include "desktop/navigation.h"
#include "desktop/pages/foot/trevan_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

// The Trevan page in advanced custom mode with a few rows on switch A, loaded from an in-process
// emulated controller that answers at once; the timer's polls are stopped, the benchmark drives them.
struct LoadedTrevanPage {
    LoadedTrevanPage() : device("TREVAN_3")
    {
        Bytes image(TrevanLayout::imageSize, 0);
        image[TrevanLayout::mode] = 9;
        for (int r = 0; r < 4; ++r)
            image[static_cast<std::size_t>(TrevanLayout::recordAt(0) + 1 + 5 * r)] = 1;
        test::configureEmulatedModel(device, test::FootControllerModel::Trevan, image);
        const QString id = device.attach(service, "TREVAN");
        auto* stack = bench::addPageStack(window);
        window.resize(1160, 820);
        window.show();
        page = new TrevanDesktopPage({id, "TREVAN"}, {"TREVAN", "trevan/TREVAN.png"}, service);
        stack->push(page);
        test::waitUntil([&] { return page->screen() != nullptr; });
        page->controller().findChild<QTimer*>(QStringLiteral("pollTimer"))->stop();
        toPixels();
    }

    void toPixels() { bench::toPixels(window); }

    void pollOnce()
    {
        bench::pollToEnd(page->controller());
    }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    TrevanDesktopPage* page = nullptr;
};

// An edit of a row: the cell is set and the page re-applied to its widgets, up to the pixels
// (the write is queued, not waited for).
void trevanRowEdit(benchmark::State& state)
{
    LoadedTrevanPage p;
    auto& row = p.page->page().model.customData[0].bankA[0];
    int value = 0;
    for (auto _ : state) {
        row.data1.value = value = (value + 1) % 128;
        p.page->controller().changed();
        p.toPixels();
    }
}
BENCHMARK(trevanRowEdit)->Unit(benchmark::kMicrosecond);

// A whole-image poll that finds nothing new: two reads and the comparison, no redraw.
void trevanPollUnchanged(benchmark::State& state)
{
    LoadedTrevanPage p;
    p.pollOnce(); // the first one after the load may decode
    const BankEditor* editor = p.page->bankEditor();
    const int cards = static_cast<int>(editor->rowCards().size());
    for (auto _ : state)
        p.pollOnce();
    if (p.page->bankEditor() != editor || editor->rowCards().size() != cards)
        state.SkipWithError("an unchanged poll touched the widgets");
}
BENCHMARK(trevanPollUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
