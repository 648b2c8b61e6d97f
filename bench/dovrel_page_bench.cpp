// The Dovrel page: its load through the transport against the in-process emulator, the rebuild
// after an edit in each section, a poll that finds nothing new, and the keyboard's own messages
// through the monitor and the pattern's record.

#include "bench_pages.h"
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

// SysEx bytes on the wire for a packet of n bytes: framed, seven bits a byte.
std::size_t sysexBytes(std::size_t packetBytes)
{
    return 2 + (packetBytes * 8 + 6) / 7;
}

struct Keyboard {
    Keyboard() : device("DOVREL PRO_3")
    {
        test::configureEmulatedDovrel(device);
        id = device.attach(service, "DOVREL PRO");
    }
    test::FakeMidiPortService service;
    test::EmulatedDevice device;
    QString id;
};

// Opening the page's controller: connect, identify, the global block and one record. The wire
// time is what the same requests and replies take on the keyboard's USB link.
void loadGlobalAndRecord(benchmark::State& state)
{
    Keyboard k;
    double wire = 0;
    for (auto _ : state) {
        k.device.clearLog();
        DovrelPageController page(k.service, {k.id, "DOVREL PRO"}, {"DOVREL PRO", {}});
        page.start();
        while (page.loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (page.errorText())
            state.SkipWithError("the load failed");
        wire = 0;
        for (const auto& r : k.device.log())
            wire += bench::usbWireMs(sysexBytes(12)) + bench::usbWireMs(sysexBytes(12 + static_cast<std::size_t>(r.length)));
    }
    state.counters["wire_ms"] = wire;
}
BENCHMARK(loadGlobalAndRecord)->Unit(benchmark::kMillisecond);

// The page in a shown window, loaded.
struct LoadedPage {
    LoadedPage()
    {
        timing().pagePoll = Millis{3600000}; // the benchmark runs its own polls
        auto* stack = bench::addPageStack(window);
        window.resize(1500, 880);
        window.show();
        page = new DovrelDesktopPage({k.id, "DOVREL PRO"}, {"DOVREL PRO", {}}, k.service);
        stack->push(page);
        test::waitUntil([&] { return page->dashboard() != nullptr; });
        for (int s = dovrel_section::shift; s >= 0; --s)
            show(s);
    }

    void toPixels() { bench::toPixels(window); }

    void show(int section)
    {
        page->page().selectSection(section);
        toPixels();
    }

    Keyboard k;
    QWidget window;
    DovrelDesktopPage* page = nullptr;
};

// An edit in a section: its cell set and the page re-applied, up to the pixels.
void editRebuild(benchmark::State& state)
{
    LoadedPage p;
    DovrelPageController& c = p.page->page();
    const int section = static_cast<int>(state.range(0));
    p.show(section);
    AddrBaseData* cells[] = {&c.glob.padCurve, nullptr, nullptr, nullptr, &c.preset().mod.values[2],
                             &c.glob.pedal.values[1], &c.preset().buttons[0].values[1], &c.glob.arp.gate,
                             &c.glob.repeat.swing, &c.glob.shift.root};
    AddrBaseData& cell = *cells[section];
    for (auto _ : state) {
        cell.value = cell.value == 1 ? 2 : 1;
        c.changed();
        p.toPixels();
    }
}
BENCHMARK(editRebuild)->DenseRange(0, 0)->DenseRange(4, 9)->Unit(benchmark::kMicrosecond);

// A choice over all 16 pads of a bank: 16 cells stored and written, the Pads section re-applied.
void batchEditOfSixteenPads(benchmark::State& state)
{
    LoadedPage p;
    DovrelPageController& c = p.page->page();
    p.show(dovrel_section::pads);
    c.selectControl(DovrelGroup::pads, 15, SelectModifiers{false, true});
    if (c.selection(DovrelGroup::pads).members.size() != 16)
        state.SkipWithError("not all 16 pads selected");
    std::int64_t value = 1;
    for (auto _ : state) {
        value = value == 1 ? 2 : 1;
        c.batch(DovrelGroup::pads, c.preset().pads, [](DovrelPad& pad) -> AddrUnsigned8Data& { return pad.channel; },
                value);
        c.changed();
        p.toPixels();
    }
}
BENCHMARK(batchEditOfSixteenPads)->Unit(benchmark::kMicrosecond);

// A poll that finds nothing new: one read and a comparison, no widget work.
void pollUnchanged(benchmark::State& state)
{
    LoadedPage p;
    DovrelPageController& c = p.page->page();
    const int before = p.page->dashboard()->rows()->widgetsMade();
    for (auto _ : state) {
        bench::pollToEnd(c);
        p.toPixels();
    }
    if (p.page->dashboard()->rows()->widgetsMade() != before)
        state.SkipWithError("an unchanged poll did widget work");
}
BENCHMARK(pollUnchanged)->Unit(benchmark::kMicrosecond);

// 1000 packets as the keyboard sends them, sequencer edits and notes in turn, through the
// pattern's record and the monitor, which keeps its newest 200 lines.
void thousandIncomingMessages(benchmark::State& state)
{
    LoadedPage p;
    DovrelPageController& c = p.page->page();
    std::vector<Bytes> packets;
    for (int i = 0; i < 500; ++i) {
        packets.push_back(dovrel_seq::drumUpdate(i % 16, i % 64, dovrel_seq::setOne));
        packets.push_back({0x90, static_cast<std::uint8_t>(36 + i % 48), 0x64});
    }
    for (auto _ : state) {
        for (const Bytes& packet : packets)
            emit c.midiInput(packet);
        p.toPixels();
    }
    if (p.page->monitor()->entries().size() != MidiMonitorModel::maxLines)
        state.SkipWithError("the monitor did not keep its newest lines");
}
BENCHMARK(thousandIncomingMessages)->Unit(benchmark::kMillisecond);

} // namespace
