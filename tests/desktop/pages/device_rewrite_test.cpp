// Leaving a page while it rewrites what its device stores, opened from its card as the user
// would. Every sequence of more than one write holds the page: Back is disabled and the busy text
// says what runs, closing the window asks first, the sequence runs to its end and the device holds
// every new byte; a failure inside the sequence ends it at once with its notice.

#include "desktop/desktop_app.h"

#include "core/devices/brenk/brenk_data.h"
#include "core/stop_signals.h"
#include "core/devices/orlun/wav_resampler.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_overlay.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/app_with_controller.h"
#include "support/async.h"
#include "support/debug_log_capture.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_poll.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <string_view>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;

constexpr int writeCommand = 0x22;
constexpr int allPresetsSize = 262144;

const QString quitQuestion = QStringLiteral("A write to the device is still running. Quit anyway?");

// What the files of the imports hold: no two neighbouring bytes alike, so a chunk written to the
// wrong place or twice shows.
Bytes fileContent(int size)
{
    Bytes bytes(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x10 + (i * 7) % 0x61);
    return bytes;
}

bool writeFile(const QString& path, const Bytes& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const auto size = static_cast<qint64>(bytes.size());
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
}

bool writeFile(const QString& path, int size)
{
    return writeFile(path, fileContent(size));
}

void pickMenu(EditorPageView& page, const QString& text)
{
    ASSERT_TRUE(page.menuButton()->isEnabled());
    for (QAction* action : page.menuButton()->menu()->actions())
        if (action->text() == text) {
            action->trigger();
            return;
        }
    FAIL() << "no menu entry " << text.toStdString();
}

ModalDialog* openDialog(QWidget& window)
{
    const auto open = ModalDialog::openDialogs(&window);
    return open.isEmpty() ? nullptr : open.back();
}

