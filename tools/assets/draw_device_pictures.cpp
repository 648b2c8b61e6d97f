// Draws the controller pictures shown on the home page's cards and writes them as PNG files.
// Usage: quirrel_draw_device_pictures <assets/images directory>
//
// The cards show the pictures as small thumbnails on a dark background, so the drawings are light,
// bold line art on a transparent background with a few accent details and nothing finer than a
// few pixels.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QTextStream>
#include <QtMath>
#include <algorithm>
#include <functional>

namespace {

// Every picture has the same fixed size; the drawing routines below use absolute coordinates
// within 240 by 160.
constexpr int pictureWidth = 240;
constexpr int pictureHeight = 160;

// ink is the light line colour; faint is the same colour at alpha 34 out of 255, used as a barely
// visible fill inside outlines.
const QColor ink(0xDC, 0xE0, 0xE4);
const QColor faint(0xDC, 0xE0, 0xE4, 34);
const QColor accent = QColor::fromRgba(0xFF33EAB8);

// The outline is the thickest line and the dividers between keys are the thinnest, so the body
// stands out from its details.
constexpr qreal outlineWidth = 4.0;
constexpr qreal detailWidth = 3.0;
constexpr qreal dividerWidth = 2.5;

// Splits an area into equal cells, row by row.
QList<QRectF> cells(const QRectF& area, int cols, int rows)
{
    // Cells are listed row by row, left to right. For example, a 100 by 86 area split 4 by 4 gives
    // cells 25 by 21.5, with cell 5 at row 1, column 1.
    QList<QRectF> result;
    const qreal w = area.width() / cols;
    const qreal h = area.height() / rows;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            result.append(QRectF(area.left() + col * w, area.top() + row * h, w, h));
    return result;
}

QRectF shrunk(const QRectF& cell, qreal margin)
{
    // A positive margin moves all four edges inwards, leaving a gap between neighbouring cells.
    return cell.adjusted(margin, margin, -margin, -margin);
}

// The shared building blocks of every drawing.
class Sketch {
public:
    // Sketch keeps a reference to the painter, so it must not outlive the painter. Each method
    // sets its own pen and brush before drawing.
    explicit Sketch(QPainter& painter) : p(painter) {}

    void body(const QRectF& r, qreal radius = 12)
    {
        p.setPen(pen(ink, outlineWidth));
        p.setBrush(faint);
        p.drawRoundedRect(r, radius, radius);
    }

