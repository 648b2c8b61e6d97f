#include "desktop/widgets/num_field.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>

namespace quirrel {

NumField::NumField(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(this, &QLineEdit::returnPressed, this, &NumField::commit);
}

void NumField::bind(const QString& text, std::function<void(const QString&)> onCommit)
{
    m_onCommit = std::move(onCommit);
    if (!hasFocus() && this->text() != text)
        setText(text);
}

void NumField::commit()
{
    // A copy: the commit may rebuild the page, which binds this field again.
    const auto onCommit = m_onCommit;
    if (onCommit)
        onCommit(text());
}

// While the field has the focus, presses anywhere in the application are watched for one outside it.
void NumField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

void NumField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
}

bool NumField::eventFilter(QObject* watched, QEvent* event)
{
    // A real press reaches its window first, before it moves the focus to what was clicked (which
    // ends the watch); a press sent straight to a widget is seen there.
    const bool pressTarget = watched->isWindowType() || watched->isWidgetType();
    if (pressTarget && event->type() == QEvent::MouseButtonPress && hasFocus()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
            clearFocus();
            commit();
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

} // namespace quirrel