QPushButton* buttonOf(ModalDialog* dialog, const QString& text)
{
    for (auto* button : dialog->content()->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void answerDialog(QWidget& window, const QString& button)
{
    ASSERT_TRUE(waitUntil([&] { return openDialog(window) != nullptr; }));
    QPushButton* chosen = buttonOf(openDialog(window), button);
    ASSERT_TRUE(chosen) << button.toStdString();
    chosen->click();
}

// Closes the window as its close button does: through the window system.
bool closeWindow(QWidget& window)
{
    return window.windowHandle()->close();
}

// A write that changes memory; a commit carries no data.
bool isDataWrite(const Request& r)
{
    return r.command == writeCommand && !r.data.empty();
}

// What the device holds in that range, through its memory map where it has one.
Bytes stored(EmulatedDevice& device, int area, long long address, long long length)
{
    if (MemoryMap* map = device.memoryMap())
        return map->read(area, address, length).value_or(Bytes{});
    return device.bytes(area, address, static_cast<std::size_t>(length));
}

QPushButton* visibleButton(QWidget& page, const QString& text)
{
    for (auto* button : page.findChildren<QPushButton*>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// One sequence of more than one write, started as the user starts it.
struct Sequence {
    const char* what;
    const char* model; // the port's name and the emulated model
    const char* identity;
    // Starts the sequence through the page's menu, buttons and dialogs; files go into the folder.
    std::function<void(QWidget& window, EditorPageView& page, const QString& folder)> start;
    QString busyText;
    QString doneNotice; // how the notice of a sequence that ran to its end begins
    QString failureNotice;
    int newBytes;        // written in chunks, from the sequence's first data write on
    int writeRequests;   // every write of the sequence: chunks, commits, refreshes
    bool fromFile;       // the new bytes are the start of the file (fileContent)
    int failingWrite = 2; // the write that fails in the failure run: the one after the first chunk
    // Brings the page to where the sequence starts, before the sequence's requests are counted.
    std::function<void(EditorPageView& page, const EmulatedDevice& device)> prepare = nullptr;
};

// Opens a file of that size with the page's menu entry, through the real file dialog.
auto importing(const char* entry, const char* name, int size)
{
    return [=](QWidget& window, EditorPageView& page, const QString& folder) {
        const QString path = folder + "/" + name;
        ASSERT_TRUE(writeFile(path, size));
        pickMenu(page, entry);
        ASSERT_TRUE(typeIntoFileDialog(window, path));
    };
}

// The Dovrel's sequencer, its current pattern read and in that mode (0 drum, 2 live).
auto dovrelSequencer(int mode)
{
    return [=](EditorPageView& view, const EmulatedDevice& device) {
        DovrelPageController& ctl = static_cast<DovrelDesktopPage&>(view).page();
        ctl.glob.seq.modes[static_cast<std::size_t>(ctl.patternIndex())].value = mode;
        ctl.selectSection(dovrel_section::sequencer); // the keyboard is told: a write of its own
        ASSERT_TRUE(waitUntil([&] {
            const auto& log = device.log();
            return ctl.recordState(ctl.patternIndex()) == RecordState::Loaded &&
                   std::any_of(log.begin(), log.end(), [](const Request& r) { return r.command == writeCommand; });
        }));
    };
}

// Clicks the page's button of that text, then answers the dialog it opens, where it opens one.
auto clicking(const char* button, std::function<void(QWidget&, const QString&)> thenDialog)
{
    return [=](QWidget& window, EditorPageView& view, const QString& folder) {
        ASSERT_TRUE(waitUntil([&] { return visibleButton(view, button) != nullptr; }));
        visibleButton(view, button)->click();
        if (thenDialog)
            thenDialog(window, folder);
    };
}

// A MIDI file of one track with one drum note.
const Bytes oneNoteMidi{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60,          //
                        'M', 'T', 'r', 'k', 0, 0, 0, 12,                               //
                        0x00, 0x99, 36, 100, 0x60, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};

void importOneNoteMidi(QWidget& window, const QString& folder)
{
    const QString path = folder + "/beat.mid";
    ASSERT_TRUE(writeFile(path, oneNoteMidi));
    ASSERT_TRUE(typeIntoFileDialog(window, path));
}

// Two frames of 8-bit silence.
const Bytes silentWav{'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                      0x80, 0xBB, 0, 0, 0x80, 0xBB, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 128, 128};
// The cabinet header ahead of the samples and the samples of the impulse response.
constexpr int irUploadSize = 20 + wav::irBytes;

constexpr int chunks(int bytes)
{
    return (bytes + 1023) / 1024;
}

const Sequence sequences[] = {
    {"keyboard factory reset", "BRENK", "BRENK_5",
     [](QWidget& window, EditorPageView& page, const QString&) {
         pickMenu(page, "Reset to factory");
         answerDialog(window, "Reset");
     },
     "Resetting to factory…", "Factory restored", "Factory reset failed", BrenkLayout::userSize,
     chunks(BrenkLayout::userSize), false},
    {"BrenkII preset import", "BRENKII", "BRENKII_5", importing("Import preset (.brxII)", "p.brxII", 2504),
     "Importing…", "Imported into Preset 1", "Import failed", 2504, chunks(2504), true},
    {"ZarnPad preset import", "ZARN-PAD", "ZARN-PAD_3", importing("Import preset (.znp)", "p.znp", 3539),
     "Importing…", "Imported into preset", "Import failed", 3539, chunks(3539), true},
    {"ZarnPadMin preset import", "ZARN-PAD POCKET", "ZARN-PAD POCKET_3",
     importing("Import preset (.zpk)", "p.zpk", 2931), "Importing…", "Imported into preset", "Import failed", 2931,
     chunks(2931), true},
    {"NimboPadMin preset import", "NIMBOPAD MINI", "NIMBOPAD MINI_3",
     importing("Import preset (.nmp)", "p.nmp", 4723), "Importing…", "Imported into preset", "Import failed", 4723,
     chunks(4723), true},
    {"ZarnMixer mode import", "ZARN-MIXER", "ZARN-MIXER_3", importing("Import config (.zarn)", "m.zarn", 3141),
     "Importing…", "Imported into", "Import failed", 3141, chunks(3141), true},
    {"Dovrel preset import", "DOVREL PRO", "DOVREL PRO_3", importing("Import preset (.dovrel)", "p.dovrel", 18915),
     "Importing…", "Imported into Preset", "Import failed", 18915, chunks(18915), true},
    {"Dovrel .mid import", "DOVREL PRO", "DOVREL PRO_3", clicking("Import .mid", importOneNoteMidi), "Importing…",
     "Imported 1 notes", "Import write failed", 1056, chunks(1056) + 1, false, 2, dovrelSequencer(0)},
    {"Dovrel live buffer clear", "DOVREL PRO", "DOVREL PRO_3", clicking("Clear", nullptr), "Clearing…",
     "Live buffer cleared", "Clear failed", 8192, chunks(8192) + 1, false, 2, dovrelSequencer(2)},
    {"cabinet box preset import", "ORLUN", "ORLUN_3", importing("Import preset (.olx)", "p.olx", 7208), "Importing…",
     "Imported", "Import failed", 7208, chunks(7208) + 1, true},
    // One chunk and its refresh; a failed refresh is not looked at, so the failure is the chunk's.
    {"cabinet box equaliser import", "ORLUN", "ORLUN_3", importing("Import EQ (.oeq)", "e.oeq", 40), "Importing…",
     "Imported", "Import failed", 40, 2, true, 1},
    {"cabinet box impulse response upload", "ORLUN", "ORLUN_3",
     [](QWidget&, EditorPageView& page, const QString& folder) {
         const QString path = folder + "/silence.wav";
         ASSERT_TRUE(writeFile(path, silentWav));
         static_cast<OrlunDesktopPage&>(page).page().resample({QStringLiteral("silence.wav"), path});
     },
     "Resampling…", "IR loaded", "Write failed", irUploadSize, chunks(irUploadSize) + 1, false},
    {"cabinet box preset store", "ORLUN", "ORLUN_3",
     [](QWidget&, EditorPageView& page, const QString&) {
         static_cast<OrlunDesktopPage&>(page).page().saveEffect(3, QStringLiteral("Mine"));
     },
     "Saving…", "Saved", "Write failed", 24, 2, false},
    {"cabinet box factory restore", "ORLUN", "ORLUN_3",
     [](QWidget& window, EditorPageView& page, const QString& folder) {
         ASSERT_TRUE(writeFile(folder + "/assets/bin/ZOF.bin", allPresetsSize));
         static_cast<OrlunDesktopPage&>(page).page().setAssetsDir(folder + "/assets");
         pickMenu(page, "Restore factory");
         answerDialog(window, "Restore");
     },
     "Restoring…", "Factory restored", "Write failed", allPresetsSize, chunks(allPresetsSize), true},
    {"cabinet box all-presets import", "ORLUN", "ORLUN_3",
     importing("Import all presets (.aolx)", "all.aolx", allPresetsSize), "Importing all…", "Imported",
     "Write failed", allPresetsSize, chunks(allPresetsSize), true},
    {"foot controller image import", "TREVANPLUS", "TREVANPLUS_12", importing("Import .trvp…", "setup.trvp", 23646),
     "Importing…", "Imported", "Import failed", 23646, chunks(23646), true},
};

// The home page with one controller and its page, opened from the card.
class OpenedPage : public AppWithController {
public:
    explicit OpenedPage(const Sequence& sequence) : AppWithController(sequence.identity, sequence.model)
    {
        // Only the device's answer ends a held request: no time-out runs out during the test.
        timing().write = timing().erase = Millis{600000};
    }

    using AppWithController::open;
    void open(const Sequence& sequence)
    {
        ASSERT_NO_FATAL_FAILURE(open());
        if (sequence.prepare)
            sequence.prepare(*page, device);
    }

    // Starts the sequence with the device holding its second write (the first chunk answered).
    void startHeld(const Sequence& sequence)
    {
        held = false;
        int writes = 0;
        device.stallIf = [this, writes](const Request& r) mutable {
            if (held || r.command != writeCommand || ++writes < 2)
                return false;
            held = true;
            return true;
        };
        sequence.start(app, *page, folder.path());
        ASSERT_TRUE(waitUntil([&] { return held; }));
    }

    BusyOverlay* overlay() const { return page->findChild<BusyOverlay*>(QStringLiteral("busyOverlay")); }

    // The writes from that place in the log on.
    std::vector<Request> writesFrom(std::size_t start) const
    {
        std::vector<Request> out;
        for (std::size_t i = start; i < device.log().size(); ++i)
            if (device.log()[i].command == writeCommand)
                out.push_back(device.log()[i]);
        return out;
    }

    QTemporaryDir folder;
    bool held = false;
};

// The question closing the window asks; null when none is open.
ModalDialog* quitQuestionShown(QWidget& window)
{
    ModalDialog* question = openDialog(window);
    if (!question)
        return nullptr;
    for (auto* label : question->content()->findChildren<QLabel*>())
        if (label->text() == quitQuestion)
            return question;
    return nullptr;
}

// The data chunks of a sequence, in order from its first: one run of addresses, as the device
// now holds them.
void expectWrittenWhole(OpenedPage& h, const Sequence& sequence, const std::vector<Request>& writes)
{
    EXPECT_EQ(static_cast<int>(writes.size()), sequence.writeRequests) << "every write went out, once";
    const auto first = std::find_if(writes.begin(), writes.end(), isDataWrite);
    ASSERT_NE(first, writes.end());
    Bytes sent;
    for (auto it = first; it != writes.end() && static_cast<int>(sent.size()) < sequence.newBytes; ++it) {
        ASSERT_TRUE(isDataWrite(*it));
        EXPECT_EQ(it->address, first->address + static_cast<long long>(sent.size())) << "chunks in order";
        sent.insert(sent.end(), it->data.begin(), it->data.end());
    }
    ASSERT_EQ(static_cast<int>(sent.size()), sequence.newBytes);
    if (sequence.fromFile) {
        EXPECT_EQ(sent, fileContent(sequence.newBytes)) << "the file's bytes";
    }
    EXPECT_EQ(stored(h.device, first->area, first->address, sequence.newBytes), sent)
        << "the device holds every new byte";
}

// One sequence: held after its first chunk, then run to its end, then failed part-way.
void heldRunAndFailed(const Sequence& sequence)
{
    OpenedPage h(sequence);
    ASSERT_NO_FATAL_FAILURE(h.open(sequence));
    std::size_t start = h.device.log().size();
    ASSERT_NO_FATAL_FAILURE(h.startHeld(sequence));
    QToolButton* back = h.page->appBar()->backButton();
    EXPECT_FALSE(back->isEnabled());
    ASSERT_TRUE(h.overlay() && h.overlay()->isVisible());
    EXPECT_EQ(h.overlay()->text(), sequence.busyText);
    clickThroughWindow(back);
    drainEvents();
    ASSERT_EQ(h.app.pages()->depth(), 2) << "Back does not leave it half-way";
    ASSERT_TRUE(h.page);
    const std::size_t beforePoll = h.device.log().size();
    EXPECT_TRUE(pollOnce(h.page->controller()));
    EXPECT_EQ(h.device.log().size(), beforePoll) << "no poll beside it";

    EXPECT_FALSE(closeWindow(h.app));
    ASSERT_TRUE(waitUntil([&] { return quitQuestionShown(h.app) != nullptr; }));
    ASSERT_TRUE(buttonOf(quitQuestionShown(h.app), "Quit"));
    answerDialog(h.app, "Cancel");
    ASSERT_TRUE(waitUntil([&] { return openDialog(h.app) == nullptr; }));
    EXPECT_TRUE(h.app.isVisible());
    EXPECT_EQ(h.app.pages()->depth(), 2);

    // The device answers at last: the sequence goes on to its end.
    h.device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.app).startsWith(sequence.doneNotice); }))
        << floatingNoticeText(&h.app).toStdString();
    EXPECT_TRUE(waitUntil([&] { return back->isEnabled() && !h.overlay()->isVisible(); }));
    expectWrittenWhole(h, sequence, h.writesFrom(start));

    // A write the device fails part-way ends the sequence there, with its notice.
    start = h.device.log().size();
    h.device.faults.failWriteNumber = h.device.writeCount() + sequence.failingWrite;
    sequence.start(h.app, *h.page, h.folder.path());
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.app) == sequence.failureNotice; }))
        << floatingNoticeText(&h.app).toStdString();
    EXPECT_TRUE(waitUntil([&] { return back->isEnabled() && !h.overlay()->isVisible(); }));
    EXPECT_EQ(static_cast<int>(h.writesFrom(start).size()), sequence.failingWrite) << "nothing more is written";
    EXPECT_TRUE(closeWindow(h.app)) << "nothing runs: the window closes without asking";
    EXPECT_FALSE(h.app.isVisible());
}

