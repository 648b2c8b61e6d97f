/*
 * Tests DesktopHomePageState, which scans MIDI ports into device cards: ports whose name the table
 * knows become cards directly, generic ports are asked to identify, and probe results are kept per
 * port id. The fixture attaches EmulatedDevices to FakeMidiPortService, gives the state an editor
 * callback backed by FakeEditors, and counts scans from the changed signal. Tests stretch the
 * state's timers through timing() and run them with fire(), so debounce, poll and minimum scan
 * time act only when a test says.
 */
#include "desktop/desktop_app.h"

#include "core/resumable.h"
#include "core/timing.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include <gtest/gtest.h>
#include <memory>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Stands in for the page stack: records what was opened and keeps it open until close(); a
// window that closes first ends the wait with false, as the page stack does.
class FakeEditors {
public:
    // Ends a pending show with false, so a show still waiting resumes and finishes before the
    // editors are gone.
    ~FakeEditors() { end(false); }
    // Throws before recording anything when refusal is set; otherwise it records the request and
    // suspends on a Resumable in its own frame until close() or the destructor resumes it.
    QCoro::Task<bool> show(MidiPort port, DesktopFilterDevice row)
    {
        if (!refusal.isEmpty())
            throw MidiPortError(refusal.toStdString());
        opened.append({port, row});
        Resumable<bool> closed;
        m_open = &closed;
        const bool windowGoesOn = co_await closed;
        co_return windowGoesOn;
    }
    void close() { end(true); }
    // Each entry pairs the port the state passed with the row it matched.
    QList<Recognized> opened;
    QString refusal; // the editor fails to show, with this error

private:
    void end(bool windowGoesOn)
    {
        // m_open is cleared before resuming, since resuming runs show to its end and frees the
        // Resumable it points to.
        if (m_open)
            std::exchange(m_open, nullptr)->resume(windowGoesOn);
    }
    Resumable<bool>* m_open = nullptr;
};

class HomePageStateTest : public ::testing::Test {
protected:
    void start()
    {
        begin();
        settleScan();
    }

    // The page's first scan started.
    void begin()
    {
        state = std::make_unique<DesktopHomePageState>(
            service, [this](MidiPort port, DesktopFilterDevice row) { return editors.show(port, row); });
        // A scan is counted only on the change where scanning turns on, so several changes during
        // one scan count once.
        QObject::connect(state.get(), &DesktopHomePageState::changed, [this] {
            if (state->scanning() && !wasScanning)
                ++scans;
            wasScanning = state->scanning();
        });
        QObject::connect(state.get(), &DesktopHomePageState::editorClosed, [this] { ++closedEditors; });
        // initState starts the first scan; begin() does not wait for it.
        state->initState();
    }

    // Waits for the running scan (if any) to publish.
    void settleScan() { ASSERT_TRUE(waitUntil([this] { return !state->scanning(); })); }

    // A scan the user asks for (Refresh).
    void rescan()
    {
        state->refresh();
        settleScan();
    }

    // A scan the program starts itself, on a setup notice.
    void scanOnNotice()
    {
        // Firing the debounce timer stands in for a setup notice whose wait ran out, without
        // waiting for it.
        fire(timerOf(*state, "setupDebounce"));
        settleScan();
    }

    QStringList cardNames() const
    {
        QStringList names;
        for (const Recognized& card : state->devices())
            names.append(card.row.displayName);
        return names;
    }

    EmulatedDevice& device(const QString& identity, const QString& portName)
    {
        // Devices are kept alive for the whole test, and ids[i] is the port id of devices[i].
        devices.push_back(std::make_unique<EmulatedDevice>(identity));
        ids.append(devices.back()->attach(service, portName));
        return *devices.back();
    }

    static int identifies(const EmulatedDevice& d)
    {
        // Counts identify requests (command 0x11) in the device's log, which is how the tests see
        // whether a port was probed.
        return static_cast<int>(std::count_if(d.log().begin(), d.log().end(),
                                              [](const auto& r) { return r.command == 0x11; }));
    }

