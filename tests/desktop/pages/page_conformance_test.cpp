// The life cycle every editor page shares, run over each emulated model as a row: load, poll,
// preset files, factory reset, and closing the page by its Back control at each wait.

#include "core/devices/factory_defaults.h"
#include "desktop/editor_registry.h"
#include "desktop/navigation.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/image_editor_controller.h"
#include "desktop/pages/pads/pad_controllers.h"
#include "desktop/pages/pads/pad_menus.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_overlay.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_poll.h"
#include "support/scripted_page_ui.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;

// One emulated model; a later model adds one row.
struct PageRow {
    // The fixture names its emulated device after this with "_3" appended, so "BRENK" becomes
    // "BRENK_3".
    const char* name;                                     // its port name, identity and routing key
    // Each pair is the path given to the save dialog and the file the test then expects on disk: a
    // name already ending in the model's extension is kept in any case ("b.BRX"), and any other
    // name gets the extension appended ("c.brxII" becomes "c.brxII.brx").
    std::vector<std::pair<QString, QString>> exportNames; // file chosen -> file written; none: no preset files
    QString exportDefaultName;                            // offered for the unit the fixture selects
    // Rows without it skip the reset test and every wait whose name starts with "reset".
    bool factoryReset;
    // Turns on the "reset: global re-read" wait in the closing test.
    bool resetRereadsGlobal;                              // a reset re-reads both blocks, global first
    // For ZARN-PAD the constructor writes 2 into byte 10 of area 4.
    int presetByte = 0;       // where the global block names the current unit; the fixture stores 2 there
    int unitIndex = 2;        // the unit that byte selects
    QString unitText = QStringLiteral("Preset 3"); // how the texts name that unit
    QString sizeUnit = QStringLiteral(" B");       // after the length in the format error
    int hardwareByte = 1;     // a global byte the hardware changes
    bool userBlock = true;        // else one settings image in area 4
    bool readsOneRecord = false;  // the load reads the current preset only
};

// Shared by the pad rows, whose texts name the unit in lower case.
const QString padPreset = QStringLiteral("preset 3");
// Makes the pad rows' format error read like "File format error (127 bytes, expected 128)".
const QString bytes = QStringLiteral(" bytes");

// Rows that give only their first five values keep the member defaults: preset byte 0, unit 2,
// "Preset 3", " B", hardware byte 1, a user block, and a full load of it.
const PageRow rows[] = {
    {"BRENK", {{"a", "a.brx"}, {"b.BRX", "b.BRX"}, {"c.brxII", "c.brxII.brx"}}, "brenk-preset3.brx", true, false},
    {"BRENKII", {{"a", "a.brxII"}, {"b.BrXiI", "b.BrXiI"}, {"c.brx", "c.brx.brxII"}}, "brenkii-preset3.brxII", true, false},
    {"BRENKMini", {}, {}, true, true},
    {"ZARN-PAD", {{"a", "a.znp"}, {"b.ZNP", "b.ZNP"}, {"c.zpk", "c.zpk.znp"}}, "zarn-pad-preset3.znp", true, true,
     10, 2, padPreset, bytes, 1},
    {"ZARN-PAD POCKET", {{"a", "a.zpk"}, {"b.ZpK", "b.ZpK"}, {"c.znp", "c.znp.zpk"}}, "zarn-pad-pocket-preset3.zpk",
     true, true, 7, 2, padPreset, bytes, 1},
    {"NIMBOPAD MINI", {{"a", "a.nmp"}, {"b.NMP", "b.NMP"}}, "nimbopad-mini-preset3.nmp", false, false, 7, 2,
     padPreset, bytes, 1},
    // Mode byte 2 acts as CC Mode.
    {"ZARN-MIXER", {{"a", "a.zarn"}, {"b.Zarn", "b.Zarn"}}, "zarn-mixer-cc.zarn", true, false, 0, 1,
     QStringLiteral("CC Mode"), bytes, 0},
    {"TREVAN", {}, {}, false, false, 0, 2, QStringLiteral("Preset 3"), QStringLiteral(" B"), 1, false, false},
    {"TREVANPLUS", {}, {}, false, false, 0, 2, QStringLiteral("Preset 3"), QStringLiteral(" B"), 1, false, false},
    {"DOVREL PRO", {{"a", "a.dovrel"}, {"b.DoVrEl", "b.DoVrEl"}, {"c.brx", "c.brx.dovrel"}}, "dovrel-preset3.dovrel",
     false, false, 0, 2, QStringLiteral("Preset 3"), QStringLiteral(" B"), 1, true, true},
};

