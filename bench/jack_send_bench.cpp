// The MIDI path over a JACK server of the bench's own, against the emulator program: the Dovrel
// page's send of a 16 MiB .syx file with the longest turn of the event loop from the file
// dialog's close to the end of the send; the fill of the JACK client's output ring with one-byte
// messages; and an open port at rest. Under callgrind, with
// --toggle-collect='quirrel::JackMidiClient::fillRing*' (or '...::process*'), the instructions
// counted over the messages (or the cycles) reported give the cost of each.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/page_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// A server, an emulated controller of the model on it, and the port service that lists it.
struct JackRig {
    explicit JackRig(const QStringList& emulatorArguments)
    {
        if (!server.failure().isEmpty())
            return;
        emulator = std::make_unique<ChildProcess>(QStringLiteral(QUIRREL_EMULATOR_PATH),
                                                  QStringList{"--backend", "jack"} + emulatorArguments);
        if (!waitUntil([&] { return !emulator->lines().isEmpty(); }, 10000))
            return;
        service = std::make_unique<RtMidiPortService>(MidiBackend::Jack);
        waitUntil([&] { return !(ports = service->ports()).isEmpty(); }, 5000);
    }
    // Skips the bench when the server or the emulator did not come up.
    bool up(benchmark::State& state) const
    {
        if (ports.isEmpty())
            state.SkipWithError("no JACK server or emulator");
        return !ports.isEmpty();
    }

    JackServer server;
    std::unique_ptr<ChildProcess> emulator; // stopped before the server
    std::unique_ptr<RtMidiPortService> service;
    QList<MidiPort> ports;
};

// The keyboard served over JACK and a transport connected to it, let go at the end.
struct ConnectedKeyboard {
    ConnectedKeyboard()
    {
        if (rig.ports.isEmpty())
            return;
        transport = std::make_unique<MidiTransport>(*rig.service);
        await(transport->connect(rig.ports[0]));
    }
    ~ConnectedKeyboard()
    {
        if (transport)
            transport->disconnect();
    }

    JackRig rig{{"--name", "BRENK", "--identity", "BRENK_7"}};
    std::unique_ptr<MidiTransport> transport;
};

// The longest time between two turns of the event loop while it runs.
class LongestTurn {
public:
    LongestTurn()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            longest = std::max(longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double ms() const { return static_cast<double>(longest) / 1e6; }
    qint64 longest = 0;

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QTimer m_timer;
};

Bytes sysexMessages(std::size_t total)
{
    Bytes bytes;
    bytes.reserve(total);
    while (bytes.size() + 1002 <= total) {
        bytes.push_back(0xF0);
        bytes.insert(bytes.end(), 1000, 0x11);
        bytes.push_back(0xF7);
    }
    return bytes;
}

void syxSendOverJack(benchmark::State& state)
{
    JackRig rig({"--name", "DOVREL PRO", "--identity", "DOVREL PRO_3", "--model", "DOVREL PRO"});
    if (!rig.up(state))
        return;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.syx"));
    const Bytes bytes = sysexMessages(std::size_t{16} << 20);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) < 0) {
        state.SkipWithError("the file cannot be written");
        return;
    }
    file.close();
    QWidget window;
    auto* stack = new PageStack(&window);
    stack->addWidget(new QWidget);
    window.resize(1500, 880);
    window.show();
    auto* page = new DovrelDesktopPage(rig.ports[0], DesktopFilterDevice{QStringLiteral("DOVREL Pro"), {}}, *rig.service);
    stack->push(page);
    DovrelPageController& controller = page->page();
    waitUntil([&] { return !controller.loading(); }, 10000);
    controller.selectSection(dovrel_section::patch);
    drainEvents();
    QPushButton* import = nullptr;
    for (auto* button : page->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("Import .syx\u2026"))
            import = button;
    if (!import) {
        state.SkipWithError("no Import .syx button");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        import->click();
        if (!typeIntoFileDialog(window, path)) {
            state.SkipWithError("the file dialog took no path");
            break;
        }
        const LongestTurn turns;
        waitUntil([&] { return controller.busyText().has_value(); }, 10000);
        waitUntil([&] { return !controller.busyText().has_value(); }, 120000);
        longest = std::max(longest, turns.ms());
    }
    state.counters["longest_turn_ms"] = longest;
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes.size()));
    stack->pop(page);
    waitUntil([&] {
        deliverDeferredDeletes();
        return stack->count() == 1;
    });
}
BENCHMARK(syxSendOverJack)->Unit(benchmark::kMillisecond)->Iterations(3);

void ringFillOverJack(benchmark::State& state)
{
    ConnectedKeyboard keyboard;
    if (!keyboard.rig.up(state))
        return;
    MidiTransport& transport = *keyboard.transport;
    const Bytes clocks(std::size_t{1} << 20, 0xF8); // each byte a message of its own
    for (auto _ : state) {
        std::optional<CheckedMidiWire> wire = checkedMidiWire(clocks);
        if (!await(transport.sendRawConfirmed(std::move(*wire))))
            state.SkipWithError("the send failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(clocks.size()));
}
BENCHMARK(ringFillOverJack)->Unit(benchmark::kMillisecond)->Iterations(1);

void openPortAtRestOverJack(benchmark::State& state)
{
    const ConnectedKeyboard keyboard; // its port open, at rest
    if (!keyboard.rig.up(state))
        return;
    constexpr int restMs = 3000;
    for (auto _ : state)
        spin(restMs);
    state.counters["cycles"] = static_cast<double>(state.iterations()) * restMs / 1000.0 * JackServer::sampleRate
        / JackServer::periodFrames;
}
BENCHMARK(openPortAtRestOverJack)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

#endif
