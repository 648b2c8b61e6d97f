// Widgets that copy what they drew or laid out once must show what they would draw now: after a
// change of text, state, size or style, and wherever a repaint starts.

#include "desktop/widgets/paint_cache.h"

#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/elided_label.h"
#include "desktop/widgets/switch.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// The widget alone, without the window background a grab would put under it; only the part
// given, in its place, when one is.
QImage drawn(QWidget& widget, const QRect& part = {})
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, part.topLeft(), QRegion(part), QWidget::DrawChildren);
    return image;
}

// The largest difference of one channel of one pixel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(PaintCaches, ALabelDrawsItsTextWhereDrawTextWouldAfterEveryChange)
{
    struct Case {
        const char* text;
        int width;      // narrower than the text: elided
        int pixelSize;  // 0: the default font
    };
    const Case cases[] = {
        {"Channel", 200, 0},
        {"Velocity curve of the pads", 200, 0},
        {"Velocity curve of the pads", 60, 0},
        {"Tempo", 200, 23},
        {"", 200, 0},
    };
    ElidedLabel label; // one label through every case: what it laid out before must not show
    for (const Case& c : cases) {
        QFont font = QApplication::font();
        if (c.pixelSize > 0)
            font.setPixelSize(c.pixelSize);
        label.setFont(font);
        label.setText(QString::fromLatin1(c.text));
        label.resize(c.width, 30);

        QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setFont(label.font());
        painter.setPen(label.palette().color(label.foregroundRole()));
        painter.drawText(label.contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, label.shownText());
        painter.end();
        EXPECT_EQ(drawn(label), expected) << c.text << " at " << c.width << " px";
    }
}

// A panel's card is drawn from plain rectangles and four small rounded corners: it is the rounded
// card drawn whole (to a rounding step where a corner meets an edge), and any part of it painted
// alone, a corner or an edge included, is what a paint of the whole panel puts there.
TEST(PaintCaches, AnyPartOfAPanelPaintedAloneIsWhatTheWholePanelShowsThere)
{
    Panel panel;
    panel.resize(200, 150);
    const QImage whole = drawn(panel);
    QImage card(panel.size(), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(outlineColor), 1));
    painter.setBrush(QColor::fromRgba(surfaceColor));
    painter.drawRoundedRect(QRectF(panel.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.end();
    // Where the panel's children never draw: its outline and its corners.
    const int w = panel.width(), h = panel.height();
    for (const QRect& edge : {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h),
                              QRect(0, 0, 13, 13), QRect(w - 13, 0, 13, 13), QRect(0, h - 13, 13, 13),
                              QRect(w - 13, h - 13, 13, 13)})
        EXPECT_LE(largestDifference(whole.copy(edge), card.copy(edge)), 1)
            << "a 1 px outline with corners of 12 px round the surface, at " << edge.x() << "," << edge.y();

    const QRect parts[] = {
        {60, 60, 40, 30},   // inside
        {30, 0, 80, 3},     // the top edge
        {0, 0, 20, 20},     // a corner
        {180, 130, 20, 20}, // the opposite corner
        {0, 50, 3, 40},     // the left edge
        {5, 5, 190, 10},    // across both top corners
    };
    for (const QRect& part : parts) {
        const QImage alone = drawn(panel, part);
        EXPECT_EQ(alone.copy(part), whole.copy(part)) << part.x() << "," << part.y() << " " << part.width() << "x"
                                                      << part.height();
    }
}

