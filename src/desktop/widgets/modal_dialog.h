#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QAbstractScrollArea;
class QPushButton;

namespace quirrel {

// A dialog inside the window: a dimming layer over the whole top-level window, above every page,
// with the content centred on it. Nothing beneath takes clicks or keys while it is open. Several
// may be open at once; the newest is on top and the only one that takes input.
//
// Wait for it with  co_await qCoro(dialog, &ModalDialog::closed);  the wait resumes on the next
// turn of the event loop, while the dialog still exists (result() can be read then). closed() is
// emitted by close() only; a dialog destroyed with its window does not emit it.
class ModalDialog : public QWidget {
    Q_OBJECT
public:
    enum class Dismiss {
        ClickOutside, // a click beside the content or Escape closes it
        Never,        // only the content's own buttons close it (close())
    };

    // Opens the content (taking ownership) over the window of the widget; null for a null widget,
    // and the content is deleted then.
    static ModalDialog* open(QWidget* anyWidgetInWindow, QWidget* content, Dismiss dismiss);

    // The open dialogs of the widget's window, oldest first.
    static QList<ModalDialog*> openDialogs(QWidget* anyWidgetInWindow);

    // Hides the dialog, emits closed() once and deletes it later. Safe to call twice.
    void close();
    // close() with an answer that result() then gives (e.g. a confirmation's true/false as 1/0).
    void closeWith(int result);
    // The answer given to closeWith; none when closed otherwise (a click outside, Escape, close()).
    std::optional<int> result() const { return m_result; }

    QWidget* content() const { return m_content; }
    Dismiss dismiss() const { return m_dismiss; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalDialog(QWidget* window, QWidget* content, Dismiss dismiss);
    void requestDismiss();
    bool isTopmost() const;
    // Covers the window; the content keeps inside it, scrolling where it is larger.
    void fitToWindow();

    QWidget* m_frame;
    QAbstractScrollArea* m_scroll;
    QWidget* m_content;
    Dismiss m_dismiss;
    std::optional<int> m_result;
    bool m_closed = false;
};

// A standard dialog body: a title, the message as plain wrapped text and the buttons in a row at
// the bottom right. The caller connects the buttons (e.g. to ModalDialog::close); either text may
// be empty and is then left out.
QWidget* makeDialogBody(const QString& title, const QString& message, const QList<QAbstractButton*>& buttons = {});

// A flat text button in the accent colour, as used in dialog bodies.
QPushButton* makeTextButton(const QString& text);

} // namespace quirrel