    ShortTimings timings;
    FakeMidiPortService service;
    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    QStringList ids;
    FakeEditors editors;
    // state is declared last, so it is destroyed first, before the editors and service it refers
    // to.
    std::unique_ptr<DesktopHomePageState> state;
    int scans = 0;
    bool wasScanning = false;
    int closedEditors = 0;
};

TEST(PortNameTest, TrimmedAndWithoutTrailingMidi)
{
    // The rows show a trailing MIDI word is dropped in any letter case and after any run of
    // spaces, but not when it is the whole name, has no space before it, or is followed by more.
    const std::pair<const char*, const char*> cases[] = {
        {" brenk midi ", "brenk"}, {"BRENK MIDI", "BRENK"},   {"Pellar", "Pellar"},
        {"usb-midi", "usb-midi"},  {"Orlun  Midi", "Orlun"},  {"MIDI", "MIDI"},
        {"ZARN-PAD MIDI 1", "ZARN-PAD MIDI 1"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizedPortName(in), out) << in;
}

TEST_F(HomePageStateTest, TableMatchesFirstInPortOrderThenThisScansProbes)
{
    device("BRENK_1", "BRENK MIDI");
    device("BRENKMINI_1", "Pellar");
    device("ZARN-PAD_3", "usb-midi");
    start();
    // Table matches keep the order the ports were listed in and the probed ZARN-PAD follows them;
    // its card carries the port's id and listed name.
    EXPECT_EQ(cardNames(), (QStringList{"BRENK", "Pellar", "ZARN-PAD"}));
    EXPECT_EQ(state->devices()[2].port, (MidiPort{ids[2], "usb-midi"}));
}

TEST_F(HomePageStateTest, ProbedPortMovesIntoPortOrderFromTheNextScan)
{
    device("ZARN-PAD_3", "usb-midi");
    device("BRENK_1", " brenk midi ");
    device("BRENKMINI_1", "Pellar");
    start();
    // Though listed first, the probed port comes last in the first scan; from the rescan on, its
    // cached result puts it in port order.
    EXPECT_EQ(cardNames(), (QStringList{"BRENK", "Pellar", "ZARN-PAD"}));
    rescan();
    EXPECT_EQ(cardNames(), (QStringList{"ZARN-PAD", "BRENK", "Pellar"}));
    EXPECT_EQ(identifies(*devices[0]), 1) << "the cached result is used";
    EXPECT_EQ(identifies(*devices[1]), 0) << "table matches are never probed";
}

TEST_F(HomePageStateTest, ProbeResultsAreCachedUntilThePortIsUnlisted)
{
    EmulatedDevice& silent = device("ZARN-PAD_3", "usb-midi");
    silent.faults.silent = true;
    QStringList debugLines;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; it
    // reaches the list through this static pointer instead.
    static QStringList* sink = nullptr;
    sink = &debugLines;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { sink->append(message); });
    start();
    // The previous handler is restored right after the scan, so only the scan's messages are
    // collected.
    qInstallMessageHandler(previous);

    EXPECT_TRUE(cardNames().isEmpty());
    EXPECT_EQ(identifies(silent), 1);
    EXPECT_TRUE(state->hasProbeResult(ids[0]));
    EXPECT_EQ(service.connectCount(ids[0]), 0) << "the probe disconnects";
    EXPECT_TRUE(debugLines.contains(QStringLiteral("[_probe] finally reached \u2014 disconnecting usb-midi (id ") +
                                    ids[0] + ")"))
        << debugLines.join('\n').toStdString();

    // A notice scan reuses the cached empty result, unlike Refresh in
    // RefreshProbesAgainAPortWhoseProbeFoundNothing.
    scanOnNotice();
    EXPECT_EQ(identifies(silent), 1) << "a cached none skips the port";

    // Removing the port and rescanning drops its cached result; attached again, it gets a new id,
    // which alone is known afterwards.
    service.removePort(ids[0]);
    rescan();
    EXPECT_FALSE(state->hasProbeResult(ids[0]));

    silent.faults.silent = false;
    const QString again = silent.attach(service, "usb-midi");
    rescan();
    EXPECT_EQ(identifies(silent), 2) << "listed again: probed again";
    EXPECT_EQ(cardNames(), QStringList{"ZARN-PAD"});
    EXPECT_EQ(state->knownIds(), QSet<QString>{again});
}

