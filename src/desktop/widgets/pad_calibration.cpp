#include "desktop/widgets/pad_calibration.h"

#include "core/exception_text.h"
#include "core/usb/usb_connect.h"
#include "desktop/theme.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/page_kit.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace quirrel {

namespace pad_calibration {

int levelOfValue(int value)
{
    return std::clamp((value - levelOffset) / levelStep, 0, levelCount - 1);
}

Bytes levelBytes(int level)
{
    const int value = level * levelStep + levelOffset;
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

std::optional<std::vector<int>> decodeLevels(const std::optional<Bytes>& read, int padCount)
{
    if (!read || padCount < 0 || read->size() < static_cast<std::size_t>(padCount) * recordSize)
        return std::nullopt;
    std::vector<int> levels;
    for (int i = 0; i < padCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * recordSize;
        levels.push_back(levelOfValue((*read)[at] + (*read)[at + 1] * 256));
    }
    return levels;
}

} // namespace pad_calibration

namespace {

constexpr int tileWidth = 96;
constexpr int tileHeight = 92;
constexpr int tileGap = 12;

int gridWidth(int columns)
{
    return columns * tileWidth + (columns - 1) * tileGap;
}

// Writes one pad's level and commits the calibration area. Runs on when the dialog closes
// meanwhile (a write without its commit would be lost at the next power cycle); stops when the
// page, which owns the link, is gone.
// The outcome is also kept in the dialog's own status line while it is open: the dialog promises
// that changes are saved at once, so a failure must not pass unseen beside it.
QCoro::Task<void> writeLevel(QPointer<QWidget> page, QPointer<QLabel> status, UsbConnect* conn, int address, int level)
{
    bool ok = false;
    try {
        const bool written = co_await conn->flashWrite(memory_area::calibration, address,
                                                       pad_calibration::levelBytes(level));
        if (!page)
            co_return;
        const bool committed = co_await conn->flashSave0(memory_area::calibration);
        ok = written && committed;
    } catch (...) {
        qDebug() << "calibration write failed:" << currentExceptionText(); // shown below as any failed write
    }
    if (!page)
        co_return;
    if (status)
        status->setVisible(!ok);
    if (!ok)
        toast(page.data(), QStringLiteral("Write failed"));
}

class PadCalibrationDialog : public QFrame {
public:
    PadCalibrationDialog(QWidget* page, UsbConnect& conn, PadCalibrationConfig profile)
        : m_page(page), m_conn(conn), m_profile(std::move(profile))
    {
        setObjectName(QStringLiteral("padCalibration"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 14, 20, 20);
        column->setSpacing(12);
        column->addLayout(createHeader());
        column->addWidget(createNote());

        m_stack = new QStackedLayout;
        auto* spinnerBox = new QWidget(this);
        auto* spinnerLayout = new QHBoxLayout(spinnerBox);
        spinnerLayout->addWidget(new BusySpinner(spinnerBox, QColor::fromRgba(accentColor), 28), 0, Qt::AlignCenter);
        spinnerBox->setMinimumHeight(tileHeight);
        m_stack->addWidget(spinnerBox);

        m_error = new QLabel(QStringLiteral("Failed to read calibration data"), this);
        m_error->setObjectName(QStringLiteral("calibrationError"));
        m_error->setTextFormat(Qt::PlainText);
        m_error->setWordWrap(true);
        QPalette red = m_error->palette();
        red.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
        m_error->setPalette(red);
        m_stack->addWidget(m_error);
        m_stack->addWidget(createGrid());
        column->addLayout(m_stack);
        column->addWidget(createStatus());
        setFixedWidth(gridWidth(m_profile.columns) + 40);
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
        connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
        header->addWidget(close);
        return header;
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
        m_status = new QLabel(QStringLiteral("Write failed"), this);
        m_status->setObjectName(QStringLiteral("calibrationStatus"));
        m_status->setTextFormat(Qt::PlainText);
        QPalette red = m_status->palette();
        red.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
        m_status->setPalette(red);
        m_status->hide();
        return m_status;
    }

    QWidget* createGrid()
    {
        auto* grid = new QWidget(this);
        grid->setObjectName(QStringLiteral("calibrationGrid"));
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(tileGap);
        const int columns = std::max(1, m_profile.columns);
        m_combos.assign(static_cast<std::size_t>(std::max(0, m_profile.padCount)), nullptr);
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
        auto* label = new QLabel(QStringLiteral("PAD %1").arg(pad + 1), tile);
        label->setAlignment(Qt::AlignCenter);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
        auto* combo = new QComboBox(tile);
        combo->setObjectName(QStringLiteral("pad%1").arg(pad));
        for (int level = 0; level < pad_calibration::levelCount; ++level)
            combo->addItem(QStringLiteral("Level %1").arg(level + 1));
        ignoreWheel(combo);
        connect(combo, &QComboBox::activated, this, [this, pad](int level) { choose(pad, level); });
        layout->addWidget(combo);
        m_combos[static_cast<std::size_t>(pad)] = combo;
        return tile;
    }

    QCoro::Task<void> load()
    {
        const QPointer<PadCalibrationDialog> self(this);
        std::optional<Bytes> read;
        try {
            read = co_await m_conn.flashRead(memory_area::calibration, m_profile.baseAddress,
                                             static_cast<long long>(m_profile.padCount) * pad_calibration::recordSize);
        } catch (...) {
            read.reset();
        }
        if (!self || !m_page)
            co_return;
        m_levels = pad_calibration::decodeLevels(read, m_profile.padCount);
        if (!m_levels) {
            m_stack->setCurrentWidget(m_error);
            co_return;
        }
        for (std::size_t pad = 0; pad < m_combos.size(); ++pad)
            if (QComboBox* combo = m_combos[pad]) {
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex((*m_levels)[pad]);
            }
        m_stack->setCurrentIndex(2);
    }

    void choose(int pad, int level)
    {
        if (!m_levels || level < 0 || level >= pad_calibration::levelCount)
            return;
        (*m_levels)[static_cast<std::size_t>(pad)] = level;
        writeLevel(m_page, m_status, &m_conn, m_profile.baseAddress + pad_calibration::recordSize * pad, level);
    }

    QPointer<QWidget> m_page;
    UsbConnect& m_conn;
    PadCalibrationConfig m_profile;
    std::optional<std::vector<int>> m_levels;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_status = nullptr;
    std::vector<QComboBox*> m_combos; // by pad index
};

} // namespace

QCoro::Task<void> showPadCalibration(QWidget* page, UsbConnect& conn, PadCalibrationConfig profile)
{
    auto* content = new PadCalibrationDialog(page, conn, std::move(profile));
    ModalDialog* dialog = ModalDialog::open(page, content, ModalDialog::Dismiss::Never);
    if (!dialog) {
        delete content;
        co_return;
    }
    // The dialog works through the page's link; it cannot outlive the page.
    QObject::connect(page, &QObject::destroyed, dialog, &ModalDialog::close, Qt::QueuedConnection);
    content->start();
    co_await untilClosed(dialog);
}

namespace pad_profiles {

namespace {

std::vector<int> inOrder(int count)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Pad 1 sits bottom left on these controllers, so the grid shows the top row first.
const std::vector<int> bottomUpFourByFour = {12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};

} // namespace

const PadCalibrationConfig BRENK{"BRENK", 8, 2, 4, inOrder(8), 8};
const PadCalibrationConfig BRENK_II{"BRENK_II", 16, 2, 8, inOrder(16), 8};
const PadCalibrationConfig ZARN_PAD{"ZARN_PAD", 16, 4, 4, bottomUpFourByFour, 0};
const PadCalibrationConfig BRK_PAD_POCKET{"BRK_PAD_POCKET", 16, 4, 4, bottomUpFourByFour, 0};
const PadCalibrationConfig DOVREL{"DOVREL", 16, 2, 8, inOrder(16), 8};

} // namespace pad_profiles

} // namespace quirrel
