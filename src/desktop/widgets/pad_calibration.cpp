/*
 * Builds the in-window pad calibration dialog: a fixed header, a scrolling body with a note and a
 * three-page stack (spinner, read error, tile grid), and a status line for failed writes.
 * showPadCalibration opens it over the page, then start() runs load. load asks the page for every
 * pad's level and then either shows the error or fills each tile's dropdown and shows the grid. A
 * dropdown choice goes through choose, which records it in m_levels and hands it to store; the
 * write's result shows or hides the status line. The page pointer is checked after each await and
 * before each choice, because the device page is only used while the page lives.
 */
#include "desktop/widgets/pad_calibration.h"

#include "desktop/theme.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/page_kit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quirrel {

namespace {

// Fixed size of one calibration tile and the space between tiles, in pixels. The grid width, the
// loading page's height and the scroll area's minimum height all derive from them.
constexpr int tileWidth = 96;
constexpr int tileHeight = 92;
constexpr int tileGap = 12;

// Width of a row of tiles, with gaps only between tiles: four columns give 4 × 96 + 3 × 12 = 420,
// and one column gives just 96.
int gridWidth(int columns)
{
    return columns * tileWidth + (columns - 1) * tileGap;
}

// The note and the tiles at their own size, scrolling where the window is lower than that. The
// width keeps room for the scroll bar, so tiles that scroll are not cut at their side.
class TileScroll : public QScrollArea {
public:
    // setWidget makes the area own the body. The horizontal bar is off because the body has a
    // fixed width that the hints already make room for. With autofill off on the viewport and the
    // body, the dialog's own background shows through.
    explicit TileScroll(QWidget* body)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(body);
        viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        const QWidget* body = widget();
        // Uses the body's height at its own width, so the hint asks for every tile without
        // scrolling. A body without height-for-width falls back to its plain size hint.
        const int height =
            body->hasHeightForWidth() ? body->heightForWidth(body->minimumWidth()) : body->sizeHint().height();
        return {widthWithBar(body), height};
    }
    // At least one row of tiles shows; a window lower than that scrolls the whole dialog.
    QSize minimumSizeHint() const override { return {widthWithBar(widget()), tileHeight}; }

private:
    // Body width plus the vertical scroll bar's hinted width, so that room is reserved whether or
    // not the bar shows.
    int widthWithBar(const QWidget* body) const
    {
        return body->minimumWidth() + verticalScrollBar()->sizeHint().width();
    }
};

