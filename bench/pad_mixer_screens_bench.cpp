// The mixer page's rebuild after an edit and after a mode switch, and a small pad page's after a
// bank change, every panel on screen, up to the pixels.

#include "bench_pages.h"
#include "core/devices/factory_defaults.h"
#include "desktop/navigation.h"
#include "desktop/pages/pads/zarn_mixer_desktop_page.h"
#include "desktop/pages/pads/zarn_pad_min_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

// A page in a shown window at its own size, loaded from an in-process emulated controller that
// answers at once.
template <typename Page>
struct LoadedPage {
    LoadedPage(const char* port, EditorPlace place, QSize size, const Bytes& image, Bytes global)
        : device(QString::fromLatin1(port) + QStringLiteral("_7"))
    {
        test::configureEmulatedModel(device, place, image);
        device.ram(memory_area::global) = std::move(global);
        const QString id = device.attach(service, QString::fromLatin1(port));
        auto* frame = new QWidget(&window);
        frame->setFixedSize(size);
        auto* stack = bench::addPageStack(*frame);
        window.show();
        page = new Page({id, QString::fromLatin1(port)}, {QString::fromLatin1(port), {}}, service);
        stack->push(page);
        test::waitUntil([&] { return page->panels()[0] != nullptr && !page->controller().loading(); });
        toPixels();
    }

    void toPixels() { bench::toPixels(window); }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    Page* page = nullptr;
};

LoadedPage<ZarnMixerDesktopPage> mixerPage()
{
    return {"ZARN-MIXER", EditorPlace::ZarnMixer, {1400, 800}, zarnMixerFactoryImage(), {1}};
}

// An edit of a track button's value: the cell set, every panel re-applied, repainted.
void zarnMixerEdit(benchmark::State& state)
{
    auto p = mixerPage();
    auto& c = p.page->page();
    auto& value = c.mode().tracks[0].values[0];
    for (auto _ : state) {
        value.value = (value.value + 1) & 0x7F;
        c.changed();
        p.toPixels();
    }
}
BENCHMARK(zarnMixerEdit)->Unit(benchmark::kMicrosecond);

// A mode switch: the other configuration shown, every editor greyed or enabled again.
void zarnMixerModeSwitch(benchmark::State& state)
{
    auto p = mixerPage();
    auto& c = p.page->page();
    for (auto _ : state) {
        c.glob.mode.value = c.glob.mode.value == 0 ? 1 : 0;
        c.changed();
        p.toPixels();
    }
}
BENCHMARK(zarnMixerModeSwitch)->Unit(benchmark::kMicrosecond);

// The mode switch's reference: the whole page painted again, nothing changed.
void zarnMixerFullRepaint(benchmark::State& state)
{
    auto p = mixerPage();
    for (auto _ : state) {
        p.page->update();
        p.toPixels();
    }
}
BENCHMARK(zarnMixerFullRepaint)->Unit(benchmark::kMicrosecond);

// A bank change: 16 other pad records in the grid and the pad editor.
void smallPadBankChange(benchmark::State& state)
{
    LoadedPage<ZarnPadMinDesktopPage> p("ZARN-PAD POCKET", EditorPlace::ZarnPadMin, {1100, 520},
                                        zarnPadMinFactoryImage(), zarnPadMinFactoryGlobalBlock());
    auto& c = p.page->page();
    for (auto _ : state) {
        c.preset().padBank.value = (c.preset().padBank.value + 1) % small_pad::bankCount;
        c.changed();
        p.toPixels();
    }
}
BENCHMARK(smallPadBankChange)->Unit(benchmark::kMicrosecond);

} // namespace