// Googletest calls this to print a parameter, so failures name the model instead of dumping the
// struct's bytes.
void PrintTo(const PageRow& row, std::ostream* out)
{
    *out << row.name;
}

// Exists only to carry a signal that HoldingUi can await; one emission of opened releases one held
// dialog.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Answers dialogs from the script, or holds one open until the gate opens (as a real dialog
// stays open while the user thinks).
class HoldingUi : public ScriptedPageUi {
public:
    // Selects the one dialog kind that waits at the gate; the other two answer from the script at
    // once.
    enum class Hold { None, SaveDialog, OpenDialog, Confirm };
    Hold hold = Hold::None;
    // True only while a dialog is suspended at the gate, so the closing test can see the wait was
    // reached and that it later ended.
    bool holding = false;
    Gate gate;

    // A held dialog answers only after the gate opens, possibly after its page has been closed,
    // and then answers as the script says.
    QCoro::Task<std::optional<bool>> confirm(QString title, QString text, QString cancel, QString ok) override
    {
        if (hold == Hold::Confirm)
            co_await waitAtGate();
        co_return co_await ScriptedPageUi::confirm(title, text, cancel, ok);
    }
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString title, QString name, QString extension) override
    {
        if (hold == Hold::SaveDialog)
            co_await waitAtGate();
        co_return co_await ScriptedPageUi::chooseSaveFile(title, name, extension);
    }
    QCoro::Task<std::optional<QString>> chooseOpenFile(QString title, QString extension) override
    {
        if (hold == Hold::OpenDialog)
            co_await waitAtGate();
        co_return co_await ScriptedPageUi::chooseOpenFile(title, extension);
    }

private:
    // Sets holding before suspending, so a caller polling holding sees it as soon as the dialog is
    // parked; it resumes at the next emission of opened.
    QCoro::Task<void> waitAtGate()
    {
        holding = true;
        co_await qCoro(&gate, &Gate::opened);
        holding = false;
    }
};

// The file and reset actions of the models with a global and a user block.
BlockEditorController& blocks(EditorPageController& page)
{
    // Unchecked cast: the page must really be a BlockEditorController, so callers reach it only
    // for rows that have preset files or a factory reset.
    return static_cast<BlockEditorController&>(page);
}

// Returns a reference, so other pages get a function-local static empty optional that stays valid
// after the call returns.
const std::optional<PresetFile>& presetFileOf(EditorPageController& page)
{
    static const std::optional<PresetFile> none;
    const auto* block = qobject_cast<BlockEditorController*>(&page);
    return block ? block->model().presetFile : none;
}

// Runs the event loop as the application does, deferred deletes included, until the condition holds.
bool waitDelivering(const std::function<bool()>& condition)
{
    // Each check first sends pending DeferredDelete events, so widgets released with deleteLater
    // are actually destroyed and a QPointer to them can turn null.
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
    });
}

// Lets every wait that the close ended resume: the ends are posted, and a marker posted after
// them runs after them.
void letWaitsEnd()
{
    // The first marker runs after the resumptions the close already posted; the second round
    // covers anything those resumptions post in turn.
    for (int round = 0; round < 2; ++round) {
        bool passed = false;
        // A zero-delay timer on qApp queues the marker behind the events already posted.
        QTimer::singleShot(0, qApp, [&passed] { passed = true; });
        ASSERT_TRUE(waitUntil([&] { return passed; }));
    }
}

