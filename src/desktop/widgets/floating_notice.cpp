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
    FloatingNotice(QWidget* window, const QString& text, Millis duration) : QLabel(window)
    {
        setObjectName(QString::fromLatin1(noticeName));
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setContentsMargins(18, 10, 18, 10); // the rounded card is the application style sheet's
        window->installEventFilter(this);
        place();
        show();
        raise();
        auto* life = new QTimer(this);
        life->setObjectName(QStringLiteral("noticeLife"));
        life->setSingleShot(true);
        connect(life, &QTimer::timeout, this, &QObject::deleteLater);
        life->start(duration);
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
        // As wide as the text on one line, up to the limit: only a long text wraps. (A wrapping
        // label's own size hint would break short texts too.)
        const QMargins margins = contentsMargins();
        const int oneLine = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2;
        const int noticeWidth = std::min(maxWidth, oneLine);
        resize(noticeWidth, heightForWidth(noticeWidth));
        move(area.center().x() - width() / 2, area.bottom() - height() - 24);
    }
};

} // namespace

void showFloatingNotice(QWidget* anyWidgetInWindow, const QString& text)
{
    showFloatingNotice(anyWidgetInWindow, text, timing().notice);
}

void showFloatingNotice(QWidget* anyWidgetInWindow, const QString& text, Millis duration)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    if (auto* old = window->findChild<QLabel*>(QString::fromLatin1(noticeName), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    new FloatingNotice(window, text, duration);
}

QLabel* floatingNotice(QWidget* anyWidgetInWindow)
{
    if (!anyWidgetInWindow)
        return nullptr;
    const auto notices = anyWidgetInWindow->window()->findChildren<QLabel*>(QString::fromLatin1(noticeName),
                                                                            Qt::FindDirectChildrenOnly);
    for (QLabel* notice : notices)
        if (notice->isVisibleTo(notice->parentWidget()))
            return notice;
    return nullptr;
}

QString floatingNoticeText(QWidget* anyWidgetInWindow)
{
    const QLabel* notice = floatingNotice(anyWidgetInWindow);
    return notice ? notice->text() : QString();
}

} // namespace quirrel
