// A section's first visit on a page just loaded, of the two railed pages with the most sections:
// a new page for every visit, so no visit finds what an earlier one made. "Cold" visits come
// before the page has had an idle turn; "settled" ones after the page's idle turns have run, as
// a user's first visit after the load does. "Warm" ones, the reference, come back to a section
// already visited (from the first section) on a settled page.

#include "bench_pages.h"
#include "core/devices/factory_defaults.h"
#include "core/timing.h"
#include "core/usb/usb_connect.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "desktop/pages/keyboard/brenkii_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>

using namespace quirrel;

namespace {

enum class Visit { Cold, Settled, Warm };

// Visits of each case: QUIRREL_VISITS, else 20 (fewer under an instruction counter, where each
// new page takes seconds).
int visitIterations()
{
    const int n = qEnvironmentVariableIntValue("QUIRREL_VISITS");
    return n > 0 ? n : 20;
}

// One page in a shown window, loaded from an in-process emulated controller that answers at
// once, its first section on show.
template <class Page>
struct FreshPage {
    FreshPage(const char* deviceName, const char* portName, Visit visit) : device(deviceName)
    {
        const Durations saved = timing();
        timing().pagePoll = Millis{3600000}; // no poll between the load and the visit
        if (visit == Visit::Cold)
            timing().sectionAhead = Millis{3600000};
        if constexpr (std::is_same_v<Page, DovrelDesktopPage>)
            test::configureEmulatedDovrel(device);
        else
            test::configureEmulatedModel(device, test::KeyboardModel::BrenkII, brenkIIFactoryImage());
        const QString id = device.attach(service, portName);
        auto* stack = bench::addPageStack(window);
        window.resize(1500, 880);
        window.show();
        page = new Page({id, portName}, {portName, {}}, service);
        stack->push(page);
        test::waitUntil([&] { return page->dashboard() != nullptr && !page->controller().loading(); });
        bench::toPixels(window);
        if (visit != Visit::Cold)
            test::waitUntil([&] { return !page->dashboard()->aheadTimer().isActive(); });
        timing() = saved;
    }

    // A Dovrel page closed in its sequencer writes the sequencer's flag on its way out, after
    // the port would be gone: it leaves the section first, and the write lands.
    ~FreshPage()
    {
        if constexpr (std::is_same_v<Page, DovrelDesktopPage>) {
            page->page().selectSection(dovrel_section::global);
            test::waitUntil([&] { return device.ram(memory_area::global)[DovrelLayout::Global::seqSoft] == 0; });
        }
    }

    // Out of line, so an instruction counter can count the visit alone (callgrind's
    // --toggle-collect='*FreshPage*::visit*' with --collect-atstart=no).
    [[gnu::noinline]] void visit(int section)
    {
        if constexpr (std::is_same_v<Page, DovrelDesktopPage>)
            page->page().selectSection(section);
        else
            page->dashboard()->setSection(section);
        bench::toPixels(window);
    }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    Page* page = nullptr;
};

template <class Page>
void firstVisit(benchmark::State& state, const char* deviceName, const char* portName, Visit kind)
{
    const int section = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<FreshPage<Page>>(deviceName, portName, kind);
        if (kind == Visit::Warm) {
            page->visit(section);
            page->visit(0);
        }
        state.ResumeTiming();
        page->visit(section);
        state.PauseTiming();
        if (page->page->dashboard()->section() != section)
            state.SkipWithError("the section did not open");
        page.reset();
        state.ResumeTiming();
    }
    state.counters["load"] = bench::loadAverage();
}

void brenkIIFirstVisitCold(benchmark::State& state)
{
    firstVisit<BrenkIIDesktopPage>(state, "BRENKII_7", "BRENKII", Visit::Cold);
}
void brenkIIFirstVisitSettled(benchmark::State& state)
{
    firstVisit<BrenkIIDesktopPage>(state, "BRENKII_7", "BRENKII", Visit::Settled);
}
void brenkIIVisitWarm(benchmark::State& state)
{
    firstVisit<BrenkIIDesktopPage>(state, "BRENKII_7", "BRENKII", Visit::Warm);
}
void dovrelFirstVisitCold(benchmark::State& state)
{
    firstVisit<DovrelDesktopPage>(state, "DOVREL PRO_3", "DOVREL PRO", Visit::Cold);
}
void dovrelFirstVisitSettled(benchmark::State& state)
{
    firstVisit<DovrelDesktopPage>(state, "DOVREL PRO_3", "DOVREL PRO", Visit::Settled);
}

void dovrelVisitWarm(benchmark::State& state)
{
    firstVisit<DovrelDesktopPage>(state, "DOVREL PRO_3", "DOVREL PRO", Visit::Warm);
}

// Every section but the first, which the load shows.
BENCHMARK(brenkIIFirstVisitCold)->DenseRange(1, 7)->Iterations(visitIterations())->Unit(benchmark::kMicrosecond);
BENCHMARK(brenkIIFirstVisitSettled)->DenseRange(1, 7)->Iterations(visitIterations())->Unit(benchmark::kMicrosecond);
BENCHMARK(brenkIIVisitWarm)->DenseRange(1, 7)->Iterations(visitIterations())->Unit(benchmark::kMicrosecond);
BENCHMARK(dovrelFirstVisitCold)
    ->DenseRange(1, dovrel_section::count - 1)
    ->Iterations(visitIterations())
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(dovrelFirstVisitSettled)
    ->DenseRange(1, dovrel_section::count - 1)
    ->Iterations(visitIterations())
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(dovrelVisitWarm)
    ->DenseRange(1, dovrel_section::count - 1)
    ->Iterations(visitIterations())
    ->Unit(benchmark::kMicrosecond);

} // namespace