class PageConformance : public ::testing::TestWithParam<PageRow> {
protected:
    PageConformance() : device(QStringLiteral("%1_3").arg(GetParam().name))
    {
        configureEmulatedModel(device, QString::fromLatin1(GetParam().name));
        // The global block thus selects unit 2, which is unitIndex's default and the value every
        // row gives.
        device.ram(4)[static_cast<std::size_t>(GetParam().presetByte)] = 2;
        // Fills the user block with 0,1,...,6,0,1,..., so one unit's bytes differ from the 0x55
        // fill the import test uses.
        if (device.hasArea(5))
            for (std::size_t i = 0; i < device.ram(5).size(); ++i)
                device.ram(5)[i] = static_cast<std::uint8_t>(i % 7);
        // The returned id is what the closing test passes to connectCount to see that the page let
        // go of the port.
        portId = device.attach(service, GetParam().name);
        // A first page underneath means the editor pushed by open() is never the stack's only
        // page.
        stack.addWidget(new QWidget);
        stack.show();
    }

    // Closes any page a test left open while the device, service and ui members it uses still
    // exist; those are destroyed only after this body runs.
    ~PageConformance() override
    {
        if (view)
            closeByBack();
    }

    // Returns as soon as the page is pushed, with its load possibly still running; the closing
    // test relies on this to catch the load's own requests.
    EditorPageController& open()
    {
        const auto row = matchDesktopDevice(QString::fromLatin1(GetParam().name));
        const MidiPort port{portId, GetParam().name};
        QWidget* made = editorFor(port, *row, service);
        view = qobject_cast<EditorPageView*>(made);
        EXPECT_TRUE(view) << "an editor page serves the row";
        // Routes the page's dialogs and toasts to the scripted ui; one test later switches this to
        // the view itself.
        view->controller().setUi(&ui);
        stack.push(view);
        return view->controller();
    }

    EditorPageController& openLoaded()
    {
        auto& page = open();
        EXPECT_TRUE(waitUntil([&] { return !page.loading(); }));
        EXPECT_FALSE(page.errorText());
        return page;
    }

    // Clicks the real Back button and waits for the page widget to be destroyed, which is when the
    // QPointer goes null.
    void closeByBack()
    {
        QTest::mouseClick(view->appBar()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitDelivering([&] { return view.isNull(); }));
    }

    bool logged(const std::function<bool(const Request&)>& match) const
    {
        return std::any_of(device.log().begin(), device.log().end(), match);
    }

    // Returns the full path inside the temporary directory, for use as a scripted open path.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return file.fileName();
    }

    ShortTimings timings;
    QTemporaryDir dir;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    PageStack stack;
    HoldingUi ui;
    QPointer<EditorPageView> view;
};