    // A piano keybed; the black keys follow the usual two-and-three pattern from C.
    void keybed(const QRectF& r, int whiteKeys)
    {
        // White keys share the width equally. Dividers are drawn only between keys, because the
        // closing frame at the end covers the outer edges.
        const qreal keyWidth = r.width() / whiteKeys;
        p.setPen(pen(ink, dividerWidth));
        for (int i = 1; i < whiteKeys; ++i) {
            const qreal x = r.left() + i * keyWidth;
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // A black key sits on the boundary after white key i. None is drawn after the last white
        // key.
        for (int i = 0; i + 1 < whiteKeys; ++i) {
            const int inOctave = i % 7;
            // Within each group of seven white keys, the boundaries after index 2 and index 6 get
            // no black key, which gives the groups of two and three.
            if (inOctave == 2 || inOctave == 6)
                continue;
            // A black key is 62% as wide as a white key and 58% as tall, centred on the boundary.
            const qreal blackWidth = keyWidth * 0.62;
            const qreal x = r.left() + (i + 1) * keyWidth - blackWidth / 2;
            p.drawRoundedRect(QRectF(x, r.top(), blackWidth, r.height() * 0.58), 1.5, 1.5);
        }
        p.setPen(pen(ink, detailWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
    }

    void pad(const QRectF& r, bool lit = false)
    {
        p.setPen(pen(lit ? accent : ink, detailWidth));
        p.setBrush(faint);
        p.drawRoundedRect(r, 3.5, 3.5);
    }

    // A grid of pads; the first litRows rows are drawn in the accent colour.
    void pads(const QRectF& area, int cols, int rows, int litRows = 0, qreal gap = 3)
    {
        const auto all = cells(area, cols, rows);
        for (int i = 0; i < all.size(); ++i)
            pad(shrunk(all[i], gap), i / cols < litRows);
    }

    void knob(const QPointF& centre, qreal radius, bool litPointer = false)
    {
        p.setPen(pen(ink, detailWidth));
        p.setBrush(faint);
        p.drawEllipse(centre, radius, radius);
        // The pointer stands a little left of twelve o'clock.
        const qreal angle = qDegreesToRadians(-40.0);
        // With angle -40 degrees, sin is negative and -cos is negative, so the tip points up and
        // to the left, at three quarters of the radius.
        const QPointF tip = centre + QPointF(std::sin(angle), -std::cos(angle)) * radius * 0.75;
        p.setPen(pen(litPointer ? accent : ink, detailWidth));
        p.drawLine(centre, tip);
    }

    // One knob centred in each cell; the first litCount pointers are in the accent colour.
    void knobs(const QRectF& area, int cols, int rows, qreal maxRadius = 10, int litCount = 0)
    {
        const auto all = cells(area, cols, rows);
        for (int i = 0; i < all.size(); ++i) {
            const QRectF& c = all[i];
            // The radius is limited by the cell and by maxRadius. For example, in a 27 by 32 cell
            // with maxRadius 10, 27 × 0.36 is 9.72, so the radius is 9.72.
            const qreal radius = std::min({c.width() * 0.36, c.height() * 0.36, maxRadius});
            knob(c.center(), radius, i < litCount);
        }
    }

    // Vertical faders side by side, their caps at staggered heights.
    void faders(const QRectF& area, int count, bool litCaps = false)
    {
        const auto all = cells(area, count, 1);
        for (int i = 0; i < all.size(); ++i) {
            const QRectF& c = all[i];
            const qreal x = c.center().x();
            // The cap is at most 9 pixels tall. The slot line ends half a cap height from each
            // cell edge, so the cap stays on the line.
            const qreal capHeight = std::min(9.0, c.height() * 0.18);
            p.setPen(pen(ink, detailWidth));
            p.drawLine(QPointF(x, c.top() + capHeight / 2), QPointF(x, c.bottom() - capHeight / 2));
            const qreal travel = c.height() - capHeight;
            // (i × 37) % 10 spreads the fader levels: i = 0, 1 and 2 give 0, 7 and 4, so level is
            // 0.25, about 0.64 and about 0.47. Level always stays between 0.25 and 0.75 of the
            // travel.
            const qreal level = 0.25 + 0.5 * ((i * 37) % 10) / 9.0;
            const qreal capWidth = std::min(16.0, c.width() * 0.72);
            p.setPen(Qt::NoPen);
            p.setBrush(litCaps ? accent : ink);
            p.drawRoundedRect(QRectF(x - capWidth / 2, c.top() + travel * level, capWidth, capHeight),
                              2, 2);
        }
    }

    void button(const QRectF& r, bool lit = false)
    {
        p.setPen(pen(lit ? accent : ink, detailWidth));
        // A lit button is filled solid with the accent colour, not just outlined in it.
        p.setBrush(lit ? accent : faint);
        p.drawRoundedRect(r, 2.5, 2.5);
    }

    // A grid of small buttons of the given size, centred in their cells; the first litCount lit.
    void buttons(const QRectF& area, int cols, int rows, QSizeF size, int litCount = 0)
    {
        const auto all = cells(area, cols, rows);
        for (int i = 0; i < all.size(); ++i) {
            // Every button has the same given size wherever it is, so a tall cell leaves space
            // above and below instead of stretching the button.
            QRectF r(QPointF(), size);
            r.moveCenter(all[i].center());
            button(r, i < litCount);
        }
    }

    // A display: an accent frame with two lines of "text".
    void screen(const QRectF& r)
    {
        p.setPen(pen(accent, detailWidth));
        // The fill is the accent colour at alpha 40, so the frame reads as a glowing display.
        p.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 40));
        p.drawRoundedRect(r, 3, 3);
        // The text lines are inset at least 5 pixels. A 30 pixel high screen gives an inset of 9.
        // The top line spans the width minus the inset on both sides, and the bottom line stops at
        // 55% of the width, so it reads as shorter text.
        const qreal inset = std::max(5.0, r.height() * 0.3);
        p.drawLine(QPointF(r.left() + inset, r.top() + inset),
                   QPointF(r.right() - inset, r.top() + inset));
        p.drawLine(QPointF(r.left() + inset, r.bottom() - inset),
                   QPointF(r.left() + r.width() * 0.55, r.bottom() - inset));
    }

    // Pitch and modulation wheels side by side.
    void wheels(const QRectF& area)
    {
        for (const QRectF& c : cells(area, 2, 1)) {
            // The 2.5 pixel inset on each side leaves a gap between the two wheels.
            const QRectF r = c.adjusted(2.5, 0, -2.5, 0);
            p.setPen(pen(ink, detailWidth));
            p.setBrush(faint);
            p.drawRoundedRect(r, 4, 4);
            p.drawLine(QPointF(r.left() + 3, r.center().y()), QPointF(r.right() - 3, r.center().y()));
        }
    }

    void footswitch(const QPointF& centre, qreal radius)
    {
        p.setPen(pen(ink, detailWidth));
        p.setBrush(faint);
        p.drawEllipse(centre, radius, radius);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The solid inner disc at 55% of the radius is what makes a footswitch look different from
        // a knob.
        p.drawEllipse(centre, radius * 0.55, radius * 0.55);
    }

    void led(const QPointF& centre, bool lit)
    {
        // An unlit LED is only a thin ring; a lit one is a solid accent dot with no outline.
        p.setPen(lit ? Qt::NoPen : pen(ink, 2));
        p.setBrush(lit ? accent : Qt::NoBrush);
        p.drawEllipse(centre, 4, 4);
    }

    // A jack socket on an edge of the body, seen from above: a collar sticking out of that edge.
    void jack(const QPointF& onEdge, Qt::Edge edge)
    {
        constexpr qreal depth = 9;
        constexpr qreal width = 14;
        QRectF collar;
        // The collar always lies outside the body: for the left and top edges it is shifted back
        // by its depth, and for the right and bottom edges it starts at the given point.
        switch (edge) {
        case Qt::LeftEdge: collar = {onEdge.x() - depth, onEdge.y() - width / 2, depth, width}; break;
        case Qt::RightEdge: collar = {onEdge.x(), onEdge.y() - width / 2, depth, width}; break;
        case Qt::TopEdge: collar = {onEdge.x() - width / 2, onEdge.y() - depth, width, depth}; break;
        case Qt::BottomEdge: collar = {onEdge.x() - width / 2, onEdge.y(), width, depth}; break;
        }
        p.setPen(pen(ink, detailWidth));
        p.setBrush(faint);
        p.drawRoundedRect(collar, 1.5, 1.5);
    }

    // An accent trim line along the top edge of a body.
    void trim(const QRectF& body)
    {
        p.setPen(pen(accent, detailWidth));
        // The line starts 14 pixels in from each side and 5 down from the top, so it stays clear
        // of the body's rounded corners.
        p.drawLine(QPointF(body.left() + 14, body.top() + 5), QPointF(body.right() - 14, body.top() + 5));
    }

private:
    static QPen pen(const QColor& colour, qreal width)
    {
        // Round caps and joins keep short strokes and corners soft.
        return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    }

    QPainter& p;
};

// One drawing routine per kind of controller.

void drawBrenk(Sketch& s)
{
    s.body({4, 4, 232, 152});
    s.knobs({14, 12, 100, 86}, 4, 4, 9, 4);
    s.pads({126, 12, 100, 86}, 4, 4);
    // The keybed is laid out with 15 white keys.
    s.keybed({12, 106, 216, 42}, 15);
}

void drawBrenkMini(Sketch& s)
{
    s.body({6, 24, 228, 120});
    s.knob({30, 46}, 11, true);
    s.button({50, 40, 28, 12}, true);
    s.wheels({14, 66, 40, 70});
    s.keybed({62, 34, 166, 102}, 15);
}

void drawBrenkII(Sketch& s)
{
    s.body({4, 4, 232, 152});
    s.knobs({12, 8, 216, 44}, 8, 2, 8, 8);
    s.buttons({12, 56, 28, 44}, 1, 2, {20, 12}, 1);
    s.pads({42, 54, 186, 48}, 8, 2);
    s.keybed({12, 108, 216, 40}, 15);
}

void drawZarnMixer(Sketch& s)
{
    s.body({4, 6, 232, 148});
    const QRectF strips(14, 12, 212, 136);
    s.knobs({strips.left(), strips.top(), strips.width(), 28}, 8, 1, 9, 8);
    s.buttons({strips.left(), strips.top() + 32, strips.width(), 18}, 8, 1, {15, 10}, 2);
    s.faders({strips.left(), strips.top() + 58, strips.width(), strips.height() - 58}, 8);
}

void drawZarnPad(Sketch& s)
{
    s.body({34, 4, 172, 152});
    s.knobs({42, 8, 120, 32}, 4, 1, 10, 4);
    s.pads({42, 42, 120, 108}, 4, 4, 1);
    s.buttons({166, 14, 32, 132}, 1, 6, {20, 12}, 1);
}

void drawZarnPadPocket(Sketch& s)
{
    s.body({20, 22, 200, 116});
    s.knobs({30, 28, 180, 34}, 4, 1, 11, 4);
    s.pads({28, 66, 184, 66}, 4, 2);
}

void drawHavvetPadsMini(Sketch& s)
{
    s.body({12, 22, 216, 116});
    s.knobs({18, 28, 44, 64}, 1, 2, 12, 2);
    s.buttons({18, 96, 44, 36}, 1, 2, {24, 11}, 0);
    s.pads({66, 28, 156, 104}, 4, 2, 1);
}

void drawNimboPadMini(Sketch& s)
{
    s.body({12, 16, 216, 128});
    s.screen({24, 24, 60, 30});
    s.knobs({92, 22, 128, 34}, 4, 1, 11);
    s.pads({20, 60, 200, 78}, 4, 2);
}

// The 37-key keyboards share one layout and differ in their controls and accents.
struct KeyboardLook {
    int knobs;
    int faders;
    int padCols;
    int padRows;
    int litPadRows;
    bool trim;
};

// The shared layout puts the screen and knobs in the top strip, the wheels on the left, then the
// faders and pads in the middle row, and 22 white keys along the bottom.
void drawKeyboard37(Sketch& s, const KeyboardLook& look)
{
    const QRectF body(4, 4, 232, 152);
    s.body(body);
    if (look.trim)
        s.trim(body);
    s.screen({14, 14, 62, 28});
    s.knobs({84, 12, 144, 32}, look.knobs, 1, 10);
    s.wheels({12, 50, 32, 48});
    // x is where the next group starts. For DOVREL, 4 faders take 56 pixels from 50 to 106, so the
    // pads start at 112 and are 116 wide. With no faders, the pads run from 50 to 228.
    qreal x = 50;
    if (look.faders > 0) {
        const qreal width = look.faders * 14.0;
        s.faders({x, 48, width, 52}, look.faders);
        x += width + 6;
    }
    s.pads({x, 48, 228 - x, 52}, look.padCols, look.padRows, look.litPadRows, 2.5);
    s.keybed({12, 108, 216, 40}, 22);
}

void drawTrevan(Sketch& s)
{
    const QRectF body(24, 32, 192, 104);
    s.body(body, 14);
    s.jack({body.left() + 40, body.top()}, Qt::TopEdge);
    s.jack({body.right() - 40, body.top()}, Qt::TopEdge);
    // Three equal columns, each holding one LED above one footswitch. Only the first LED is lit.
    const auto all = cells({body.left() + 6, body.top() + 8, body.width() - 12, body.height() - 16}, 3, 1);
    for (int i = 0; i < all.size(); ++i) {
        s.led({all[i].center().x(), body.top() + 20}, i == 0);
        s.footswitch({all[i].center().x(), body.top() + 64}, 20);
    }
}

void drawTrevanPlus(Sketch& s)
{
    const QRectF body(4, 8, 232, 144);
    s.body(body, 14);
    s.screen({78, 16, 84, 30});
    const auto all = cells({12, 52, 216, 96}, 4, 2);
    for (int i = 0; i < all.size(); ++i) {
        // Each footswitch sits 3 pixels below its cell centre. Its LED is drawn up and to the
        // right of it, and cells 0 and 5 have lit LEDs.
        const QPointF c = all[i].center() + QPointF(0, 3);
        s.footswitch(c, 15);
        s.led(c + QPointF(20, -17), i == 0 || i == 5);
    }
}

void drawOrlun(Sketch& s)
{
    const QRectF body(64, 26, 112, 112);
    s.body(body, 10);
    s.screen({78, 38, 84, 30});
    s.knobs({74, 74, 92, 40}, 2, 1, 13, 2);
    s.led({120, 124}, true);
    s.jack({body.left(), 116}, Qt::LeftEdge);
    s.jack({body.right(), 116}, Qt::RightEdge);
}

struct Picture {
    // file is a path relative to the output directory and may include a subdirectory, as the
    // trevan entries do.
    const char* file;
    std::function<void(Sketch&)> draw;
};

QList<Picture> pictures()
{
    return {
        {"Palo1.png", drawBrenk},
        {"Palo2.png", drawBrenkMini},
        {"Palo3.png", drawBrenkII},
        {"Rindo11.png", drawZarnMixer},
        {"Rindo12.png", drawZarnPad},
        {"ZARN-PAD-Pocket.png", drawZarnPadPocket},
        {"NIMBOPAD_MINI.png", drawNimboPadMini},
        {"HAVVET-PADS-MINI.png", drawHavvetPadsMini},
        {"DOVREL.png", [](Sketch& s) { drawKeyboard37(s, {8, 4, 4, 2, 0, false}); }},
        {"DOVREL ELITE.png", [](Sketch& s) { drawKeyboard37(s, {8, 0, 8, 2, 1, true}); }},
        {"Fennow.png", [](Sketch& s) { drawKeyboard37(s, {4, 8, 2, 2, 0, false}); }},
        {"GAVRIL.png", [](Sketch& s) { drawKeyboard37(s, {4, 4, 4, 2, 2, false}); }},
        {"trevan/TREVAN.png", drawTrevan},
        {"trevan_plus/TREVANPLUS.png", drawTrevanPlus},
        {"Rindo14.png", drawOrlun},
    };
}

QImage render(const Picture& picture)
{
    // The image is painted in premultiplied format and converted to plain ARGB32 before it is
    // returned for saving.
    QImage image(pictureWidth, pictureHeight, QImage::Format_ARGB32_Premultiplied);
    // The fill makes every pixel that is not drawn fully transparent, so the cards' dark
    // background shows through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Sketch sketch(painter);
    picture.draw(sketch);
    // Painting is ended before the conversion, so the image is complete when it is copied.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    // If no platform is set, the offscreen one is chosen, so the tool runs without a display. A
    // platform that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // A wrong argument count exits with 2; a failed write exits with 1.
    if (argc != 2) {
        err << "usage: " << argv[0] << " <assets/images directory>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const Picture& picture : pictures()) {
        const QString path = out.filePath(QString::fromLatin1(picture.file));
        // mkpath creates subdirectories such as trevan/ as needed. Quality 0 asks for the
        // strongest PNG compression. The first failure stops the run, so earlier pictures stay
        // written.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !render(picture).save(path, "PNG", 0)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
