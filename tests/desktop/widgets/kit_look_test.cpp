// Builds a sample screen from the kit's controls, checks the row proportions and saves a picture
// of it (and of the calibration dialog) under the build tree for a look by eye.

#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/elided_label.h"
#include "desktop/widgets/midi_monitor_panel.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/pad_calibration.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <array>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Pictures go to a screenshots folder under QUIRREL_BUILD_DIR, a path fixed at compile time.
// mkpath creates the folder when it is missing and returns true when it already exists.
QString picturePath(const QString& name)
{
    const QString dir = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// A page whose pads stand at levels 1 to 8 in turn.
class EachPadsOwnLevel : public PadCalibrationPage {
public:
    // Levels cycle through 0 to levelCount - 1 by pad index, so neighbouring pads differ and the
    // grid shows every level.
    QCoro::Task<std::optional<std::vector<int>>> readCalibrationLevels() override
    {
        std::vector<int> levels;
        for (int pad = 0; pad < pad_profiles::BRENK_II.padCount; ++pad)
            levels.push_back(pad % pad_calibration::levelCount);
        co_return levels;
    }
    // Every write reports success, so the dialog shows no write error.
    QCoro::Task<bool> writeCalibrationLevel(int, int) override { co_return true; }
};

TEST(KitLook, SamplePanelsAndCalibrationDialog)
{
    // The dark theme is applied to the running QApplication before any widget is built, so the
    // picture shows that style.
    applyDarkTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QWidget window;
    window.setAutoFillBackground(true);
    auto* columns = new QHBoxLayout(&window);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(12);

    auto* rail = new SectionRail;
    rail->bind({"Global", "Pads", "Knobs", "Keys", "Wheels"}, 1, {});
    rail->setFixedWidth(150);
    columns->addWidget(rail);

    auto* panel = new Panel;
    panel->setTitle("PADS");
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addWidget(sectionLabel("PAD"));
    auto* chips = new ChipSet;
    chips->bind(numberLabels(1, 16), 4, {});
    rows->addWidget(chips);
    auto* channel = new DropdownRow;
    // These cells have empty callbacks: the rows are only shown here, never edited.
    channel->bindChannel(CellEdit{9, {}, {}});
    rows->addWidget(channel);
    auto* note = new DropdownRow;
    note->bindValue("Note Number For A Rather Long Label", CellEdit{60, {}, {}});
    rows->addWidget(note);
    auto* hint = new NameHint;
    hint->bind(nameOfValue(noteNames(), 60));
    rows->addWidget(hint);
    auto* halves = new DropdownRow(RowSplit::Halves);
    halves->bindCurve("Curve", CellEdit{2, {}, {}});
    rows->addWidget(halves);
    auto* greyed = new DropdownRow;
    greyed->bindValue("Greyed (DAW mode)", CellEdit{5, {}, {}}, 127, false);
    rows->addWidget(greyed);
    auto* toggle = new SwitchRow;
    toggle->bind("Aftertouch", true, {});
    rows->addWidget(toggle);
    auto* swatch = new ColorSwatch;
    swatch->bind(255, 0, 64);
    rows->addWidget(swatch);
    auto* sysex = new SysexField;
    // The array holds 64 bytes, but bind is given a length of 6, which covers only the F0 to F7
    // message at its start.
    const std::array<std::uint8_t, 64> message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    sysex->bind("pad-4", 6, message, {});
    rows->addWidget(sysex);
    rows->addStretch(1);
    panel->setBody(body);
    columns->addWidget(panel, 3);

    MidiMonitorModel model;
    // A single packet carries note on, note off, controller, program change, pitch bend, channel
    // pressure, poly pressure and sysex messages, so the monitor gets one line of each kind.
    model.onMidi({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x07, 0x64, 0xC0, 0x05, 0xE0, 0x00, 0x40, 0xD0, 0x22,
                  0xA0, 0x3C, 0x10, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    auto* monitor = new MidiMonitorPanel(model);
    columns->addWidget(monitor, 2);

    window.resize(980, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drainEvents(); // the layout settles

    // The dropdown takes twice the label's share of a row, or the same on the pad page.
    const auto share = [](DropdownRow* row) {
        // The width of the dropdown divided by the width of its label. The channel row uses the
        // default split, and the halves row uses RowSplit::Halves.
        return double(row->comboBox()->width()) / row->findChild<ElidedLabel*>()->width();
    };
    EXPECT_NEAR(share(channel), 2.0, 0.1);
    EXPECT_NEAR(share(halves), 1.0, 0.1);
    // At this width the long note label is cut.
    EXPECT_TRUE(note->findChild<ElidedLabel*>()->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(window.grab().save(picturePath("kit.png")));

    ShortTimings timings;
    EachPadsOwnLevel levels;
    auto task = showPadCalibration(&window, levels, pad_profiles::BRENK_II);
    // The dialog reads the levels asynchronously. The grid named calibrationGrid only becomes
    // visible once that read has produced levels.
    ASSERT_TRUE(waitUntil([&] {
        const auto open = ModalDialog::openDialogs(&window);
        const auto* grid = open.isEmpty() ? nullptr : open.back()->content()->findChild<QWidget*>("calibrationGrid");
        return grid && grid->isVisible();
    }));
    QWidget* dialog = ModalDialog::openDialogs(&window).back()->content();
    EXPECT_TRUE(dialog->findChild<QWidget*>("calibrationGrid")->isVisible()) << "the levels, not an error";
    EXPECT_TRUE(window.grab().save(picturePath("pad_calibration.png")));
    // Closing the dialog through its button lets the task finish, so the await below returns.
    dialog->findChild<QToolButton*>("calibrationClose")->click();
    await(std::move(task));
}

} // namespace