class PadCalibrationDialog : public QFrame {
public:
    // The profile is kept because the tile grid and the body width are built from it here in the
    // constructor. Nothing is read from the device until start().
    PadCalibrationDialog(QWidget* page, PadCalibrationPage& devicePage, PadCalibrationConfig profile)
        : m_page(page), m_devicePage(devicePage), m_profile(std::move(profile))
    {
        setObjectName(QStringLiteral("padCalibration"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 14, 20, 20);
        column->setSpacing(12);
        // The header with its close cross and the status line stay in place; in a window too
        // low for every tile, what lies between them scrolls.
        column->addLayout(createHeader());
        // Stretch 1 gives any spare height to the scrolling body, so the header and the status
        // line keep their hinted heights.
        column->addWidget(new TileScroll(createBody()), 1);
        column->addWidget(createStatus());
    }

    void start() { load(); }

private:
    QHBoxLayout* createHeader()
    {
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("PAD CALIBRATION"), this);
        QFont f = title->font();
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        title->setFont(f);
        QPalette accent = title->palette();
        accent.setColor(QPalette::WindowText, QColor::fromRgba(accentColor));
        title->setPalette(accent);
        header->addWidget(title, 1);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("calibrationClose"));
        close->setText(QStringLiteral("\u2715"));
        close->setToolTip(QStringLiteral("Close"));
        // closeDialog walks up from this frame to the ModalDialog that holds it, so the cross
        // closes it without an answer.
        connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
        header->addWidget(close);
        return header;
    }

    QWidget* createBody()
    {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(createNote());

        // Stack order matters: the spinner is page 0 and is current first, the error is page 1,
        // and the grid is page 2, which load selects by index.
        m_stack = new QStackedLayout;
        auto* spinnerBox = new QWidget(body);
        auto* spinnerLayout = new QHBoxLayout(spinnerBox);
        spinnerLayout->addWidget(new BusySpinner(spinnerBox, QColor::fromRgba(accentColor), 28), 0, Qt::AlignCenter);
        // Keeps the loading page as tall as one row of tiles, so the dialog does not grow when the
        // grid replaces it.
        spinnerBox->setMinimumHeight(tileHeight);
        m_stack->addWidget(spinnerBox);

        m_error = new QLabel(QStringLiteral("Failed to read calibration data"), body);
        m_error->setObjectName(QStringLiteral("calibrationError"));
        m_error->setTextFormat(Qt::PlainText);
        m_error->setWordWrap(true);
        QPalette red = m_error->palette();
        red.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
        m_error->setPalette(red);
        m_stack->addWidget(m_error);
        m_stack->addWidget(createGrid(body));
        layout->addLayout(m_stack);
        layout->addStretch(1);
        // The body is fixed at the grid width; TileScroll adds the scroll bar's width on top of
        // it.
        body->setFixedWidth(gridWidth(m_profile.columns));
        return body;
    }

    QLabel* createNote()
    {
        auto* note = new QLabel(QStringLiteral("Due to environmental factors the factory-calibrated pad sensitivity may "
                                               "not suit you. Adjust each pad here \u2014 changes are saved to the "
                                               "device immediately."),
                                this);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        QPalette muted = note->palette();
        muted.setColor(QPalette::WindowText, QColor::fromRgba(mutedTextColor));
        note->setPalette(muted);
        return note;
    }

    QLabel* createStatus()
    {
        // Created hidden and with its only text; store only toggles whether it is visible.
        m_status = new QLabel(QStringLiteral("Write failed"), this);
        m_status->setObjectName(QStringLiteral("calibrationStatus"));
        m_status->setTextFormat(Qt::PlainText);
        QPalette red = m_status->palette();
        red.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
        m_status->setPalette(red);
        m_status->hide();
        return m_status;
    }

    QWidget* createGrid(QWidget* parent)
    {
        auto* grid = new QWidget(parent);
        grid->setObjectName(QStringLiteral("calibrationGrid"));
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(tileGap);
        // A column count below one is taken as one, so the row and column division below never
        // divides by zero.
        const int columns = std::max(1, m_profile.columns);
        // One slot per pad index, null until a tile is made for that pad; a negative pad count
        // gives an empty list.
        m_combos.assign(static_cast<std::size_t>(std::max(0, m_profile.padCount)), nullptr);
        // The position k in order places the tile: with four columns, k = 5 goes to row 1, column
        // 1. A pad index outside 0..padCount-1 is skipped, but its position stays empty, so later
        // tiles keep their places.
        for (std::size_t k = 0; k < m_profile.order.size(); ++k) {
            const int pad = m_profile.order[k];
            if (pad < 0 || pad >= m_profile.padCount)
                continue;
            layout->addWidget(createTile(grid, pad), static_cast<int>(k) / columns, static_cast<int>(k) % columns);
        }
        grid->setFixedWidth(gridWidth(columns));
        return grid;
    }

    QWidget* createTile(QWidget* parent, int pad)
    {
        auto* tile = new QFrame(parent);
        tile->setObjectName(QStringLiteral("calibrationTile"));
        tile->setFixedSize(tileWidth, tileHeight);
        auto* layout = new QVBoxLayout(tile);
        layout->setContentsMargins(8, 10, 8, 10);
        // Pads are shown counted from 1, while the object name keeps the zero-based index.
        auto* label = new QLabel(QStringLiteral("PAD %1").arg(pad + 1), tile);
        label->setAlignment(Qt::AlignCenter);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
        auto* combo = new QComboBox(tile);
        combo->setObjectName(QStringLiteral("pad%1").arg(pad));
        // Item index equals level, so the current index can be set straight from a level read from
        // the device.
        for (int level = 0; level < pad_calibration::levelCount; ++level)
            combo->addItem(QStringLiteral("Level %1").arg(level + 1));
        ignoreWheel(combo);
        // activated fires only on a user's choice, not when load sets the index, so only real
        // choices reach choose.
        connect(combo, &QComboBox::activated, this, [this, pad](int level) { choose(pad, level); });
        layout->addWidget(combo);
        m_combos[static_cast<std::size_t>(pad)] = combo;
        return tile;
    }

    QCoro::Task<void> load()
    {
        // Guard taken before the await, because the dialog may be deleted while the read is
        // pending.
        const QPointer<PadCalibrationDialog> self(this);
        std::optional<std::vector<int>> levels = co_await m_devicePage.readCalibrationLevels();
        // Stops without touching any member when the dialog or the page went away during the read.
        if (!self || !m_page)
            co_return;
        // A failed read, or one with a different number of levels than there are pads, leaves
        // m_levels empty; choose then ignores every choice.
        if (levels && levels->size() == m_combos.size())
            m_levels = std::move(levels);
        if (!m_levels) {
            m_stack->setCurrentWidget(m_error);
            co_return;
        }
        for (std::size_t pad = 0; pad < m_combos.size(); ++pad)
            if (QComboBox* combo = m_combos[pad]) {
                // Blocks the combo's signals while it is set to a level that came from the device.
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex((*m_levels)[pad]);
            }
        m_stack->setCurrentIndex(2);
    }

    void choose(int pad, int level)
    {
        // Ignored until a successful load has filled m_levels, after the page is gone, or for a
        // level outside the range the dropdown offers. The level stays in m_levels even if the
        // store below fails.
        if (!m_levels || !m_page || level < 0 || level >= pad_calibration::levelCount)
            return;
        (*m_levels)[static_cast<std::size_t>(pad)] = level;
        // The returned task is not awaited: choose returns at once, and the write's outcome only
        // reaches the status line.
        store(pad, level);
    }

    // The dialog promises that changes are saved at once, so a failure must not pass unseen
    // beside it: its status line says so until a later store works.
    QCoro::Task<void> store(int pad, int level)
    {
        // Guards the status line against a dialog that was deleted while the write was pending.
        const QPointer<PadCalibrationDialog> self(this);
        const bool ok = co_await m_devicePage.writeCalibrationLevel(pad, level);
        if (self)
            m_status->setVisible(!ok);
    }

    QPointer<QWidget> m_page;
    PadCalibrationPage& m_devicePage; // usable while m_page lives
    PadCalibrationConfig m_profile;
    // Levels by pad index, set only by a load whose count matches m_combos.
    std::optional<std::vector<int>> m_levels;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_status = nullptr;
    std::vector<QComboBox*> m_combos; // by pad index
};

} // namespace

QCoro::Task<void> showPadCalibration(QWidget* page, PadCalibrationPage& devicePage, PadCalibrationConfig profile)
{
    auto* content = new PadCalibrationDialog(page, devicePage, std::move(profile));
    ModalDialog* dialog = ModalDialog::open(page, content, ModalDialog::Dismiss::Never);
    // open gave no dialog, so nothing took the content, and it is deleted here.
    if (!dialog) {
        delete content;
        co_return;
    }
    // The dialog works through the page; it cannot outlive it.
    QObject::connect(page, &QObject::destroyed, dialog, &ModalDialog::close, Qt::QueuedConnection);
    // Loading begins only once the dialog is open and tied to the page's lifetime.
    content->start();
    // Returns when the dialog closes by its cross or by the page's destruction; the dialog gives
    // no answer, so the result is dropped.
    co_await untilClosed(dialog);
}

} // namespace quirrel
