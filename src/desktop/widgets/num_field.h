#pragma once

#include <QLineEdit>
#include <functional>

namespace quirrel {

// A one-line field for a number, right-aligned in a monospace font. It neither parses nor clamps:
// Enter, or a click anywhere outside it while it has the focus (which first takes the focus away),
// hands its text to the commit callback; the focus leaving any other way commits nothing.
class NumField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumField(QWidget* parent = nullptr);

    // Shows the owner's text unless the user is typing in the field; keeps the latest callback.
    void bind(const QString& text, std::function<void(const QString&)> onCommit);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();

    std::function<void(const QString&)> m_onCommit;
    bool m_watching = false;
};

} // namespace quirrel
