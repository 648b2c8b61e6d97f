/*
 * Shows a ModalDialog as a child widget that covers the whole top-level window. It paints a
 * translucent dark layer and centres a frame that holds the content inside a DialogScroll. A
 * filter on the window resizes the dialog with it, and a filter on the application swallows key
 * events aimed at widgets beneath; only the topmost open dialog acts on them. Open dialogs are
 * found among the window's direct children by object name. close() marks the dialog closed before
 * its deferred deletion, so openDialogs stops listing it at once even though the object still
 * exists. makeDialogBody and makeTextButton build the usual content.
 */
#include "desktop/widgets/modal_dialog.h"

#include "desktop/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace quirrel {

namespace {

// The object name that openDialogs searches for among the window's children.
const char* const dialogName = "quirrelModalDialog";

bool isKeyEvent(QEvent::Type type)
{
    // ShortcutOverride is included because it is the event a key sends before it can trigger a
    // shortcut.
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// The gap kept between the frame and every edge of the window.
constexpr int windowMargin = 24;

// The content at its own size while the window has room for it; in a smaller window it is cut to
// the window and scrolls, so no part of it is out of reach.
class DialogScroll : public QScrollArea {
public:
    explicit DialogScroll(QWidget* content)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(content);
        viewport()->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        // The content's preferred size, raised to its minimums and capped by its maximum.
        QSize size = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
        size = size.boundedTo(content->maximumSize());
        // Room for the bar only where it will show: a content that can shrink to the height it
        // gets (one with a scrolling part of its own) does not scroll here.
        if (leastHeight(*content, size.width()) > maximumHeight())
            size.rwidth() += verticalScrollBar()->sizeHint().width();
        if (size.width() > maximumWidth())
            size.rheight() += horizontalScrollBar()->sizeHint().height();
        return size;
    }
    // A zero minimum lets the area shrink with any window size.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    // The height below which the content scrolls, as a resizable scroll area lays it out.
    static int leastHeight(const QWidget& content, int width)
    {
        const QLayout* layout = content.layout();
        // Content whose height follows its width is measured at the given width; otherwise the
        // larger of its minimum hint and minimum height is used.
        if (layout ? layout->hasHeightForWidth() : content.sizePolicy().hasHeightForWidth())
            return content.heightForWidth(width);
        return std::max(content.minimumSizeHint().height(), content.minimumHeight());
    }
};

} // namespace

ModalDialog* ModalDialog::open(QWidget* anyWidgetInWindow, QWidget* content, Dismiss dismiss)
{
    if (!anyWidgetInWindow || !content) {
        // The content was handed over, so it is deleted here rather than leaked.
        delete content; // handed over, with no window to show it in
        return nullptr;
    }
    // Parenting to the top-level window puts the layer over every page.
    return new ModalDialog(anyWidgetInWindow->window(), content, dismiss);
}

QList<ModalDialog*> ModalDialog::openDialogs(QWidget* anyWidgetInWindow)
{
    QList<ModalDialog*> result;
    if (!anyWidgetInWindow)
        return result;
    const auto found = anyWidgetInWindow->window()->findChildren<ModalDialog*>(QString::fromLatin1(dialogName),
                                                                               Qt::FindDirectChildrenOnly);
    for (ModalDialog* dialog : found)
        if (!dialog->m_closed)
            result.append(dialog);
    return result;
}

