#include "bench_pages.h"
#include "core/devices/trevan_plus/trvp_file.h"
#include "desktop/navigation.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

using L = TrevanPlusLayout;

// The TrevanPlus page in a given mode, loaded from an in-process emulated controller that answers
// at once; the timer's polls are stopped.
struct LoadedTrevanPlusPage {
    explicit LoadedTrevanPlusPage(int mode) : device("TREVANPLUS_12")
    {
        Bytes image(L::imageSize, 0);
        image[L::mode] = static_cast<std::uint8_t>(mode);
        for (int r = 0; r < 4; ++r) {
            image[static_cast<std::size_t>(L::advAt(0, 0) + 1 + 5 * r)] = 1;
            image[static_cast<std::size_t>(L::mixAt(0, 0) + 5 + 1 + 5 * r)] = 1;
        }
        test::configureEmulatedModel(device, test::FootControllerModel::TrevanPlus, image);
        const QString id = device.attach(service, "TREVANPLUS");
        auto* stack = new PageStack(&window);
        stack->addWidget(new QWidget);
        (new QVBoxLayout(&window))->addWidget(stack);
        window.resize(1240, 860);
        window.show();
        page = new TrevanPlusDesktopPage({id, "TREVANPLUS"}, {"TREVANPLUS", {}}, service);
        stack->push(page);
        test::waitUntil([&] { return page->screen() != nullptr && !page->controller().loading(); });
        page->controller().findChild<QTimer*>(QStringLiteral("pollTimer"))->stop();
        toPixels();
    }

    void toPixels()
    {
        QCoreApplication::sendPostedEvents();
        QEvent paint(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &paint);
    }

    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QWidget window;
    TrevanPlusDesktopPage* page = nullptr;
};

// An edit in the shown settings: the cell set and the page re-applied, up to the pixels.
void rebuildAfterEdit(benchmark::State& state, int mode, AddrUnsigned8Data& (*cellOf)(TrvpModel&))
{
    LoadedTrevanPlusPage p(mode);
    AddrUnsigned8Data& cell = cellOf(p.page->page().model);
    int value = 0;
    for (auto _ : state) {
        cell.value = value = (value + 1) % 128;
        p.page->controller().changed();
        p.toPixels();
    }
}

void trevanPlusMixKeyEdit(benchmark::State& state)
{
    rebuildAfterEdit(state, 11, [](TrvpModel& m) -> AddrUnsigned8Data& { return m.mixKeys[0][0].midi.bankA[0].data1; });
}
BENCHMARK(trevanPlusMixKeyEdit)->Unit(benchmark::kMicrosecond);

void trevanPlusAdvancedCustomEdit(benchmark::State& state)
{
    rebuildAfterEdit(state, 3, [](TrvpModel& m) -> AddrUnsigned8Data& { return m.advCustom[0][0].bankA[0].data1; });
}
BENCHMARK(trevanPlusAdvancedCustomEdit)->Unit(benchmark::kMicrosecond);

// A whole import against the emulator: the file checks, 24 write requests and the decode. The
// emulator answers at once, so the time is the import's own cost (the emulator's included); the
// counter gives the time the same messages take on the pedal's USB link to compare it with.
void trevanPlusImport(benchmark::State& state)
{
    LoadedTrevanPlusPage p(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.trvp"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(L::imageSize, '\x01'));
    }
    const bench::UsbWireTime wire(p.page->page().transport(), p.service);
    for (auto _ : state)
        test::await(p.page->page().writeImage(*readCheckedFile(path, trvp_file::importCheck()).bytes));
    state.counters["wire_ms"] = wire.ms() / static_cast<double>(state.iterations());
}
BENCHMARK(trevanPlusImport)->Unit(benchmark::kMillisecond);

} // namespace