TEST(DeviceRewrites, EverySequenceOfWritesHoldsThePageRunsToItsEndOrEndsWithItsFailure)
{
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        heldRunAndFailed(sequence);
    }
}

// The keyboard whose pad calibration the next tests use.
const Sequence keyboard{"keyboard pad calibration", "BRENK", "BRENK_5", nullptr, "Saving calibration…", "",
                        "Write failed", 2, 2, false};

// Opens the page, chooses a pad's new level in the calibration dialog through the window, and
// has the device hold the requests to area 3 that held accepts.
void startCalibrationHeld(OpenedPage& h, std::function<bool(const Request&)> held)
{
    ASSERT_NO_FATAL_FAILURE(h.open());
    h.held = false;
    h.device.stallIf = [&h, held](const Request& r) {
        if (r.command != writeCommand || r.area != 3 || !held(r))
            return false;
        h.held = true;
        return true;
    };
    clickThroughWindow(h.page->calibrationButton());
    QComboBox* level = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ModalDialog* dialog = openDialog(h.app);
        level = dialog ? dialog->content()->findChild<QComboBox*>(QStringLiteral("pad2")) : nullptr;
        return level && level->isVisible();
    }));
    chooseThroughWindow(level, 3); // "Level 4": 350
    ASSERT_TRUE(waitUntil([&] { return h.held; }));
}