// A probe whose port went away meanwhile (unplugged and plugged in again) learnt nothing of what
// is on it: the port is asked again at the next scan, and its card shows.
TEST_F(HomePageStateTest, AProbeWhosePortWentAwayMeanwhileIsAskedAgain)
{
    EmulatedDevice& probed = device("ZARN-PAD_3", "usb-midi");
    probed.faults.silent = true;
    timing().probeIdentify = Millis{600000}; // only the port's going ends the probe
    // begin() rather than start(): the scan must still be probing when the port is replugged.
    begin();
    ASSERT_TRUE(waitUntil([&] { return identifies(probed) == 1; }));
    // With the identify wait this long, the replug is what ends the probe, and no result is kept
    // for it.
    service.replugPort(ids[0]);
    settleScan();
    EXPECT_FALSE(state->hasProbeResult(ids[0]));

    probed.faults.silent = false;
    scanOnNotice();
    EXPECT_EQ(identifies(probed), 2);
    EXPECT_EQ(cardNames(), QStringList{"ZARN-PAD"});
}

// A port listed by the scan that has gone by the time its probe connects learnt nothing of what is
// on it: once it is back it is asked, and its card shows.
TEST_F(HomePageStateTest, AProbeWhosePortWentBeforeItsConnectIsAskedOnceItIsBack)
{
    EmulatedDevice& first = device("BRENK_1", "usb-midi");
    EmulatedDevice& second = device("ZARN-PAD_3", "usb-midi");
    // The second port goes as the first is asked.
    first.stallIf = [this](const EmulatedDevice::Request&) {
        // Both devices sit on the generic port name, so both are probed; unplugging the second
        // while the first is asked makes its connect find it gone, and returning false lets the
        // first answer normally.
        service.setPlugged(ids[1], false);
        return false;
    };
    start();
    first.stallIf = {};
    EXPECT_EQ(cardNames(), QStringList{"BRENK"});
    EXPECT_EQ(identifies(second), 0);
    EXPECT_FALSE(state->hasProbeResult(ids[1]));

    service.setPlugged(ids[1], true);
    scanOnNotice();
    EXPECT_EQ(identifies(second), 1);
    EXPECT_EQ(cardNames(), (QStringList{"BRENK", "ZARN-PAD"}));
}

// The user's Refresh asks a port again whose probe found nothing (its reply may have been lost);
// a recognised port keeps its result.
TEST_F(HomePageStateTest, RefreshProbesAgainAPortWhoseProbeFoundNothing)
{
    EmulatedDevice& silent = device("ZARN-PAD_3", "usb-midi");
    EmulatedDevice& answering = device("BRENK_1", "usb-midi");
    silent.faults.silent = true;
    start();
    EXPECT_EQ(cardNames(), QStringList{"BRENK"});

    silent.faults.silent = false;
    // Refresh asks the silent port again, where the notice scan in
    // ProbeResultsAreCachedUntilThePortIsUnlisted did not.
    rescan();
    EXPECT_EQ(identifies(silent), 2);
    EXPECT_EQ(cardNames(), (QStringList{"BRENK", "ZARN-PAD"}));
    EXPECT_EQ(identifies(answering), 1) << "a recognised port is not asked again";
}

TEST_F(HomePageStateTest, OtherUnknownPortsAreNeverProbedNorShown)
{
    EmulatedDevice& synth = device("ZARN-PAD_3", "Some Synth");
    EmulatedDevice& generic = device("NOSUCHMODEL_1", "USB-MIDI ");
    start();
    scanOnNotice();
    EXPECT_EQ(identifies(synth), 0);
    // No result is stored for a port that is neither in the table nor generic, so it is judged by
    // its name at each scan.
    EXPECT_FALSE(state->hasProbeResult(ids[0])) << "examined again at every scan";
    EXPECT_EQ(identifies(generic), 1) << "the generic name in any case, with spaces around";
    EXPECT_TRUE(cardNames().isEmpty()) << "a model name no row has gives no card";
}

