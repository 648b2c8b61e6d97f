// Throughput of the SysEx framing, of the check and cut of a .syx file into messages, and the
// program's own cost of a whole memory read.

#include "core/usb/midi_messages.h"
#include "core/usb/midi_transport.h"
#include "core/usb/sysex_codec.h"
#include "core/usb/usb_connect.h"
#include "desktop/theme.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include "support/fake_update_sources.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace quirrel;

namespace {

Bytes somePacket(std::size_t dataSize)
{
    Bytes data(dataSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return SysexCodec::packet(command::read, data);
}

void framing(benchmark::State& state)
{
    const Bytes packet = somePacket(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SysexCodec::toMidi(packet));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(packet.size()));
}
BENCHMARK(framing)->Arg(17)->Arg(1017);

void unframing(benchmark::State& state)
{
    const Bytes wire = SysexCodec::toMidi(somePacket(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(SysexCodec::fromMidi(wire));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(wire.size()));
}
BENCHMARK(unframing)->Arg(17)->Arg(1017);

// A .syx file of one-byte messages, the dearest per byte: the page checks 1 MiB of it per turn of
// the event loop, and the JACK client cuts what fits into its ring into messages, a part per wake.
const Bytes& clockWire()
{
    static const Bytes wire(std::size_t{1} << 20, 0xF8);
    return wire;
}

void wireCheck(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(checkMidiWire(clockWire()));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(clockWire().size()));
}
BENCHMARK(wireCheck)->Unit(benchmark::kMillisecond);

// Takes every message and drops it.
class Dropped final : public MidiMessageWriter {
public:
    bool message(std::size_t size, bool) override
    {
        benchmark::DoNotOptimize(size);
        return true;
    }
    void bytes(const std::uint8_t* data, std::size_t) override { benchmark::DoNotOptimize(data); }
};

void wireCut(benchmark::State& state)
{
    const CheckedMidiWire wire = *checkedMidiWire(clockWire());
    Dropped out;
    for (auto _ : state) {
        for (MidiWirePlace place; place.offset < wire.bytes().size();) {
            const MidiWireItem item = midiWireItemAt(wire, place);
            writeMidiWireItem(wire, item, 0, out);
            place = item.next;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(wire.bytes().size()));
}
BENCHMARK(wireCut)->Unit(benchmark::kMillisecond);

// A whole settings image (20 chunks) through the device commands and the transport, against the
// in-process emulated controller that answers at once: what remains is the program's own cost.
void wholeRead(benchmark::State& state)
{
    constexpr long long size = 20032;
    test::FakeMidiPortService service;
    test::EmulatedDevice device("BRENK_7");
    device.addArea(memory_area::presets, size);
    const QString id = device.attach(service, "BRENK");
    MidiTransport transport(service);
    test::await(transport.connect({id, "BRENK"}));
    UsbConnect usb(transport);
    for (auto _ : state) {
        const auto bytes = test::await(usb.flashRead(memory_area::presets, 0, size));
        if (!bytes || bytes->size() != size)
            state.SkipWithError("the read failed");
        device.clearLog();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(wholeRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The transport runs on the event loop; the page benchmarks need widgets, off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quirrel::applyDarkTheme(app); // the pages drawn as the application draws them
    test::keepUpdateChecksOffline(); // the pages' firmware check must not reach the network
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