bool levelWrite(const Request& r)
{
    return r.address == 8 + 2 * 10 && r.data == Bytes{0x5E, 0x01};
}

bool calibrationCommit(const Request& r)
{
    return r.command == writeCommand && r.area == 3 && r.length == 0;
}

TEST(DeviceRewrites, PadCalibrationHoldsThePageUntilItsWriteAndCommitAreAnswered)
{
    OpenedPage h(keyboard);
    ASSERT_NO_FATAL_FAILURE(startCalibrationHeld(h, [](const Request&) { return true; }));
    ASSERT_TRUE(levelWrite(h.device.log().back()));
    QToolButton* back = h.page->appBar()->backButton();
    EXPECT_FALSE(back->isEnabled());
    ASSERT_TRUE(h.overlay() && h.overlay()->isVisible());
    EXPECT_EQ(h.overlay()->text(), keyboard.busyText);
    EXPECT_FALSE(closeWindow(h.app));
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&h.app).size() == 2; })) << "it asks first";
    answerDialog(h.app, "Cancel");
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&h.app).size() == 1; })) << "the dialog stays";

    h.held = false;
    h.device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return h.held; }));
    ASSERT_TRUE(calibrationCommit(h.device.log().back()));
    drainEvents(); // the write's answer reaches the page
    EXPECT_FALSE(back->isEnabled()) << "held until the commit is answered too";
    EXPECT_TRUE(h.overlay()->isVisible());

    h.device.answerHeld();
    EXPECT_TRUE(waitUntil([&] { return back->isEnabled() && !h.overlay()->isVisible(); }));
    EXPECT_EQ(h.device.committed(3)[28], 0x5E);
    EXPECT_EQ(floatingNoticeText(&h.app), "");
    EXPECT_TRUE(closeWindow(h.app)) << "nothing runs: the window closes without asking";
}

