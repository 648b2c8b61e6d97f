#pragma once

#include "desktop/navigation.h"
#include "desktop/pages/editor_page_controller.h"
#include "desktop/widgets/midi_monitor.h"
#include "desktop/widgets/pad_calibration.h"

#include <QStringList>
#include <QWidget>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quirrel {

class AppBar;
class BusyOverlay;

// What an app bar has besides its actions.
struct PageBarOptions {
    // Where the pad sensitivity button goes (when the model has a calibration profile): in the
    // app bar, or where the page puts calibrationButton().
    bool calibrationInBar = true;
    // The rules of the page's MIDI monitor; none: the page has no monitor.
    std::optional<MidiMonitorRules> monitor = MidiMonitorRules{};
};

// One item of a page's menu: its text and the action of the controller it runs; an entry without
// an action is a divider.
template <class Controller>
struct MenuEntry {
    QString text;
    void (Controller::*run)() = nullptr;
};

// The app bar a page asks for; its actions are member functions of Controller (the page's own
// controller, or a base it shares with other models).
template <class Controller>
struct PageBar : PageBarOptions {
    std::vector<MenuEntry<Controller>> menu;
    // What Save runs; none: no Save (pages whose every change is already stored).
    void (Controller::*save)() = nullptr;
};

// File dialogs over the widget's window, not blocking the event loop; the chosen path, or none
// when cancelled or when the window closed first. Each filter is one entry such as
// "*.brx (*.brx)"; no filters: any file.
// A name chosen without a suffix gets defaultSuffix (when given).
QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* anyWidgetInWindow, QString title, QString defaultName,
                                                      QStringList filters, QString defaultSuffix = {});
QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* anyWidgetInWindow, QString title, QStringList filters);

// The shell every editor page shares: the app bar (title, firmware version, pad sensitivity,
// Save, the menu), and a body that shows a spinner while loading, the error text after a failed
// load, or the model's screen. It serves its controller's dialogs and notices.
class EditorPageView : public QWidget, public EditorPageUi, public DeviceRewriter, public PadCalibrationPage {
    Q_OBJECT
public:
    ~EditorPageView() override;

    EditorPageController& controller() { return *m_controller; }
    AppBar* appBar() const { return m_bar; }
    // The pad sensitivity button (null without a profile); in the app bar, or not yet placed
    // when the page places it.
    QToolButton* calibrationButton() const { return m_tune; }
    // Null when the page has no Save.
    QPushButton* saveButton() const { return m_save; }
    // The page's MIDI monitor, fed from the end of a successful load on; null without one.
    MidiMonitorModel* monitor() const { return m_monitor.get(); }
    QToolButton* menuButton() const { return m_menu; }
    QWidget* screen() const { return m_screen; }

    // EditorPageUi
    void rebuild() override;
    void toast(const QString& message) override;
    QCoro::Task<bool> checkFirmware(std::optional<int> version, QString deviceKey) override;
    QCoro::Task<std::optional<bool>> confirm(QString title, QString text, QString cancelText,
                                             QString confirmText) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString title, QString defaultName, QString extension) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(QString title, QString extension) override;

    // Opens the pad calibration dialog of the model's profile.
    void calibrate();
    // PadCalibrationPage: the controller reads and writes the levels.
    QCoro::Task<std::optional<std::vector<int>>> readCalibrationLevels() override;
    QCoro::Task<bool> writeCalibrationLevel(int pad, int level) override;

    // DeviceRewriter: while it holds, Back is disabled.
    bool rewritingDevice() const override { return m_controller->rewritingDevice(); }

protected:
    // The app bar with its actions bound to the controller.
    struct BoundBar : PageBarOptions {
        std::vector<std::pair<QString, std::function<void()>>> menu; // no action: a divider
        std::function<void()> save;                                 // none: no Save
    };

    EditorPageView(std::unique_ptr<EditorPageController> controller, BoundBar bar, QWidget* parent);

    // The model's screen, made the first time the page is ready.
    virtual QWidget* createScreen() = 0;
    // Re-applies the page state to the screen's widgets.
    virtual void applyScreen() = 0;

    void showEvent(QShowEvent* event) override;

private:
    void createAppBar();
    QToolButton* createMenuButton();
    void updateActions();
    void showBusyText();

    std::unique_ptr<EditorPageController> m_controller;
    BoundBar m_spec;
    std::unique_ptr<MidiMonitorModel> m_monitor;
    AppBar* m_bar = nullptr;
    QToolButton* m_tune = nullptr;
    QPushButton* m_save = nullptr;
    QToolButton* m_menu = nullptr;
    QStackedWidget* m_body = nullptr;
    BusyOverlay* m_busy = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_screen = nullptr;
    bool m_shown = false;
    bool m_rewriting = false; // as the app bar last showed it
};

// The shell typed on its controller: page() is the model's controller, and the app bar runs
// member functions of it.
template <class Controller>
class PageView : public EditorPageView {
public:
    Controller& page() { return m_page; }

protected:
    template <class Owner>
        requires std::derived_from<Controller, Owner>
    PageView(std::unique_ptr<Controller> controller, const PageBar<Owner>& bar, QWidget* parent = nullptr)
        : PageView(controller.release(), bar, parent)
    {
    }

private:
    template <class Owner>
    PageView(Controller* page, const PageBar<Owner>& bar, QWidget* parent)
        : EditorPageView(std::unique_ptr<EditorPageController>(page), bound(*page, bar), parent), m_page(*page)
    {
    }

    template <class Owner>
    static BoundBar bound(Controller& page, const PageBar<Owner>& bar)
    {
        BoundBar shell{bar, {}, {}};
        for (const MenuEntry<Owner>& entry : bar.menu)
            shell.menu.emplace_back(entry.text, bind(page, entry.run));
        shell.save = bind(page, bar.save);
        return shell;
    }

    template <class Owner>
    static std::function<void()> bind(Controller& page, void (Owner::*action)())
    {
        if (!action)
            return {};
        return [&page, action] { (page.*action)(); };
    }

    Controller& m_page;
};

} // namespace quirrel