// A probe waits for its connect and its identify's own time-out, nothing else: a slow answer
// inside that time-out is taken, a hanging device or a port that cannot be opened gives none.
TEST_F(HomePageStateTest, AProbeIsBoundedByItsConnectAndIdentifyOnly)
{
    struct Case {
        const char* what;
        int replyDelayMs;
        bool portBusy;
        QStringList cards;
    };
    const Case cases[] = {
        {"slow answer", 400, false, {"BRENK", "ZARN-PAD"}},
        {"hanging device", 5000, false, {"BRENK"}},
        {"port held elsewhere", 0, true, {"BRENK"}},
    };
    // Each case starts from nothing: the old state goes first, so it sees none of the removals,
    // then the ports and devices.
    for (const Case& k : cases) {
        state.reset();
        for (const QString& id : ids)
            service.removePort(id);
        devices.clear();
        ids.clear();
        EmulatedDevice& probed = device("ZARN-PAD_3", "usb-midi");
        probed.faults.delayMs = k.replyDelayMs;
        service.setBusy(ids[0], k.portBusy);
        // The slow case's 400 ms reply fits its 2000 ms identify wait; the hanging device's 5000
        // ms reply overruns 100 ms.
        timing().probeIdentify = Millis{k.replyDelayMs == 400 ? 2000 : 100};
        device("BRENK_1", "BRENK");
        start();
        EXPECT_EQ(cardNames(), k.cards) << k.what;
        // Each case keeps a result and leaves the probed port disconnected, whether it answered,
        // hung or could not be opened.
        EXPECT_TRUE(state->hasProbeResult(ids[0])) << k.what;
        EXPECT_EQ(service.connectCount(ids[0]), 0) << k.what;
    }
}

TEST_F(HomePageStateTest, ClosingThePageDuringAProbeEndsQuietly)
{
    EmulatedDevice& silent = device("ZARN-PAD_3", "usb-midi");
    silent.faults.silent = true;
    // Nothing opens an editor here; the callback only satisfies the constructor.
    state = std::make_unique<DesktopHomePageState>(
        service, [](MidiPort, DesktopFilterDevice) -> QCoro::Task<bool> { co_return true; });
    state->initState();
    ASSERT_TRUE(waitUntil([&] { return identifies(silent) == 1; }));
    // The state is freed while the silent device's identify is outstanding; drainEvents lets any
    // posted clean-up run before the connection count is checked.
    state.reset();
    drainEvents();
    EXPECT_EQ(service.connectCount(ids[0]), 0) << "the probe's connection is released";
}

TEST_F(HomePageStateTest, ClosingThePageWhileAScanWaitsForItsMinimumTimeEndsTheScan)
{
    // The leak checker reports the scan's frame if it is left waiting.
    timing().minScan = Millis{3600000};
    int changes = 0;
    state = std::make_unique<DesktopHomePageState>(
        service, [](MidiPort, DesktopFilterDevice) -> QCoro::Task<bool> { co_return true; });
    QObject::connect(state.get(), &DesktopHomePageState::changed, [&] { ++changes; });
    state->initState();
    // With the minimum scan time an hour, the first scan is still waiting when the state is freed.
    ASSERT_TRUE(state->scanning());
    state.reset();
    // The one change is the scan starting; a scan that finished would have added a second.
    EXPECT_EQ(changes, 1) << "the ended scan publishes nothing";
}

TEST_F(HomePageStateTest, SetupNoticesAreDebouncedAndLostDuringAScan)
{
    device("BRENK_1", "BRENK");
    // Poll and debounce are stretched to an hour so only fire() makes them run.
    timing().portPoll = Millis{3600000};
    timing().setupDebounce = Millis{3600000};
    start();
    ASSERT_EQ(scans, 1);
    QTimer& debounce = timerOf(*state, "setupDebounce");

    // Five notices within the debounce leave one timer pending rather than five scans.
    for (int i = 0; i < 5; ++i)
        emit service.setupChanged();
    drainEvents();
    EXPECT_EQ(scans, 1) << "nothing before the debounce has run out";
    ASSERT_TRUE(debounce.isActive());
    fire(debounce);
    EXPECT_EQ(scans, 2);
    settleScan();
    EXPECT_FALSE(debounce.isActive()) << "five notices, one scan";

    timing().minScan = Millis{3600000};
    // Refresh with an hour's minimum scan time keeps this scan running while the notice comes.
    state->refresh();
    ASSERT_TRUE(state->scanning());
    emit service.setupChanged();
    drainEvents();
    EXPECT_FALSE(debounce.isActive()) << "the notice during the scan was dropped";
    // Firing the minimum-time timer ends the scan; the dropped notice has scheduled nothing after
    // it.
    fire(timerOf(*state, "minimumScan"));
    EXPECT_FALSE(state->scanning());
    EXPECT_EQ(scans, 3);
}

