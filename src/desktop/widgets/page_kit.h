#pragma once

#include "core/bytes.h"
#include "core/data/addr_data.h"
#include "core/hex_text.h"

#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QLabel;

namespace quirrel {

class ElidedLabel;
class ModalDialog;
class Switch;

// The item of every dropdown: the value it stands for and the text it shows.
struct OptionItem {
    int value = 0;
    QString label;

    bool operator==(const OptionItem&) const = default;
};

// What a control edits: the cell's value at this rebuild, how a choice is stored (the value
// setter: set the cell, rebuild the page) and how the page's write of that cell is started.
// Controls call a copy of it, since the rebuild that store() runs binds them again.
// A cell shown but not editable (the mixer's DAW mode) has enabled false: its control greys and
// takes no choice.
struct CellEdit {
    std::int64_t value = 0;
    std::function<void(std::int64_t)> store;
    std::function<void()> write;
    bool enabled = true;
};

// The value setter of every control: stores the value in the cell, then rebuilds the page.
// Writing the cell to the device is the caller's next step.
void setCellValue(AddrBaseData& cell, std::int64_t value, const std::function<void()>& rebuild);

// A CellEdit of one cell: store() runs setCellValue with the rebuild, write() calls write(cell)
// with the cell's own type (so a 16-bit cell reaches a 16-bit write). The cell must outlive the
// next rebuild: bind the controls again after every decode.
template <typename Cell>
CellEdit editCell(Cell& cell, std::function<void()> rebuild,
                  std::type_identity_t<std::function<void(const Cell&)>> write)
{
    Cell* target = &cell;
    return CellEdit{
        cell.value,
        [target, rebuild = std::move(rebuild)](std::int64_t v) { setCellValue(*target, v, rebuild); },
        [target, write = std::move(write)] {
            if (write)
                write(*target);
        },
    };
}

// A section heading: the text in the accent colour, weight 600, letter spacing 1, a small gap
// above and a larger one below.
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);

// Shows the message as a floating notice over the page's window. Pass the page through a guard
// (QPointer::data()): a page that is gone (null) shows nothing.
void toast(QWidget* page, const QString& message);

// The on/off row: a full-width rounded row with the label (one line, cut with an ellipsis) and a
// switch at the right whose thumb is the accent colour when on. Bind it again at every rebuild.
class SwitchRow : public QFrame {
    Q_OBJECT
public:
    explicit SwitchRow(QWidget* parent = nullptr);

    // Shows on; a toggle by the user calls onChange(new state). Disabled, it greys and takes none.
    void bind(const QString& label, bool on, std::function<void(bool)> onChange, bool enabled = true);
    Switch* switchButton() const { return m_switch; }
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_label;
    Switch* m_switch;
    std::function<void(bool)> m_onChange;
};

// Paints the faint rounded card behind a full-width row (the dropdown and switch rows). The card
// is drawn once per size and then copied: an antialiased translucent shape drawn anew for every
// row that moves was most of the cost of a rebuild that changes the rows.
void paintRowCard(QWidget& row);

// A new SwitchRow, bound.
SwitchRow* makeSwitchRow(const QString& label, bool on, std::function<void(bool)> onChange, QWidget* parent = nullptr);

// How the confirming button of a confirmation looks.
enum class ConfirmLook {
    Plain,       // the accent colour
    Destructive, // red: it removes what the user made (the bank and code editors' Clear)
};

// A confirmation over the page: the cancelling button answers false, the confirming one true; a
// dialog dismissed otherwise (a click beside it, Escape, its window closed) answers nothing,
// which callers take as a refusal.
QCoro::Task<std::optional<bool>> confirmDialog(QWidget* page, QString title, QString text, QString cancelText,
                                               QString confirmText, ConfirmLook look = ConfirmLook::Plain);

// Completes when the dialog closes, or on the next turn of the event loop after it was destroyed
// without closing (its window went away), so a waiting coroutine never hangs. Gives the answer
// of closeWith, read as the dialog closed; none when it closed otherwise or was destroyed.
QCoro::Task<std::optional<int>> untilClosed(ModalDialog* dialog);

// Lets wheel events over the widget pass on to what lies beneath (the scroll area of the page):
// scrolling a page must not change a dropdown under the pointer and write it to the device.
void ignoreWheel(QWidget* widget);

// Closes the in-window dialog that holds the widget, without an answer (the newest open dialog
// of the widget's window when the widget is in none).
void closeDialog(QWidget* anyWidgetInDialog);

} // namespace quirrel