TEST_P(PageConformance, LoadsTheModelThenPollsAndFollowsTheHardware)
{
    auto& page = openLoaded();
    const auto& log = device.log();
    ASSERT_FALSE(log.empty());
    // Command 0x11 is the one the closing test's "load: identify" wait holds.
    EXPECT_EQ(log.front().command, 0x11) << "identify first";
    long long global = 0, user = 0;
    // Sums the lengths of all 0x23 requests per area, so split reads count the same as one whole
    // read.
    for (const Request& r : log) {
        global += r.command == 0x23 && r.area == 4 ? r.length : 0;
        user += r.command == 0x23 && r.area == 5 ? r.length : 0;
    }
    // A settings image is read twice: the second read confirms the first.
    const long long globalReads = dynamic_cast<ImageEditorController*>(&page) ? 2 : 1;
    // For a 64-byte global block, an image page must have read 128 bytes and any other page 64.
    EXPECT_EQ(global, globalReads * static_cast<long long>(device.ram(4).size()));
    const auto& file = presetFileOf(page);
    const long long userSize = device.hasArea(5) ? static_cast<long long>(device.ram(5).size()) : 0;
    // A one-record load reads exactly one unit's size; otherwise the whole user area, or nothing
    // where there is no area 5.
    EXPECT_EQ(user, GetParam().readsOneRecord ? file->unitSize : userSize);

    device.clearLog();
    ASSERT_TRUE(pollOnce(page));
    EXPECT_TRUE(logged([](const Request& r) { return r.area == 4; })) << "the poll reads the global block";
    const int rebuilds = ui.rebuilds;
    const auto at = static_cast<std::size_t>(GetParam().hardwareByte);
    // Flipping the lowest bit always yields a different value, whatever the byte held, so the next
    // poll must see a change and rebuild.
    device.setBytes(4, static_cast<long long>(at), {static_cast<std::uint8_t>(device.ram(4)[at] ^ 1)}); // changed on the hardware
    ASSERT_TRUE(pollOnce(page));
    ASSERT_TRUE(waitUntil([&] { return ui.rebuilds > rebuilds; }));
    // After the rebuild the page must not be left both polling and busy.
    EXPECT_FALSE(page.pollInFlight() && page.busy());
}

TEST_P(PageConformance, ExportsAndImportsTheCurrentUnit)
{
    if (GetParam().exportNames.empty())
        GTEST_SKIP() << "the model exchanges no files";
    auto& page = openLoaded();
    // The row has files, so the page has a preset file and this dereference holds.
    const int size = presetFileOf(page)->unitSize;
    // With the default unit 2 and a 128-byte unit the offset is 256.
    const long long offset = static_cast<long long>(GetParam().unitIndex) * size;
    const QString unitText = GetParam().unitText;
    const Bytes unit = device.bytes(5, offset, static_cast<std::size_t>(size));
    for (const auto& [chosen, written] : GetParam().exportNames) {
        ui.savePath = dir.filePath(chosen);
        const auto toasts = ui.toasts.size();
        blocks(page).exportPreset();
        // Each export is awaited by its toast before the next name is tried.
        ASSERT_TRUE(waitUntil([&] { return ui.toasts.size() > toasts; }));
        EXPECT_EQ(ui.toasts.last(), "Exported " + unitText);
        QFile file(dir.filePath(written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << written.toStdString();
        EXPECT_EQ(toBytes(file.readAll()), unit) << written.toStdString();
    }
    EXPECT_EQ(ui.saveTitle, "Export " + unitText);
    EXPECT_EQ(ui.saveDefaultName, GetParam().exportDefaultName);

    // One byte short of a unit, so the import must refuse it with a format error naming both
    // lengths.
    ui.openPath = writeFile("short", QByteArray(size - 1, '\x01'));
    blocks(page).importPreset();
    const QString formatError =
        QStringLiteral("File format error (%1%2, expected %3)").arg(size - 1).arg(GetParam().sizeUnit).arg(size);
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.last() == formatError; }));

    // Overwrites the unit with 0x55, so only a real import can bring back the exported bytes.
    device.setBytes(5, offset, Bytes(static_cast<std::size_t>(size), 0x55));
    ui.openPath = dir.filePath(GetParam().exportNames.front().second);
    device.clearLog();
    blocks(page).importPreset();
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.last() == "Imported into " + unitText; }));
    EXPECT_EQ(device.bytes(5, offset, static_cast<std::size_t>(size)), unit) << "the exported file went back";
    // The import must have written (0x22) at the unit's start offset.
    EXPECT_TRUE(logged([&](const Request& r) { return r.command == 0x22 && r.address == offset; }));
}