TEST(DeviceRewrites, ALevelChosenJustBeforeTheWindowClosesIsWrittenAndCommitted)
{
    OpenedPage h(keyboard);
    ASSERT_NO_FATAL_FAILURE(startCalibrationHeld(h, levelWrite));
    const std::size_t before = h.device.log().size() - 1;
    EXPECT_FALSE(closeWindow(h.app));
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&h.app).size() == 2; })) << "it asks first";

    // Once the write and its commit are answered, nothing holds the window: it closes as asked.
    h.device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return !h.app.isVisible(); }));
    std::vector<Request> sent(h.device.log().begin() + static_cast<std::ptrdiff_t>(before), h.device.log().end());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(levelWrite(sent[0]));
    EXPECT_TRUE(calibrationCommit(sent[1]));
    EXPECT_EQ(h.device.committed(3)[28], 0x5E);
    EXPECT_EQ(h.device.committed(3)[29], 0x01);
}

const Sequence& sequenceNamed(std::string_view what)
{
    const auto named = std::find_if(std::begin(sequences), std::end(sequences),
                                    [what](const Sequence& sequence) { return what == sequence.what; });
    EXPECT_NE(named, std::end(sequences)) << what;
    return *named;
}

// The page opened from its card, the sequence held after its first chunk, and the window asked
// to close meanwhile.
void heldWhileClosing(OpenedPage& h, const Sequence& sequence)
{
    ASSERT_NO_FATAL_FAILURE(h.open(sequence));
    ASSERT_NO_FATAL_FAILURE(h.startHeld(sequence));
    ASSERT_FALSE(closeWindow(h.app));
}

