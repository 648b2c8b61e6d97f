/*
 * Shared pieces for the device pages: the value setter behind every control, section headings,
 * toasts, the cached row card, the on/off SwitchRow, and dialog helpers. confirmDialog opens a
 * two-button ModalDialog and waits through untilClosed. untilClosed waits on a local DialogWatch,
 * which signals when the dialog closes and also, one event-loop turn later, when it is destroyed.
 * ignoreWheel and closeDialog serve controls and dialogs, such as the pad calibration tiles and
 * their close cross.
 */
#include "desktop/widgets/page_kit.h"

#include "desktop/theme.h"
#include "desktop/widgets/elided_label.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/paint_cache.h"
#include "desktop/widgets/row_column.h"
#include "desktop/widgets/switch.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>

namespace quirrel {

namespace {

// Ends a wait for a dialog both when it closes and when it is destroyed without closing (its
// window went away), so the waiting coroutine never hangs.
class DialogWatch : public QObject {
    Q_OBJECT
public:
    explicit DialogWatch(ModalDialog* dialog)
    {
        // The answer is read while the dialog surely exists, not after the wait resumes.
        connect(dialog, &ModalDialog::closed, this, [this, dialog] {
            answer = dialog->result();
            emit done();
        });
        // Queued, so the wait resumes from the event loop rather than from inside the dialog's
        // destruction, and answer stays empty. If both signals come, the waiter has already
        // resumed on the first.
        connect(dialog, &QObject::destroyed, this, &DialogWatch::done, Qt::QueuedConnection);
    }

    std::optional<int> answer;

signals:
    void done();
};

class IgnoreWheel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // Filtered out, the wheel never reaches the widget; marked ignored, it is offered by Qt to
        // the parent widgets in turn.
        event->ignore();
        return true;
    }
};

} // namespace

void setCellValue(AddrBaseData& cell, std::int64_t value, const std::function<void()>& rebuild)
{
    // The value is stored before the rebuild so that the rebuilt page shows it; with an empty
    // rebuild it is only stored.
    cell.value = value;
    if (rebuild)
        rebuild();
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so a heading is never read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(accentColor));
    label->setPalette(p);
    label->setContentsMargins(0, 6, 0, 10);
    return label;
}

void toast(QWidget* page, const QString& message)
{
    if (page)
        showFloatingNotice(page, message);
}

void paintRowCard(QWidget& row)
{
    constexpr QRgb cardColor = 0x0AFFFFFF; // white at 4%: a step above the panel
    constexpr qreal cardRadius = 8;
    const qreal ratio = row.devicePixelRatioF();
    // A row of a column of its own colour is drawn onto that colour, so it is copied, not blended.
    const auto* column = qobject_cast<const RowColumn*>(row.parentWidget());
    const QColor backdrop = column ? column->surface() : QColor();
    // One cached card per size, pixel ratio and backdrop: a 300 × 40 row at ratio 2 with no
    // backdrop has the key quirrel-row-card-300x40@2|0.
    const QString key = QStringLiteral("quirrel-row-card-%1x%2@%3|%4")
                            .arg(row.width())
                            .arg(row.height())
                            .arg(ratio)
                            .arg(backdrop.isValid() ? backdrop.rgba() : 0);
    // The card is captured by value; the drawing runs inside cachedPicture and only on a cache
    // miss.
    const QRectF card(row.rect());
    QPainter(&row).drawPixmap(0, 0, cachedPicture(key, row.size(), ratio, [card](QPainter& painter) {
                                  painter.setRenderHint(QPainter::Antialiasing);
                                  painter.setPen(Qt::NoPen);
                                  painter.setBrush(QColor::fromRgba(cardColor));
                                  painter.drawRoundedRect(card, cardRadius, cardRadius);
                              }, backdrop));
}

SwitchRow::SwitchRow(QWidget* parent) : QFrame(parent), m_label(new ElidedLabel(this)), m_switch(new Switch(this))
{
    setObjectName(QStringLiteral("editorRow"));
    m_switch->setAccentThumb(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 5, 10, 5);
    layout->setSpacing(10);
    // Stretch 1 for the label and 0 for the switch keeps the switch at its own size at the right
    // edge.
    layout->addWidget(m_label, 1);
    layout->addWidget(m_switch, 0);
    setMinimumHeight(40);
    // clicked comes from the user's toggle, not from setChecked in bind.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        const auto onChange = m_onChange; // the callback may rebuild the page and bind this row again
        if (onChange)
            onChange(checked);
    });
}

void SwitchRow::bind(const QString& label, bool on, std::function<void(bool)> onChange, bool enabled)
{
    // Text and enabled state are set only when they differ, so binding the same row again at a
    // rebuild changes nothing there.
    if (label != m_label->text())
        m_label->setText(label);
    m_onChange = std::move(onChange);
    if (m_switch->isEnabled() != enabled)
        m_switch->setEnabled(enabled);
    // Blocked, so setting the state the page holds emits no signal from the switch.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
}

void SwitchRow::paintEvent(QPaintEvent*)
{
    paintRowCard(*this);
}

SwitchRow* makeSwitchRow(const QString& label, bool on, std::function<void(bool)> onChange, QWidget* parent)
{
    auto* row = new SwitchRow(parent);
    row->bind(label, on, std::move(onChange));
    return row;
}

QString SwitchRow::label() const
{
    return m_label->text();
}

QCoro::Task<std::optional<bool>> confirmDialog(QWidget* page, QString title, QString text, QString cancelText,
                                               QString confirmText, ConfirmLook look)
{
    QPushButton* cancel = makeTextButton(cancelText);
    QPushButton* confirm = makeTextButton(confirmText);
    // Only the object name changes, so the style sheet can give the button its red look.
    if (look == ConfirmLook::Destructive)
        confirm->setObjectName(QStringLiteral("warningTextButton"));
    QWidget* body = makeDialogBody(title, text, {cancel, confirm});
    ModalDialog* dialog = ModalDialog::open(page, body, ModalDialog::Dismiss::ClickOutside);
    // open gave no dialog, so nothing took the body, and it is deleted here.
    if (!dialog) {
        delete body;
        co_return std::nullopt;
    }
    // The dialog is each connection's context, so these end with it; 0 and 1 are the answers read
    // back below.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(0); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(1); });

    const std::optional<int> answer = co_await untilClosed(dialog);
    if (!answer)
        co_return std::nullopt;
    // Only the confirming button's answer, 1, gives true.
    co_return *answer == 1;
}

QCoro::Task<std::optional<int>> untilClosed(ModalDialog* dialog)
{
    // A null dialog gives no answer at once.
    if (!dialog)
        co_return std::nullopt;
    // The watch lives in this coroutine's frame, so its connections end as soon as the wait
    // returns.
    DialogWatch watch(dialog);
    co_await qCoro(&watch, &DialogWatch::done);
    co_return watch.answer;
}

void ignoreWheel(QWidget* widget)
{
    // The filter is a child of the widget and is deleted with it.
    widget->installEventFilter(new IgnoreWheel(widget));
}

void closeDialog(QWidget* anyWidgetInDialog)
{
    // Walks up the parent chain and closes the nearest ModalDialog.
    for (QWidget* w = anyWidgetInDialog; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<ModalDialog*>(w)) {
            dialog->close();
            return;
        }
    }
    // Fallback when the widget is in no dialog: the last of the window's open dialogs is closed,
    // and with none open nothing happens.
    const QList<ModalDialog*> open = ModalDialog::openDialogs(anyWidgetInDialog);
    if (!open.isEmpty())
        open.back()->close();
}

} // namespace quirrel

#include "page_kit.moc"
