// The sequencer grids: what a tap reports, where the cells lie, and what each cell shows.

#include "core/devices/dovrel/dovrel_pattern.h"
#include "desktop/pages/dovrel/dovrel_seq_grids.h"
#include "desktop/theme.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace quirrel;

namespace {

// Cells 40 wide: (760 - 120) / 16.
constexpr int gridWidth = 760;

// Builds a pattern whose set cells sit where the tests below look: preset 1 holds a drum hit on
// track 0 step 0 and one on track 3 step 37, key steps at steps 16, 17 and 18 on notes 108, 107
// and 106 with values 255, 127 and 128, and one live cell at index 33.
std::unique_ptr<DovrelUsrData> patternModel()
{
    auto usr = std::make_unique<DovrelUsrData>();
    DovrelUsr& record = usr->presets[1];
    record.drums[0].steps[0].value = 127;
    record.drums[3].steps[37].value = 90;
    record.keySteps[16].rows[108].value = 255; // bright
    record.keySteps[17].rows[107].value = 127; // dim: a longer note's first step
    record.keySteps[18].rows[106].value = 128; // only its end: empty
    dovrel_pattern::clearLive(record);
    record.liveSteps[33].onNotes[9].value = 60;
    return usr;
}

// Press and release land on the same point, since the drum test shows that a release over another
// cell emits nothing.
void tap(QWidget& widget, QPoint at)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

QColor pixel(const QImage& image, QPoint at)
{
    // grab() renders at the screen's device pixel ratio, so a widget coordinate is scaled before
    // indexing the image; at ratio 2 the point (16, 16) reads image pixel (32, 32).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
}

void saveScreenshot(const QImage& image, const char* name)
{
    // Written under the build directory; mkpath creates the folder on the first run and does
    // nothing once it exists.
    const QString dir = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    // A failed save fails the test and names the path it tried.
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    std::cout << "screenshot: " << path.toStdString() << std::endl;
}

} // namespace

// With 16 steps a page, page index 2 starts at step 32, so column 5 of track 3 is step 37 and
// column 15 of track 15 is step 47.
TEST(DovrelSeqGrids, DrumTapsReportTrackAndStep)
{
    auto usr = patternModel();
    DovrelDrumGrid grid;
    // The second argument becomes the selected row and the third the page, as the checks on
    // row(3).selected and on the step offsets show.
    grid.setPattern(usr->presets[1], 3, 2);
    grid.resize(gridWidth, grid.sizeHint().height());
    ASSERT_EQ(grid.cellWidth(), 40);
    EXPECT_EQ(grid.rowCount(), 16);
    EXPECT_EQ(grid.row(15).label, QStringLiteral("Pad 16"));
    EXPECT_TRUE(grid.row(3).selected);
    EXPECT_FALSE(grid.row(0).selected);
    EXPECT_EQ(grid.row(3).cells[5], 90) << "page 3 shows steps 33..48";
    // The label column is 56 wide, cells are 40 wide with a 4 gap (a pitch of 44), the header is
    // 18 high and rows sit 28 apart with 24-high cells; row 2, column 1 thus starts at x 56 + 44 =
    // 100, y 18 + 2 × 28 = 74.
    EXPECT_EQ(grid.cellRect(2, 1), QRect(56 + 44, 18 + 2 * 28, 40, 24));

    QSignalSpy steps(&grid, &DovrelDrumGrid::stepTapped);
    QSignalSpy tracks(&grid, &DovrelDrumGrid::trackTapped);
    tap(grid, grid.cellRect(3, 5).center());
    // bottomRight is the last pixel still inside the cell, so the very edge counts as a hit.
    tap(grid, grid.cellRect(15, 15).bottomRight());
    // A label tap reports only the track, through trackTapped, and adds nothing to stepTapped.
    tap(grid, grid.labelRect(7).center());
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps[0], (QList<QVariant>{3, 37}));
    EXPECT_EQ(steps[1], (QList<QVariant>{15, 47}));
    ASSERT_EQ(tracks.count(), 1);
    EXPECT_EQ(tracks[0].at(0).toInt(), 7);

    // Nothing for the gaps, the header, a press that ends elsewhere or another button.
    tap(grid, grid.cellRect(3, 5).topRight() + QPoint(2, 0));
    // Two pixels past the edge falls inside the 4-pixel gap before the next cell or row.
    tap(grid, grid.cellRect(3, 5).bottomLeft() + QPoint(0, 2));
    tap(grid, {200, 5});
    QTest::mousePress(&grid, Qt::LeftButton, {}, grid.cellRect(1, 1).center());
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, grid.cellRect(1, 2).center());
    QTest::mousePress(&grid, Qt::RightButton, {}, grid.cellRect(1, 1).center());
    QTest::mouseRelease(&grid, Qt::RightButton, {}, grid.cellRect(1, 1).center());
    EXPECT_EQ(steps.count(), 2);
    EXPECT_EQ(tracks.count(), 1);
    EXPECT_FALSE(grid.hitAt(grid.cellRect(0, 15).topRight() + QPoint(3, 0)));
    // The last cell ends at 56 + 15 × 44 + 40 = 756, which leaves x 756..759 as gap.
    EXPECT_FALSE(grid.hitAt({gridWidth - 1, grid.cellRect(0, 0).center().y()})) << "the gap after the last cell";
}

