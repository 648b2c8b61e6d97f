/*
 * Supplies the item lists, scrolling containers and colour rows that the pad and mixer screens
 * build from. Each list is a function-local static, built on its first call and returned by
 * reference, so every caller shares one instance. scrollingPanel wraps a new row column in
 * scrolling() and gives it an opaque surface. colourRows binds three byte cells to dropdowns that
 * write the whole colour together.
 */
#include "desktop/pages/pads/pad_screen_parts.h"

#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"

#include <QScrollArea>

namespace quirrel::pad_screen {

const QStringList& knobTypeNames()
{
    static const QStringList names{"CC", "Aftertouch", "Note", "CW"};
    return names;
}

const QStringList& speedNames()
{
    static const QStringList names{"Lowest", "Low", "Normal", "Fast", "Fastest"};
    return names;
}

const QStringList& buttonTypeNames()
{
    static const QStringList names{"CC Single", "CC Toggle", "CC Push", "Program", "Custom", "Note"};
    return names;
}

const QStringList& timeNames()
{
    static const QStringList names{"1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T"};
    return names;
}

const QStringList& padCurveNames()
{
    // Built by numberLabels, which gives "1" to "4".
    static const QStringList names = numberLabels(1, 4);
    return names;
}

QStringList presetNames(int count)
{
    QStringList list;
    // A count of zero or less gives an empty list.
    for (int n = 1; n <= count; ++n)
        list << QStringLiteral("Preset %1").arg(n);
    return list;
}

QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    // The content follows the viewport's width, and with the horizontal bar off, only vertical
    // scrolling remains.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content widget.
    scroll->setWidget(content);
    // The rows sit on the panel's own surface.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

Panel* scrollingPanel(const QString& title, RowColumn*& rows, QWidget* parent)
{
    auto* panel = new Panel(PanelTitle::Wrapped, parent);
    panel->setTitle(title);
    // The column is created without a parent and becomes owned through the scroll area; the caller
    // receives it through the reference.
    rows = new RowColumn;
    panel->setBody(scrolling(rows, panel));
    // Opaque on the panel's surface colour, so a row that changes (a combo greyed by a mode
    // switch) is painted again with its column, not with the panel and the page beneath.
    rows->setSurface(QColor::fromRgba(surfaceColor));
    return panel;
}

void colourRows(RowColumn::Pass& rows, CellRgb& rgb, const PageCells& cells, RowSplit split,
                const std::function<void(const CellRgb&)>& writeColour)
{
    rows.sectionLabel(QStringLiteral("COLOR"));
    static const QString names[] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    // Captured so that every row's write sends all three current bytes, not just the one that
    // changed.
    CellRgb* colour = &rgb;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each setter keeps a pointer into rgb, so the colour storage must outlive the rows.
        AddrUnsigned8Data* cell = &rgb[i];
        // Keyed by the lower-cased name, for example "red", while the row's label keeps "Red". A
        // shown value is clamped to 0..255.
        rows.keyed(names[i].toLower())
            .dropdown(split)
            .bindRange(
                names[i], clampShown(cell->value, 0, 255), 0, 255,
                [cells, cell](int value) { setCellValue(*cell, value, [cells] { cells.rebuild(); }); },
                [writeColour, colour] { writeColour(*colour); }, cells.enabled());
    }
}

} // namespace quirrel::pad_screen