ModalDialog::ModalDialog(QWidget* window, QWidget* content, Dismiss dismiss)
    : QWidget(window), m_frame(new QWidget(this)), m_content(content), m_dismiss(dismiss)
{
    setObjectName(QString::fromLatin1(dialogName));
    // Lets the dialog itself hold focus, so keyPressEvent can see Escape.
    setFocusPolicy(Qt::StrongFocus);

    m_frame->setObjectName(QStringLiteral("modalDialogFrame"));
    // Lets a style sheet paint the frame's background.
    m_frame->setAttribute(Qt::WA_StyledBackground);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new DialogScroll(content);
    frameLayout->addWidget(m_scroll);

    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(windowMargin, windowMargin, windowMargin, windowMargin);
    // Centre alignment keeps the frame at its size hint instead of stretching it across the layer.
    centre->addWidget(m_frame, 0, Qt::AlignCenter);

    // The window filter tracks resizes; the application filter sees key events for every widget.
    window->installEventFilter(this);
    qApp->installEventFilter(this);
    fitToWindow();
    show();
    raise();
    // Focus moves off the widgets beneath onto the dialog first, then into the content.
    setFocus(Qt::OtherFocusReason);
    content->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::fitToWindow()
{
    setGeometry(parentWidget()->rect());
    // The room left inside the margins, clamped at zero for tiny windows. For example, a 600×400
    // window gives a limit of 552×352.
    const QSize room = parentWidget()->size() - QSize(2 * windowMargin, 2 * windowMargin);
    m_scroll->setMaximumSize(room.expandedTo(QSize(0, 0)));
    // Makes the layout ask DialogScroll::sizeHint again against the new maximum.
    m_scroll->updateGeometry();
}

void ModalDialog::close()
{
    if (m_closed)
        return;
    // Set before anything else, so openDialogs and the key filter drop this dialog at once.
    m_closed = true;
    hide();
    qApp->removeEventFilter(this);
    // Emit first: an awaiting coroutine is resumed by a queued call, which must reach the dialog
    // before its deferred deletion does.
    emit closed();
    deleteLater();
}

void ModalDialog::closeWith(int result)
{
    // Only the first close records an answer; a closeWith after close leaves result() as it was.
    if (!m_closed)
        m_result = result;
    close();
}

void ModalDialog::requestDismiss()
{
    // With Dismiss::Never, outside clicks and Escape do nothing.
    if (m_dismiss == Dismiss::ClickOutside)
        close();
}

bool ModalDialog::isTopmost() const
{
    const auto open = openDialogs(parentWidget());
    // The last open dialog is the one on top.
    return !open.isEmpty() && open.last() == this;
}

void ModalDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Alpha 150 dims the page beneath while keeping it visible.
    p.fillRect(rect(), QColor(0, 0, 0, 150));
}

void ModalDialog::mousePressEvent(QMouseEvent* event)
{
    // Accepting every press keeps clicks from reaching the window beneath.
    event->accept();
    if (!m_frame->geometry().contains(event->position().toPoint()))
        requestDismiss();
}

void ModalDialog::keyPressEvent(QKeyEvent* event)
{
    // Every key is accepted, so none propagate to the window.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        requestDismiss();
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            fitToWindow();
        // Window events are only observed, never consumed.
        return false;
    }
    // Keys meant for widgets beneath (the window's focus may still be there) are swallowed; the
    // topmost dialog alone handles them.
    if (!m_closed && isKeyEvent(event->type()) && isTopmost()) {
        auto* target = qobject_cast<QWidget*>(watched);
        // Only widgets in this window that lie outside the dialog are affected; the content's keys
        // and other windows' keys pass.
        if (target && target->window() == parentWidget() && target != this && !isAncestorOf(target)) {
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Escape)
                    requestDismiss();
                else if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                    m_content->setFocus(Qt::TabFocusReason); // focus strayed beneath: bring it back
            }
            // Both presses and releases are swallowed, along with shortcut overrides.
            return true;
        }
    }
    return false;
}

QWidget* makeDialogBody(const QString& title, const QString& message, const QList<QAbstractButton*>& buttons)
{
    // Returned without a parent; ModalDialog::open takes it over.
    auto* body = new QWidget;
    body->setMinimumWidth(320);
    // Wrapped text stays between 320 and 480 px wide.
    body->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 22, 24, 14);
    layout->setSpacing(14);
    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(title);
        titleLabel->setObjectName(QStringLiteral("dialogTitle"));
        // Plain text, so markup in the title or message is shown as typed.
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setWordWrap(true);
        QFont font = titleLabel->font();
        font.setPointSizeF(font.pointSizeF() * 1.35);
        titleLabel->setFont(font);
        layout->addWidget(titleLabel);
    }
    if (!message.isEmpty()) {
        auto* messageLabel = new QLabel(message);
        messageLabel->setObjectName(QStringLiteral("dialogMessage"));
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setWordWrap(true);
        QPalette muted = messageLabel->palette();
        muted.setColor(QPalette::WindowText, QColor(mutedTextColor));
        messageLabel->setPalette(muted);
        layout->addWidget(messageLabel);
    }
    if (!buttons.isEmpty()) {
        auto* row = new QHBoxLayout;
        // The stretch pushes the buttons to the right.
        row->addStretch(1);
        for (QAbstractButton* button : buttons)
            row->addWidget(button);
        layout->addLayout(row);
    }
    return body;
}

QPushButton* makeTextButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace quirrel
