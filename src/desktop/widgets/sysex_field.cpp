/*
 * Builds the SysEx editor: a caption, a monospace edit fixed at two lines beside a check button,
 * and a note giving the capacity. bind() sets the capacity, callback and enabled state at every
 * rebuild, but resets the text only under a new key or after the field was hidden. Enter, caught
 * by an event filter on the edit, and the check button both go through submit(). submit() parses
 * the text, shows back the bytes it took and then runs the callback.
 */
#include "desktop/widgets/sysex_field.h"

#include "desktop/theme.h"
#include "desktop/widgets/page_kit.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QtMath>
#include <QVBoxLayout>
#include <algorithm>

namespace quirrel {

namespace {

// The fixed height of the edit is set from this count.
constexpr int visibleLines = 2;

// The height of one laid-out line of text in the font, as the text layout makes it.
int lineHeight(const QFont& font)
{
    // Any one-line text serves here; only the height of the line is used.
    QTextLayout layout(QStringLiteral("F0"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Without the leading, the measured height would differ from the editor's real lines, and the
    // two-line box would cut a line short or show part of a third.
    line.setLeadingIncluded(true); // as the plain text editor lays out its lines
    layout.endLayout();
    return qCeil(line.height());
}

} // namespace

SysexField::SysexField(QWidget* parent) : QWidget(parent), m_edit(new QPlainTextEdit), m_apply(new QToolButton)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(sectionLabel(QStringLiteral("SYSEX (HEX)"), this));

    auto* inputBox = new QFrame(this);
    inputBox->setObjectName(QStringLiteral("sysexInput"));
    auto* row = new QHBoxLayout(inputBox);
    row->setContentsMargins(8, 6, 2, 6);
    row->setSpacing(4);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_edit->setParent(inputBox);
    m_edit->setFont(mono);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setPlaceholderText(QStringLiteral("e.g. F0 00 20 7F \u2026 F7"));
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setTabChangesFocus(true);
    m_edit->setObjectName(QStringLiteral("sysexEdit"));
    // Exactly two whole lines: the text scrolls a line at a time, so with no document margin no
    // scroll position shows part of a third line. The box's own margins give the room around it.
    m_edit->document()->setDocumentMargin(0);
    // With a line height of 17 and a frame width of 0, for example, the edit is 2 × 17 + 0 = 34
    // pixels high.
    m_edit->setFixedHeight(visibleLines * lineHeight(mono) + 2 * m_edit->frameWidth());
    // The filter lets the field take Enter before the plain text editor inserts a line break.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);

    m_apply->setParent(inputBox);
    m_apply->setText(QStringLiteral("\u2713"));
    m_apply->setToolTip(QStringLiteral("Apply"));
    QFont check = m_apply->font();
    check.setBold(true);
    check.setPointSizeF(check.pointSizeF() * 1.2);
    m_apply->setFont(check);
    QPalette accent = m_apply->palette();
    accent.setColor(QPalette::ButtonText, QColor::fromRgba(accentColor));
    m_apply->setPalette(accent);
    m_apply->setObjectName(QStringLiteral("sysexApply"));
    row->addWidget(m_apply, 0, Qt::AlignVCenter);
    column->addWidget(inputBox);

    m_note = new QLabel(this);
    m_note->setTextFormat(Qt::PlainText);
    QFont small = m_note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_note->setFont(small);
    QPalette dim = m_note->palette();
    dim.setColor(QPalette::WindowText, QColor::fromRgba(mutedTextColor));
    m_note->setPalette(dim);
    column->addWidget(m_note);

    connect(m_apply, &QToolButton::clicked, this, &SysexField::submit);
}

void SysexField::bind(const QString& key, std::int64_t length, std::span<const std::uint8_t> bytes, Submit onSubmit,
                      bool enabled)
{
    // The capacity is the whole byte list's size, not the count cell. The note and the parser's
    // limit both use it.
    m_capacity = static_cast<int>(bytes.size());
    m_onSubmit = std::move(onSubmit);
    m_enabled = enabled;
    m_edit->setReadOnly(!enabled);
    m_apply->setEnabled(enabled);
    m_note->setText(QStringLiteral("Up to %1 bytes. Press Enter or \u2713 to apply.").arg(m_capacity));
    // Under the same key the typed text stays, even when the record's bytes changed. Only a new
    // key or a hide since the last bind reloads it.
    if (m_fresh || key != m_key) {
        // The count is clamped to the list. For example, a length of 300 with a capacity of 256
        // shows 256 bytes, and a negative length shows none.
        const int count = static_cast<int>(std::clamp<std::int64_t>(length, 0, m_capacity));
        m_edit->setPlainText(convertSysToString(Bytes(bytes.begin(), bytes.end()), count));
        m_key = key;
        m_fresh = false;
    }
}

void SysexField::submit()
{
    if (!m_enabled)
        return;
    const SysexBytes taken = convertSysToList(m_edit->toPlainText(), m_capacity);
    const Submit onSubmit = m_onSubmit; // the write rebuilds the page, which binds this field again
    // The text is rewritten before the callback, so it shows what was taken even if the callback's
    // rebuild binds under the same key and keeps the text.
    m_edit->setPlainText(convertSysToString(taken.bytes, taken.count));
    m_edit->moveCursor(QTextCursor::End);
    if (onSubmit)
        onSubmit(taken.count, taken.bytes);
}

QString SysexField::text() const
{
    return m_edit->toPlainText();
}

QString SysexField::note() const
{
    return m_note->text();
}

bool SysexField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            submit();
            return true; // Enter applies and never breaks the line
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SysexField::hideEvent(QHideEvent* event)
{
    // Leaving the screen drops the text; minimising the window does not.
    if (!event->spontaneous())
        m_fresh = true;
    QWidget::hideEvent(event);
}

} // namespace quirrel