TEST(DeviceRewrites, QuitClosesTheWindowWhileTheRewriteRuns)
{
    const Sequence& restore = sequenceNamed("cabinet box factory restore");
    OpenedPage h(restore);
    ASSERT_NO_FATAL_FAILURE(heldWhileClosing(h, restore));
    answerDialog(h.app, "Quit");
    ASSERT_TRUE(waitUntil([&] { return !h.app.isVisible(); }));
}

// The question warns of a write that runs: once that write has ended, it stands no more, and
// the window closes as the user asked. What the write ended with is shown first: the window
// goes when its notice's time is up (a write that ends with nothing to tell lets it go at once,
// the calibration cases above).
TEST(DeviceRewrites, TheQuitQuestionGoesWhenTheRewriteEndsAndTheWindowClosesAfterItsNotice)
{
    const struct {
        const char* sequence;
        bool refused; // the device refuses the held chunk
    } cases[] = {
        {"BrenkII preset import", false},      {"BrenkII preset import", true},
        {"ZarnPad preset import", false},      {"foot controller image import", false},
        {"Dovrel preset import", false},       {"keyboard factory reset", false},
    };
    for (const auto& c : cases) {
        const Sequence& import = sequenceNamed(c.sequence);
        SCOPED_TRACE(std::string(c.sequence) + (c.refused ? ", refused" : ", run to its end"));
        OpenedPage h(import);
        ASSERT_NO_FATAL_FAILURE(heldWhileClosing(h, import));
        ASSERT_TRUE(waitUntil([&] { return quitQuestionShown(h.app) != nullptr; }));
        if (c.refused)
            h.device.refuseHeld();
        else
            h.device.answerHeld();
        const QString notice = c.refused ? import.failureNotice : import.doneNotice;
        ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.app).startsWith(notice); }))
            << floatingNoticeText(&h.app).toStdString();
        ASSERT_TRUE(waitUntil([&] { return openDialog(h.app) == nullptr; })) << "no question left over";
        drainEvents();
        EXPECT_TRUE(h.app.isVisible()) << "the notice shows first";
        showFloatingNotice(h.page, QStringLiteral("A later word")); // takes the notice's place
        deliverDeferredDeletes();
        drainEvents();
        EXPECT_TRUE(h.app.isVisible()) << "a notice that replaces it shows too";
        fire(timerOf(*floatingNotice(&h.app), "noticeLife"));
        deliverDeferredDeletes(); // the notice goes, as the application's event loop lets it
        EXPECT_TRUE(waitUntil([&] { return !h.app.isVisible(); })) << "then the window closes, unasked again";
    }
}

// A stop signal during a rewrite (a logout, a service stop): nobody is there to answer, so the
// event loop ends without the question; on the way out the chunk on its way is answered and no
// further one is sent, and the log says what was left undone.
TEST(DeviceRewrites, AStopSignalEndsTheLoopWithoutAskingAndSendsNothingAfterTheChunkOnItsWay)
{
    const Sequence& import = sequenceNamed("BrenkII preset import");
    OpenedPage h(import);
    ASSERT_NO_FATAL_FAILURE(h.open(import));
    ASSERT_NO_FATAL_FAILURE(h.startHeld(import));
    quitOnStopSignals(*qApp);
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QEventLoop loop;
    QTimer::singleShot(generousWaitMs, &loop, [&loop] { loop.exit(1); }); // a loop that asked instead
    EXPECT_EQ(loop.exec(), 0) << "the signal ends the loop";
    EXPECT_TRUE(stopSignalled());
    EXPECT_FALSE(quitQuestionShown(h.app)) << "nothing is asked";

    const DebugLogCapture log;
    const std::size_t sent = h.device.log().size();
    QTimer::singleShot(0, [&h] { h.device.answerHeld(); }); // answered while the way out waits
    h.app.closePages(&stopSignalled);
    stopWayOutEnded(); // the test goes on
    EXPECT_TRUE(h.writesFrom(sent).empty()) << "no chunk after the one on its way";
    EXPECT_EQ(log.lines().filter(QStringLiteral("closed while Importing")).size(), 1) << qPrintable(log.lines().join('\n'));
}

} // namespace