TEST_P(PageConformance, OneImportOrResetAtATimeAndAFailedResetSaysSo)
{
    if (!GetParam().factoryReset)
        GTEST_SKIP() << "the model has no factory reset";
    auto& page = openLoaded();
    // Holding every write keeps the first reset in flight, so the next two calls meet a busy page.
    device.stallIf = [](const Request& r) { return r.command == 0x22; };
    blocks(page).factoryReset();
    ASSERT_TRUE(waitUntil([&] { return page.busy() && logged([](const Request& r) { return r.command == 0x22; }); }));
    blocks(page).factoryReset();
    blocks(page).importPreset();
    // One refusal per action the page offers: pages without a preset file refuse only the second
    // reset.
    const QStringList refused(presetFileOf(page) ? 2 : 1, "Another import or reset is still running");
    EXPECT_EQ(ui.toasts, refused);
    // The held write times out.
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.last() == "Factory reset failed"; }));
    // The failure must clear the busy state as well as report it.
    EXPECT_FALSE(page.busy());
}

TEST_P(PageConformance, ABusyTextCoversThePageWhileItsHoldLasts)
{
    auto& page = openLoaded();
    // The real screen is needed, since only the view puts up the overlay.
    view->controller().setUi(view); // the real screen this time
    const auto overlay = [&] { return view->findChild<BusyOverlay*>(QStringLiteral("busyOverlay")); };
    {
        // The overlay lasts as long as the returned hold; leaving this scope releases it.
        const auto hold = page.holdBusy(QStringLiteral("Erasing sectors..."));
        ASSERT_TRUE(overlay());
        EXPECT_TRUE(overlay()->isVisible());
        EXPECT_EQ(overlay()->text(), "Erasing sectors...");
        // The overlay must match the screen's parent, covering the body while leaving the app bar
        // and its Back button uncovered.
        EXPECT_EQ(overlay()->geometry(), view->screen()->parentWidget()->geometry()) << "the body, under the app bar";
        EXPECT_FALSE(view->screen()->isEnabled()) << "nothing beneath takes focus";
    }
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_TRUE(view->screen()->isEnabled());
    const auto quiet = page.holdBusy();
    EXPECT_FALSE(overlay()->isVisible()) << "a hold without a text shows nothing";
}

// Where a page can be closed while it waits, and what starts that wait.
struct Wait {
    // A name starting with "reset" marks a wait that rows without a factory reset skip.
    const char* what;
    bool afterLoad;                                 // the wait comes after a finished load
    std::function<bool(const Request&)> stallIf;    // the device holds this request
    HoldingUi::Hold dialog;                         // or the page waits at this dialog
    // Starts the wait on a loaded page; load waits use a no-op, since open() itself starts the
    // load.
    std::function<void(EditorPageController&)> start;
    // Skipped for rows with no export names.
    bool needsFiles;
    bool needsGlobalReread = false;
    bool needsUserBlock = false;
};