TEST(DovrelSeqGrids, KeyGridShowsOneRangeHighestFirst)
{
    auto usr = patternModel();
    DovrelKeyGrid grid;
    // Page 1 starts at step 16; the nine rows run from note 108 at the top down to note 100.
    grid.setPattern(usr->presets[1], 4, 1);
    grid.resize(gridWidth, grid.sizeHint().height());
    ASSERT_EQ(grid.rowCount(), 9);
    EXPECT_EQ(grid.row(0).label, QStringLiteral("C (8)"));
    EXPECT_EQ(grid.row(8).label, QStringLiteral("E (7)"));
    EXPECT_EQ(grid.row(0).cells[0], 255);
    EXPECT_EQ(grid.row(1).cells[1], 127);
    EXPECT_EQ(grid.cellRect(1, 0).height(), 17);

    QSignalSpy steps(&grid, &DovrelKeyGrid::stepTapped);
    tap(grid, grid.cellRect(0, 0).center());
    tap(grid, grid.cellRect(8, 3).center());
    tap(grid, grid.labelRect(2).center()); // key labels take no taps
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps[0], (QList<QVariant>{108, 16}));
    // Row 8 is note 108 − 8 = 100 and column 3 is step 16 + 3 = 19.
    EXPECT_EQ(steps[1], (QList<QVariant>{100, 19}));

    // Cells keep within 16..80 whatever the width.
    grid.resize(3000, grid.height());
    // (3000 − 120) / 16 = 180 is clamped down to 80, and (200 − 120) / 16 = 5 is raised to 16.
    EXPECT_EQ(grid.cellWidth(), 80);
    grid.resize(200, grid.height());
    EXPECT_EQ(grid.cellWidth(), 16);
    // The minimum width fits 16 cells of the least width, 16, each with its 4 gap, after the label
    // column: 56 + 16 × 20 = 376.
    EXPECT_EQ(grid.minimumSizeHint().width(), 56 + 16 * 20);
}

TEST(DovrelSeqGrids, CellsShowTheirState)
{
    // The colours expected below are those of the dark theme, so it is applied before any grid
    // paints.
    applyDarkTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    auto usr = patternModel();
    const DovrelUsr& record = usr->presets[1];
    const QColor accent = QColor::fromRgba(accentColor);

    DovrelDrumGrid drums;
    drums.setPattern(record, 0, 0);
    drums.resize(gridWidth, drums.sizeHint().height());
    const QImage drumPicture = drums.grab().toImage();
    saveScreenshot(drumPicture, "dovrel-drum-grid.png");
    // Track 0, step 0 holds 127 and is painted in the accent colour.
    EXPECT_EQ(pixel(drumPicture, drums.cellRect(0, 0).center()), accent);
    // Empty cells alternate their background in groups of four steps.
    EXPECT_EQ(pixel(drumPicture, drums.cellRect(0, 1).center()), QColor(0x26, 0x26, 0x2C)) << "steps 1-4";
    EXPECT_EQ(pixel(drumPicture, drums.cellRect(0, 4).center()), QColor(0x14, 0x14, 0x16)) << "steps 5-8";
    EXPECT_EQ(pixel(drumPicture, drums.cellRect(0, 8).center()), QColor(0x26, 0x26, 0x2C)) << "steps 9-12";
    // Six pixels in along the top edge of row 1's first cell lies on its outline, not its fill.
    EXPECT_EQ(pixel(drumPicture, drums.cellRect(1, 0).topLeft() + QPoint(6, 0)), QColor(0x2A, 0x2A, 0x30))
        << "the border";

    DovrelKeyGrid keys;
    keys.setPattern(record, 4, 1);
    keys.resize(gridWidth, keys.sizeHint().height());
    const QImage keyPicture = keys.grab().toImage();
    saveScreenshot(keyPicture, "dovrel-key-grid.png");
    EXPECT_EQ(pixel(keyPicture, keys.cellRect(0, 0).center()), accent);
    // A value of 127 is drawn in a colour distinct from the accent used for 255.
    EXPECT_EQ(pixel(keyPicture, keys.cellRect(1, 1).center()), QColor(0x1E, 0x7A, 0x66));
    EXPECT_EQ(pixel(keyPicture, keys.cellRect(2, 2).center()), QColor(0x26, 0x26, 0x2C)) << "128 is empty";

    DovrelLiveGrid live;
    live.setPattern(record);
    // 32 columns by 8 rows at a 16-pixel pitch, less the 2-pixel gap after the last column and the
    // last row: 510 × 126.
    EXPECT_EQ(live.size(), QSize(32 * 16 - 2, 8 * 16 - 2));
    const QImage livePicture = live.grab().toImage();
    saveScreenshot(livePicture, "dovrel-live-grid.png");
    EXPECT_TRUE(live.lit(33));
    EXPECT_EQ(pixel(livePicture, live.cellRect(33).center()), accent) << "row 2, column 2";
    EXPECT_EQ(pixel(livePicture, live.cellRect(32).center()), QColor(0x14, 0x14, 0x16));
    // Index 33 is 1 × 32 + 1, so its cell starts one pitch to the right and one pitch down.
    EXPECT_EQ(live.cellRect(33).topLeft(), QPoint(16, 16));
}
