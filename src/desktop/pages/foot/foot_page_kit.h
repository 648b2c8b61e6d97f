#pragma once

// The layout pieces both foot controller pages build their screens from.

#include "core/devices/foot/message_bank.h"
#include "desktop/pages/foot/image_editor_controller.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/page_kit.h"
#include "desktop/widgets/row_column.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace quirrel {

// Below this height the dashboard has no room and shows nothing.
inline constexpr int minFootDashboardHeight = 400;

// Hides its content when it is too low to hold the panels. It places the content itself, so the
// content's minimum size does not hold the window taller.
class FootDashboard : public QWidget {
public:
    explicit FootDashboard(QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};

Panel* footPanel(const QString& title, QWidget* body);
// Scrolls its content vertically, never sideways.
QScrollArea* footScrolling(QWidget* content);
// The widgets one under the other, without margins.
QWidget* footColumn(std::initializer_list<QWidget*> widgets, int spacing = 8);
// A wrapping line in the dim text style.
QLabel* footDimLabel(const QString& text);
// A small caption above a control.
QLabel* footCaption(const QString& text);
// A drop-down over the options that ignores the wheel, so scrolling the page never changes it.
QComboBox* footCombo(const Options& options);
// Shows index without reporting it as the user's choice.
void footShowIndex(QComboBox* box, int index);

// A message row card: the row's number badge, its fields, and the delete button at the right.
QFrame* footRowCard(int row, QWidget* fields, QToolButton* remove);

// Stands in for the row cards of an empty list.
QLabel* footNoEntriesText();

// A captioned drop-down in a row card.
struct FootRowField {
    QWidget* widget;
    QComboBox* box;
};
FootRowField footRowField(message_bank::RowField field, const Options& options);

// DEVICE and MODE stacked in the left column, MODE SETTINGS filling the rest.
QWidget* footScreenRow(QWidget* deviceBody, QWidget* modeBody, QWidget* settingsBody);
// A column of rows in the foot pages' spacing: the DEVICE panel and each mode body.
RowColumn* footRows();
// The wider gap that sets a group of rows apart.
void footGap(RowColumn::Pass& rows);
// The device picture, fitted to the left column; empty when the image is missing.
void footDevicePicture(RowColumn::Pass& rows, const QString& path, int height);
// The button that opens one of the page's in-window dialogs.
QPushButton& footDialogButton(RowColumn::Pass& rows, const QString& text, std::function<void()> onTap);
// "A".."D", the foot switches or keys a mode body picks between.
const QStringList& footKeyNames();
// The A-D chips over a mode body's settings; a tap sets selected to that key and redraws the page.
ChipSet& footKeyChips(RowColumn::Pass& rows, int& selected, EditorPageController& page);

// The bodies of the MODE SETTINGS panel: rows of its own for each mode with parameters, a text for
// the others. Only the chosen mode's body is shown, and only it is described at a rebuild.
class FootModeBodies {
public:
    struct Body {
        std::vector<int> modes; // the device modes that show it
        std::function<void(RowColumn::Pass&)> describe;
    };

    // The bodies one under the other, scrolled.
    QWidget* create(std::vector<Body> bodies);
    // Shows the mode's body and describes its rows.
    void apply(int mode);
    // The body a mode shows: the empty text for a mode without parameters.
    QWidget* body(int mode) const;
    QLabel* emptyText() const { return m_empty; }

private:
    const Body* bodyOf(int mode) const;

    QLabel* m_empty = nullptr;
    std::vector<Body> m_bodies;
    std::vector<RowColumn*> m_columns; // by body
};

// A custom control slot in a card: its caption, its choice of message and, where the page binds
// it, the visual behaviour switch under them.
class FootSlotCard : public QFrame {
public:
    explicit FootSlotCard(QWidget* parent = nullptr);

    // Shows item `shown` of the options; choosing an item calls onChoose with its index.
    void bind(const QString& caption, const Options& options, int shown, std::function<void(int)> onChoose);
    // The visual behaviour switch, made the first time it is asked for.
    SwitchRow& visual();

    QComboBox* box() const { return m_box; }
    // Null until visual() was asked for.
    SwitchRow* visualSwitch() const { return m_visual; }

private:
    QLabel* m_caption;
    QComboBox* m_box;
    SwitchRow* m_visual = nullptr;
    std::function<void(int)> m_onChoose;
};

// The in-window dialog: the title and a close button over the scrolled editor.
ModalDialog* openFootDialog(QWidget* owner, const QString& title, QWidget* editor);

// One of a page's in-window dialogs around an editor (with an apply() that shows the model's values).
// While it is open the page is held busy, so no poll changes what it edits; once it has closed the
// page is drawn again. It closes with the page: it lies over the window, not the page, and must not
// outlive what it edits.
template <typename Editor>
class HeldFootDialog {
public:
    HeldFootDialog() = default;
    HeldFootDialog(const HeldFootDialog&) = delete;
    HeldFootDialog& operator=(const HeldFootDialog&) = delete;
    ~HeldFootDialog()
    {
        if (m_dialog)
            m_dialog->close();
    }

    // The editor of the open dialog, or null.
    Editor* editor() const { return m_editor; }
    ModalDialog* dialog() const { return m_dialog; }
    void apply() const
    {
        if (m_editor)
            m_editor->apply();
    }

    // Opens the dialog over owner with the editor make() gives, unless it is open already or the
    // page is loading; completes when it has closed.
    QCoro::Task<void> open(QWidget* owner, ImageEditorController& page, QString title, std::function<Editor*()> make)
    {
        const QPointer<QWidget> alive(owner);
        if (m_dialog || page.loading())
            co_return;
        std::optional<EditorPageController::BusyHold> hold(page.holdForDialog());
        m_editor = make();
        ModalDialog* dialog = openFootDialog(owner, title, m_editor);
        m_dialog = dialog;
        co_await untilClosed(dialog);
        if (!alive)
            co_return;
        // The dialog is deleted later; it may be opened again at once.
        m_editor = nullptr;
        m_dialog = nullptr;
        hold.reset();
        page.changed();
    }

private:
    QPointer<Editor> m_editor;
    QPointer<ModalDialog> m_dialog;
};

// One tile of a foot page's mode list: its label and the description shown while it is chosen.
struct FootModeTile {
    const char* label;
    const char* description;
};

// The mode tiles over the description of the chosen one.
class FootModeList {
public:
    QWidget* create(std::span<const FootModeTile> tiles, int descriptionHeight);
    // Highlights tile `current` and shows its description; a tap on a tile calls onPick with it.
    void apply(int current, std::function<void(int)> onPick);
    ChipSet* tiles() const { return m_tiles; }
    QLabel* description() const { return m_description; }

private:
    QStringList m_labels;
    QStringList m_descriptions;
    ChipSet* m_tiles = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_description = nullptr;
    int m_shownTile = -1;
};

} // namespace quirrel