// A cached button copies what the style drew for the same text, state and size, so it looks
// like any push button in each state, and again after the style sheet changed.
TEST(PaintCaches, ACachedButtonLooksLikeAPushButtonInEveryStateAndStyle)
{
    applyDarkTheme(*qApp);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QPushButton(QStringLiteral("Retry"));
    QPushButton* cached = new CachedPushButton(QStringLiteral("Retry"));
    layout->addWidget(plain);
    layout->addWidget(cached);
    window.resize(240, 120);
    window.show();
    layout->activate();
    cached->resize(plain->size());

    struct State {
        const char* name;
        std::function<void(QPushButton&)> set;
    };
    const State states[] = {
        {"plain", [](QPushButton&) {}},
        {"hovered", [](QPushButton& b) { b.setAttribute(Qt::WA_UnderMouse, true); }},
        {"pressed", [](QPushButton& b) { b.setDown(true); }},
        {"disabled", [](QPushButton& b) { b.setEnabled(false); }},
        {"other text", [](QPushButton& b) { b.setText(QStringLiteral("Open IR file")); }},
        {"flat", [](QPushButton& b) { b.setFlat(true); }},
        {"a font of its own", [](QPushButton& b) {
             QFont font = b.font();
             font.setPixelSize(19);
             font.setBold(true);
             b.setFont(font);
         }},
        {"plain again", [](QPushButton& b) {
             b.setFont(QFont());
             b.setFlat(false);
             b.setText(QStringLiteral("Retry"));
         }},
        {"another style sheet", [](QPushButton&) {}},
        {"another style", [](QPushButton&) {}},
    };
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    for (const State& s : states) {
        if (std::string(s.name) == "another style sheet")
            window.setStyleSheet(QStringLiteral("QPushButton { border: 3px solid #804020; border-radius: 2px; }"));
        if (std::string(s.name) == "another style") {
            window.setStyleSheet({});
            for (QPushButton* button : {plain, cached})
                button->setStyle(windows.get());
        }
        for (QPushButton* button : {plain, cached}) {
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->setDown(false);
            button->setEnabled(true);
            s.set(*button);
        }
        EXPECT_EQ(drawn(*cached), drawn(*plain)) << s.name;
    }
}

// Rows are bound to other lists as sections switch: a row shows and chooses from the list of its
// latest bind, and a row sharing a list with it keeps its own items.
TEST(PaintCaches, ARowBoundToAnotherListShowsAndChoosesFromThatList)
{
    DropdownRow row;
    DropdownRow other;
    const Options names = namedOptions({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    int chosen = -1;
    const auto choose = [&](int value) { chosen = value; };
    row.bind(QStringLiteral("Mode"), 1, names, choose);
    other.bind(QStringLiteral("Mode"), 2, names, {});
    row.bind(QStringLiteral("Octave"), 40, rangeOptions(30, 50), choose);
    EXPECT_EQ(row.comboBox()->count(), 21);
    EXPECT_EQ(row.shownText(), "40");
    emit row.comboBox()->activated(row.comboBox()->findText(QStringLiteral("33")));
    EXPECT_EQ(chosen, 33);
    EXPECT_EQ(other.comboBox()->count(), 3) << "the row sharing the first list keeps it";
    EXPECT_EQ(other.shownText(), "C");

    row.bind(QStringLiteral("Mode"), 1, names, choose);
    EXPECT_EQ(row.comboBox()->count(), 3);
    EXPECT_EQ(row.shownText(), "B");
    emit row.comboBox()->activated(2);
    EXPECT_EQ(chosen, 2);
}

// A switch draws each look once: going back to a look shows it as first drawn, and each state
// and size has a look of its own.
TEST(PaintCaches, ASwitchShowsTheLookOfItsStateAndSize)
{
    QPixmapCache::clear();
    Switch toggle;
    toggle.resize(46, 26);
    const QImage off = drawn(toggle);
    toggle.setChecked(true);
    const QImage on = drawn(toggle);
    toggle.setEnabled(false);
    const QImage onDisabled = drawn(toggle);
    toggle.setEnabled(true);
    toggle.setChecked(false);
    EXPECT_EQ(drawn(toggle), off);
    EXPECT_NE(on, off);
    EXPECT_NE(onDisabled, on);
    toggle.resize(60, 30);
    EXPECT_NE(drawn(toggle).copy(0, 0, 46, 26), off) << "another size is drawn anew";
}

} // namespace
