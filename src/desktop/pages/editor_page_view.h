#pragma once

#include "desktop/pages/editor_page_controller.h"
#include "desktop/widgets/pad_calibration.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quirrel {

class AppBar;

// One item of a page's menu; an entry without a value is a divider.
struct MenuEntry {
    QString text;
    QString value;
};

// File dialogs over the widget's window, not blocking the event loop; the chosen path, or none
// when cancelled or when the window closed first. Each filter is one entry such as
// "*.brx (*.brx)"; no filters: any file.
QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* anyWidgetInWindow, QString title, QString defaultName,
                                                      QStringList filters);
QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* anyWidgetInWindow, QString title, QStringList filters);

// The shell every editor page shares: the app bar (title, firmware version, pad sensitivity,
// Save, the menu), and a body that shows a spinner while loading, the error text after a failed
// load, or the model's screen. It serves its controller's dialogs and notices.
class EditorPageView : public QWidget, public EditorPageUi {
    Q_OBJECT
public:
    EditorPageView(std::unique_ptr<EditorPageController> controller, std::vector<MenuEntry> menu,
                   std::optional<PadCalibrationConfig> calibration, QWidget* parent = nullptr);
    ~EditorPageView() override;

    EditorPageController& controller() { return *m_controller; }
    AppBar* appBar() const { return m_bar; }
    QToolButton* calibrationButton() const { return m_tune; }
    QPushButton* saveButton() const { return m_save; }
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

protected:
    // The model's screen, made the first time the page is ready.
    virtual QWidget* createScreen() = 0;
    // Re-applies the page state to the screen's widgets.
    virtual void applyScreen() = 0;

    void showEvent(QShowEvent* event) override;

private:
    void createAppBar(const std::vector<MenuEntry>& menu);
    void updateActions();

    std::unique_ptr<EditorPageController> m_controller;
    std::optional<PadCalibrationConfig> m_calibration;
    AppBar* m_bar = nullptr;
    QToolButton* m_tune = nullptr;
    QPushButton* m_save = nullptr;
    QToolButton* m_menu = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_screen = nullptr;
    bool m_shown = false;
};

} // namespace quirrel