TEST_P(PageConformance, ClosingByBackAtEveryWaitStopsQuietly)
{
    // Only closing (or, for a write, its answer) can end a wait here: no time-out runs out during
    // the test.
    timing().identify = timing().read = timing().write = Millis{600000};
    const auto read = [](int area) { return [area](const Request& r) { return r.command == 0x23 && r.area == area; }; };
    const auto write = [](const Request& r) { return r.command == 0x22; };
    const auto nothing = std::function<void(EditorPageController&)>([](EditorPageController&) {});
    // Matches a global read only once a write has been logged, so the reset's re-read is held
    // rather than the poll's.
    const auto globalAfterWrite = [this](const Request& r) {
        return r.command == 0x23 && r.area == 4 && logged([](const Request& w) { return w.command == 0x22; });
    };
    const Wait waits[] = {
        {"load: identify", false, [](const Request& r) { return r.command == 0x11; }, HoldingUi::Hold::None, nothing, false},
        {"load: first read", false, read(4), HoldingUi::Hold::None, nothing, false},
        {"load: second read", false, read(5), HoldingUi::Hold::None, nothing, false, false, true},
        {"poll: read", true, read(4), HoldingUi::Hold::None, [](EditorPageController& p) { p.poll(); }, false},
        {"export: read", true, read(5), HoldingUi::Hold::None, pageAction(&BlockEditorController::exportPreset), true},
        {"export: dialog", true, {}, HoldingUi::Hold::SaveDialog, pageAction(&BlockEditorController::exportPreset), true},
        {"import: dialog", true, {}, HoldingUi::Hold::OpenDialog, pageAction(&BlockEditorController::importPreset), true},
        {"import: write", true, write, HoldingUi::Hold::None, pageAction(&BlockEditorController::importPreset), true},
        {"import: re-read", true, read(5), HoldingUi::Hold::None, pageAction(&BlockEditorController::importPreset), true},
        {"reset: dialog", true, {}, HoldingUi::Hold::Confirm, pageAction(&BlockEditorController::factoryReset), false},
        {"reset: write", true, write, HoldingUi::Hold::None, pageAction(&BlockEditorController::factoryReset), false},
        {"reset: re-read", true, read(5), HoldingUi::Hold::None, pageAction(&BlockEditorController::factoryReset), false},
        {"reset: global re-read", true, globalAfterWrite, HoldingUi::Hold::None,
         pageAction(&BlockEditorController::factoryReset), false, true},
    };
    // Every wait reuses this test's one device and fixture, opening a fresh page each time.
    for (const Wait& w : waits) {
        const bool isReset = std::string_view(w.what).starts_with("reset");
        if ((w.needsFiles && GetParam().exportNames.empty()) || (w.needsGlobalReread && !GetParam().resetRereadsGlobal)
            || (w.needsUserBlock && !GetParam().userBlock) || (isReset && !GetParam().factoryReset))
            continue;
        SCOPED_TRACE(w.what);
        device.clearLog();
        ui.toasts.clear();
        ui.hold = w.dialog;
        bool stalled = false;
        // Once one request matches, stalled stays true, and the short-circuit then holds every
        // later request without asking the predicate.
        const auto holdRequests = [&] {
            if (w.stallIf)
                device.stallIf = [&](const Request& r) { return stalled = stalled || w.stallIf(r); };
        };
        // Load waits must hold requests before the page opens; the others only after the load
        // finishes, so the load itself runs through.
        if (!w.afterLoad)
            holdRequests();
        auto& page = open();
        if (w.afterLoad) {
            ASSERT_TRUE(waitUntil([&] { return !page.loading(); }));
            // Gives the import waits a file exactly one unit long to open.
            if (const auto& file = presetFileOf(page))
                ui.openPath = writeFile("in.bin", QByteArray(file->unitSize, '\x01'));
            holdRequests();
        }
        // A dialog wait is reached once the dialog parks at the gate; any other wait once the
        // device holds a request.
        const auto reachedWait = [&] { return w.dialog != HoldingUi::Hold::None ? ui.holding : stalled; };
        w.start(page);
        ASSERT_TRUE(waitUntil(reachedWait));

        closeByBack();
        // Counted right after the close, so any request the ended waits send shows up as growth.
        const auto requests = device.log().size();
        // Releasing the dialog only now makes it return to a page that is already gone.
        if (ui.holding)
            emit ui.gate.opened(); // the dialog ends after its page
        // A held write is answered after its page has gone: a write is never cut off by Back.
        device.stallIf = {};
        device.answerHeld();
        // Done once no dialog is held and the page no longer has the port open.
        ASSERT_TRUE(waitDelivering([&] { return !ui.holding && service.connectCount(portId) == 0; }));
        letWaitsEnd();
        EXPECT_EQ(device.log().size(), requests) << "nothing is sent after the close";
        EXPECT_TRUE(ui.toasts.isEmpty()) << ui.toasts.join(", ").toStdString();
        // Cleared again, since the device is reused for the next wait.
        device.stallIf = {};
    }
}

// Test names must be identifiers, so every non-alphanumeric character becomes "_": "ZARN-PAD
// POCKET" becomes "ZARN_PAD_POCKET".
INSTANTIATE_TEST_SUITE_P(Models, PageConformance, ::testing::ValuesIn(rows),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

} // namespace

#include "page_conformance_test.moc"