TEST_F(HomePageStateTest, PollRescansOnChangedPortsButNotWhileAnEditorIsOpen)
{
    device("BRENK_1", "BRENK");
    timing().portPoll = Millis{3600000};
    start();
    QTimer& poll = timerOf(*state, "portPoll");
    ASSERT_TRUE(poll.isActive());
    fire(poll);
    EXPECT_EQ(scans, 1) << "the same ports: no scan";

    // A port that appears without a setup notice is found by the poll.
    service.blockSignals(true);
    // With signals blocked the new port sends no setup notice, so only the poll can find it.
    device("BRENKMINI_1", "Pellar");
    service.blockSignals(false);
    fire(poll);
    EXPECT_EQ(scans, 2);
    settleScan();
    EXPECT_EQ(cardNames(), (QStringList{"BRENK", "Pellar"}));

    state->openEditor(state->devices()[0]);
    ASSERT_TRUE(waitUntil([this] { return state->editorOpen(); }));
    EXPECT_FALSE(poll.isActive()) << "a suspended poll does not wake the program";
    // listCalls shows whether the poll listed ports at all, not only whether it scanned.
    const int lists = service.listCalls();
    fire(poll);
    drainEvents();
    EXPECT_EQ(service.listCalls(), lists) << "no poll while the editor is open";

    editors.close();
    ASSERT_TRUE(waitUntil([this] { return closedEditors == 1; }));
    EXPECT_FALSE(state->editorOpen());
    EXPECT_TRUE(poll.isActive());
    fire(poll);
    EXPECT_GT(service.listCalls(), lists) << "the poll resumes";
}

TEST_F(HomePageStateTest, WithoutAMidiSystemThePollRestsUntilTheServiceFindsOne)
{
    service.setMidiSystem(false);
    timing().portPoll = Millis{3600000};
    start();
    EXPECT_EQ(cardNames(), QStringList{});
    QTimer& poll = timerOf(*state, "portPoll");
    EXPECT_FALSE(poll.isActive()) << "nothing to list: the poll does not wake the program";
    const int lists = service.listCalls();
    fire(poll); // a tick already due when the MIDI system went
    drainEvents();
    EXPECT_EQ(service.listCalls(), lists) << "no listing without a MIDI system";
    EXPECT_FALSE(poll.isActive());

    service.blockSignals(true);
    device("BRENK_1", "BRENK");
    service.blockSignals(false);
    // With signals unblocked, the service's notice on finding the MIDI system starts the scan.
    service.setMidiSystem(true);
    EXPECT_TRUE(poll.isActive()) << "the poll resumes once the service finds a MIDI system";
    ASSERT_TRUE(waitUntil([this] { return scans == 2; })) << "the service's notice starts a scan";
    settleScan();
    EXPECT_EQ(cardNames(), (QStringList{"BRENK"}));

    service.blockSignals(true);
    device("BRENKMINI_1", "Pellar");
    service.blockSignals(false);
    fire(poll);
    ASSERT_TRUE(waitUntil([this] { return scans == 3; })) << "the resumed poll lists and sees the new port";
    settleScan();
    EXPECT_EQ(cardNames(), (QStringList{"BRENK", "Pellar"}));
}

