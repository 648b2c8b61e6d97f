#pragma once

#include "core/bytes.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace quirrel {

// The editor of a free SysEx message: the caption "SYSEX (HEX)", a two-line monospace input
// with a check button, and the note "Up to N bytes. Press Enter or ✓ to apply." (N is the
// record's capacity, the size of its byte list).
//
// The text belongs to the field: typing stores and writes nothing. Enter or the check button
// applies: the text is parsed (at most N bytes), onSubmit(count, bytes) runs, and the text shows
// the bytes that were taken. Bind it at every rebuild with the key of the item it edits: under
// the key of the previous bind it keeps its text (also when the record behind it changed);
// under a new key, or once the field was hidden (it left the screen), it starts again from the
// record's bytes.
class SysexField : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(int count, const Bytes& bytes)>;

    explicit SysexField(QWidget* parent = nullptr);

    // length: the record's count cell value; bytes: the record's whole byte list. With enabled
    // false (the mixer's DAW mode) the text shows the bytes but takes no typing and no apply.
    void bind(const QString& key, std::int64_t length, std::span<const std::uint8_t> bytes, Submit onSubmit,
              bool enabled = true);

    // Apply, as Enter and the check button do.
    void submit();

    QString text() const;
    int capacity() const { return m_capacity; }
    QPlainTextEdit* editor() const { return m_edit; }
    QToolButton* applyButton() const { return m_apply; }
    QString note() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPlainTextEdit* m_edit;
    QToolButton* m_apply;
    QLabel* m_note;
    QString m_key;
    bool m_fresh = true; // no text under the current key yet
    int m_capacity = 0;
    bool m_enabled = true;
    Submit m_onSubmit;
};

} // namespace quirrel
