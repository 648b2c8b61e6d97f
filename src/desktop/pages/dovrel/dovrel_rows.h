#pragma once

// The row widgets of the Dovrel page's sections that no other page has.

#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/icons.h"

#include <QScrollArea>
#include <QWidget>
#include <array>
#include <bitset>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace quirrel {

class DovrelDottedChips;
class DovrelLiveGrid;

namespace dovrel_rows {

// A line of text across the section, centred.
class NoteRow : public QWidget {
public:
    explicit NoteRow(QWidget* parent);
    void bind(const QString& text, QRgb color);

private:
    QLabel* m_text;
};

// A centred spinner: the section's record is still being read.
class SpinnerRow : public QWidget {
public:
    explicit SpinnerRow(QWidget* parent);
};

// The primary pad's colour; a tap opens the colour dialog.
class TappableSwatch : public ColorSwatch {
public:
    using ColorSwatch::ColorSwatch;
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Outlined buttons side by side at the left of their row ("Pad sensitivity…", "Import .syx…",
// "Import .mid" and "Export .mid").
class LeftButtonRow : public QWidget {
public:
    explicit LeftButtonRow(QWidget* parent);
    // Button index of the row (made the first time it is asked for).
    LeftButtonRow& bind(int index, IconKind icon, const QString& text, bool enabled, QObject* context,
                        std::function<void()> onTap);
    LeftButtonRow& bind(IconKind icon, const QString& text, bool enabled, QObject* context, std::function<void()> onTap)
    {
        return bind(0, icon, text, enabled, context, std::move(onTap));
    }

private:
    static constexpr int rowHeight = 30;
    QHBoxLayout* m_layout;
    std::vector<QPushButton*> m_buttons;
};

// One line of the sequencer's compact controls: up to three label-and-dropdown cells side by
// side, a dim note name after the first where a line has one, and chips with data dots at its
// end. A pass binds what the line shows, then finish() hides the rest.
class SeqLine : public QWidget {
public:
    static constexpr int cellCount = 3;

    explicit SeqLine(QWidget* parent);
    DropdownRow& cell(int index);
    void name(const QString& text);
    DovrelDottedChips& chips();
    void finish();

private:
    static constexpr std::size_t nameBit = cellCount, chipsBit = cellCount + 1;
    std::array<DropdownRow*, cellCount> m_cells{};
    QLabel* m_name;
    DovrelDottedChips* m_chips;
    std::bitset<cellCount + 2> m_used;
};

// A dim line of small text at the left.
class DimNote : public QWidget {
public:
    explicit DimNote(QWidget* parent);
    void setText(const QString& text);

private:
    QLabel* m_text;
};

// The live buffer's count of used steps and, at the right, "Clear".
class LiveFooter : public QWidget {
public:
    explicit LiveFooter(QWidget* parent);
    QLabel* count;
    QPushButton* clear;
};

// The live grid, scrolling sideways when the panel is narrower than it.
class LiveGridRow : public QScrollArea {
public:
    explicit LiveGridRow(QWidget* parent);
    DovrelLiveGrid* grid;
};

// The sequencer's controls above the grid: the MIDI file buttons, then three lines of compact
// dropdowns, a little closer together than the section's rows.
class SeqControls : public QWidget {
public:
    explicit SeqControls(QWidget* parent);
    LeftButtonRow* files;
    SeqLine* choice;
    SeqLine* feel;
    SeqLine* time;
};

} // namespace dovrel_rows
} // namespace quirrel