TEST_F(HomePageStateTest, OpeningACard)
{
    device("BRENK_1", "BRENK MIDI");
    device("ZARN-PAD_3", "ZARN-PAD");
    start();
    ASSERT_EQ(state->devices().size(), 2);
    const Recognized brenk = state->devices()[0];

    // Renamed before the tap: the card still holds the old name, yet the editor is expected to get
    // the name as listed now; the leading space still normalises to BRENK.
    service.renamePort(ids[0], " BRENK MIDI");
    state->openEditor(brenk);
    state->openEditor(state->devices()[1]);
    ASSERT_TRUE(waitUntil([this] { return editors.opened.size() == 1; }));
    drainEvents();
    ASSERT_EQ(editors.opened.size(), 1) << "a second tap while an editor opens is ignored";
    EXPECT_EQ(editors.opened[0].port, (MidiPort{ids[0], " BRENK MIDI"})) << "the port as listed now";
    EXPECT_EQ(editors.opened[0].row.displayName, "BRENK");
    state->openEditor(state->devices()[1]);
    drainEvents();
    EXPECT_EQ(editors.opened.size(), 1) << "nor while it is open";

    editors.close();
    ASSERT_TRUE(waitUntil([this] { return closedEditors == 1; }));

    // The port vanishes while its card still shows.
    service.blockSignals(true);
    // Signals are blocked so the removed port's card still shows when it is tapped.
    service.removePort(ids[1]);
    service.blockSignals(false);
    const int before = scans;
    state->openEditor(state->devices()[1]);
    ASSERT_TRUE(waitUntil([&] { return scans > before; })) << "a vanished port starts a scan";
    EXPECT_EQ(editors.opened.size(), 1) << "and opens nothing";
    settleScan();
    EXPECT_EQ(cardNames(), QStringList{"BRENK"});
}

// A tap on a card that shows opens its editor or says why it cannot: its device gone at that
// moment (the list is scanned again), or the editor failing to show.
TEST_F(HomePageStateTest, ATapOnAShownCardOpensItsEditorOrSaysWhyNot)
{
    enum class Fault { none, deviceGone, editorFails };
    const struct {
        const char* what;
        Fault fault;
        QString said;
    } cases[] = {
        {"the device there", Fault::none, {}},
        {"the device gone at the tap", Fault::deviceGone, "BRENK is not connected."},
        {"the editor failing to show", Fault::editorFails, "BRENK could not be opened: The port is in use."},
    };
    device("BRENK_1", "BRENK MIDI");
    start();
    ASSERT_EQ(cardNames(), QStringList{"BRENK"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The card is taken afresh each round, since the device-gone case scans the list again.
        const Recognized card = state->devices()[0];
        QStringList said;
        // The connection is kept so it can be cut at the end of each case, before said, which the
        // slot refers to, goes out of scope.
        const auto saying = QObject::connect(state.get(), &DesktopHomePageState::cannotOpen,
                                             [&said](const QString& why) { said.append(why); });
        if (c.fault == Fault::deviceGone) {
            service.blockSignals(true); // the list has not heard of it yet
            service.setPlugged(ids[0], false);
            service.blockSignals(false);
        }
        // A non-empty refusal makes FakeEditors::show throw MidiPortError with this text, which
        // the state puts into its message.
        editors.refusal = c.fault == Fault::editorFails ? QStringLiteral("The port is in use.") : QString();
        const qsizetype opened = editors.opened.size();
        state->openEditor(card);
        if (c.fault == Fault::none) {
            ASSERT_TRUE(waitUntil([&] { return editors.opened.size() == opened + 1; }));
            editors.close();
            ASSERT_TRUE(waitUntil([&] { return !state->editorOpen(); }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !said.isEmpty(); }));
            // settleScan waits out any scan the failure started.
            settleScan();
        }
        drainEvents();
        EXPECT_EQ(said, c.said.isEmpty() ? QStringList{} : QStringList{c.said});
        EXPECT_FALSE(state->editorOpen());
        QObject::disconnect(saying);
        if (c.fault == Fault::deviceGone) {
            // The device is plugged back and a notice scan run, so the next case finds its card.
            service.setPlugged(ids[0], true);
            scanOnNotice();
            ASSERT_EQ(cardNames(), QStringList{"BRENK"}) << "back, its card shows again";
        }
    }
    EXPECT_EQ(editors.opened.size(), 1) << "only where nothing stood in the way";
}

} // namespace
