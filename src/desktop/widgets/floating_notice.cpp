#include "desktop/widgets/floating_notice.h"

#include "desktop/theme.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <QTimer>

namespace quirrel {

namespace {

const char* const noticeName = "quirrelFloatingNotice";

// A label floating over the window that keeps its place at the bottom when the window resizes.
class FloatingNotice : public QLabel {
public:
    FloatingNotice(QWidget* window, const QString& text) : QLabel(window)
    {
        setObjectName(QString::fromLatin1(noticeName));
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 10px 18px;")
                          .arg(QColor(surfaceHighColor).name(), QColor(textColor).name()));
        window->installEventFilter(this);
        place();
        show();
        raise();
        QTimer::singleShot(floatingNoticeMs, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        // Dialogs opened later must not cover the notice.
        if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { raise(); });
        return false;
    }

private:
    void place()
    {
        const QRect area = parentWidget()->rect();
        const int maxWidth = std::max(120, std::min(560, area.width() - 48));
        setMaximumWidth(maxWidth);
        adjustSize();
        const QSize size = sizeHint().boundedTo(QSize(maxWidth, area.height()));
        resize(size.width(), heightForWidth(size.width()) > 0 ? heightForWidth(size.width()) : size.height());
        move(area.center().x() - width() / 2, area.bottom() - height() - 24);
    }
};

} // namespace

void showFloatingNotice(QWidget* anyWidgetInWindow, const QString& text)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    if (auto* old = window->findChild<QLabel*>(QString::fromLatin1(noticeName), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    new FloatingNotice(window, text);
}

QString floatingNoticeText(QWidget* anyWidgetInWindow)
{
    if (!anyWidgetInWindow)
        return {};
    const auto notices = anyWidgetInWindow->window()->findChildren<QLabel*>(QString::fromLatin1(noticeName),
                                                                            Qt::FindDirectChildrenOnly);
    for (QLabel* notice : notices)
        if (notice->isVisibleTo(notice->parentWidget()))
            return notice->text();
    return {};
}

} // namespace quirrel
