/*
 * Implements the screen side of an editor page: it owns the controller, builds the app bar (pad
 * sensitivity, Save and a menu, each only when the page asks for it) and a stacked body that shows
 * a spinner, an error label or the page's own screen. The controller calls rebuild() after each
 * change of state; rebuild picks the body page from loading() and errorText(). The first show
 * connects the stack's close signal, sizes the window and starts the controller. Both closing and
 * deletion dispose it. File dialogs run as coroutines that do not block the event loop.
 */
#include "desktop/pages/editor_page_view.h"

#include "desktop/navigation.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_overlay.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/firmware_update_dialog.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/icons.h"
#include "desktop/widgets/page_kit.h"
#include "desktop/window_manager.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <algorithm>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace {

// Loading and Failed are the stack indexes of the spinner box and the error label, in the order
// the constructor adds them; the screen is added after them on the first ready rebuild and is
// selected by widget, not by index.
enum BodyPage { Loading, Failed, Ready };

// No extension: any file.
// A page's extension with or without its dot ("mid", ".mid"), as the dialogs want it: "mid".
QString bareExtension(const QString& extension)
{
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

QStringList filtersFor(const QString& extension)
{
    if (extension.isEmpty())
        return {};
    // For "mid" or ".mid" this gives the single filter "*.mid (*.mid)"; for an empty extension the
    // list is empty, so makeFileDialog sets no filter.
    return {QStringLiteral("*.%1 (*.%1)").arg(bareExtension(extension))};
}

// Reads a file dialog's choice the moment it finishes, before its close can delete it, and wakes
// its waiter from an object of its own, which nothing but the waiter deletes.
class FileChoice : public QObject {
    Q_OBJECT
public:
    explicit FileChoice(QFileDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            // Read here because the dialog has WA_DeleteOnClose and may be gone once its waiter
            // resumes; path stays none unless the dialog was accepted with a file selected.
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                path = dialog->selectedFiles().constFirst();
            emit done();
        });
        // A dialog destroyed with its window never finishes.
        connect(dialog, &QObject::destroyed, this, &FileChoice::done, Qt::QueuedConnection);
    }

    std::optional<QString> path;

signals:
    void done();
};

// A file dialog that does not block the event loop; none when it was cancelled. It belongs to the
// window, not to the page, so it always finishes and its waiter always resumes.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Lives in the coroutine frame, so it outlives the dialog's signals until the waiter returns
    // the path.
    FileChoice choice(dialog);
    // open() returns at once with the dialog window-modal, unlike exec(), which would run a nested
    // loop.
    dialog->open();
    co_await qCoro(&choice, &FileChoice::done);
    co_return choice.path;
}

QFileDialog* makeFileDialog(QWidget* anyWidgetInWindow, const QString& title, const QStringList& filters)
{
    // Parented to the window, not the given widget, so a page removed from its stack does not take
    // the dialog with it.
    auto* dialog = new QFileDialog(anyWidgetInWindow->window(), title);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    return dialog;
}

} // namespace

EditorPageView::EditorPageView(std::unique_ptr<EditorPageController> controller, BoundBar bar, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_spec(std::move(bar))
{
    // The monitor model exists only when the bar spec has one and is fed each raw input the
    // controller emits.
    if (m_spec.monitor) {
        m_monitor = std::make_unique<MidiMonitorModel>(*m_spec.monitor);
        QObject::connect(m_controller.get(), &EditorPageController::midiInput, m_monitor.get(),
                         &MidiMonitorModel::onMidi);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createAppBar();
    layout->addWidget(m_bar);

    m_body = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new BusySpinner(spinnerBox, QColor(accentColor), 36), 0, Qt::AlignCenter);
    m_body->addWidget(spinnerBox);
    m_error = new QLabel(m_body);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
    m_error->setPalette(red);
    m_body->addWidget(m_error);
    layout->addWidget(m_body, 1);

    // Attached only after every widget exists, so a rebuild from the controller finds the bar and
    // the body.
    m_controller->setUi(this);
    QObject::connect(m_bar, &AppBar::backRequested, this, [this] {
        if (auto* stack = PageStack::of(this))
            stack->pop(this);
    });
    // The controller starts in the loading state, so the bar's actions start disabled; the default
    // saveAllowed() and menuAllowed() are false while loading.
    updateActions();
}

EditorPageView::~EditorPageView()
{
    // Detached first so dispose and any write still finishing reach no part of this view while it
    // is destroyed.
    m_controller->setUi(nullptr);
    m_controller->dispose();
}

void EditorPageView::createAppBar()
{
    m_bar = new AppBar(m_controller->row().displayName, this);
    if (m_controller->setup().calibration) {
        // Parented to the bar only when it sits there; otherwise the page's own screen places it.
        m_tune = new QToolButton(m_spec.calibrationInBar ? static_cast<QWidget*>(m_bar) : this);
        m_tune->setIcon(makeIcon(IconKind::Tune, QColor(textColor)));
        m_tune->setToolTip(QStringLiteral("Pad sensitivity"));
        m_tune->setAutoRaise(true);
        QObject::connect(m_tune, &QToolButton::clicked, this, &EditorPageView::calibrate);
        if (m_spec.calibrationInBar)
            m_bar->addTrailing(m_tune);
        else
            m_tune->hide(); // until the page puts it in its screen
    }
    if (m_spec.save) {
        m_save = new QPushButton(makeIcon(IconKind::Save, QColor(accentColor)), QStringLiteral("Save"), m_bar);
        m_save->setFlat(true);
        // The spec's save callback runs directly on click; updateActions enables the button only
        // when saveAllowed().
        QObject::connect(m_save, &QPushButton::clicked, this, m_spec.save);
        m_bar->addTrailing(m_save);
    }
    if (!m_spec.menu.empty()) {
        m_menu = createMenuButton();
        m_bar->addTrailing(m_menu);
    }
}

namespace {

// The page menu opens under its button, right-aligned with it and kept inside the window: the
// toolkit's own placing lets it run past the window's right edge.
class WindowMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMenu::showEvent(event);
        auto* button = qobject_cast<QWidget*>(parent());
        if (!button)
            return;
        // Worked case: window at global (100, 0), 800×600, so right 899 and bottom 599; a 200×700
        // menu under a button whose bottom-right is (880, 40) is placed at top-right (880, 41),
        // its bottom 740 is pulled to 599, which puts its top at −100, clamped to 0.
        const QRect window(button->window()->mapToGlobal(QPoint(0, 0)), button->window()->size());
        QRect placed(QPoint(0, 0), size());
        placed.moveTopRight(button->mapToGlobal(button->rect().bottomRight() + QPoint(0, 1)));
        if (placed.right() > window.right())
            placed.moveRight(window.right());
        if (placed.bottom() > window.bottom())
            placed.moveBottom(window.bottom());
        placed.moveTopLeft(QPoint(std::max(placed.left(), window.left()), std::max(placed.top(), window.top())));
        // Moves only when the computed place differs from the toolkit's.
        if (placed.topLeft() != pos())
            move(placed.topLeft());
    }
};

} // namespace

QToolButton* EditorPageView::createMenuButton()
{
    auto* button = new QToolButton(m_bar);
    button->setIcon(makeIcon(IconKind::MoreVert, QColor(textColor)));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setObjectName(QStringLiteral("pageMenu"));
    auto* popup = new WindowMenu(button);
    for (const auto& [text, run] : m_spec.menu) {
        // A menu entry with no callback stands for a separator.
        if (run)
            QObject::connect(popup->addAction(text), &QAction::triggered, this, run);
        else
            popup->addSeparator();
    }
    button->setMenu(popup);
    return button;
}

void EditorPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs once: a page shown again after being covered must not start its controller or connect
    // the close signal twice.
    if (m_shown)
        return;
    m_shown = true;
    // A closed page lets go of its device at once, not only when it is deleted later.
    if (auto* stack = PageStack::of(this)) {
        QObject::connect(stack, &PageStack::pageClosed, this, [this](QWidget* page) {
            if (page == this)
                m_controller->dispose();
        });
    }
    // The page sizes its window once it is in it, then starts talking to its device.
    setWindowSizeCentred(this, m_controller->setup().windowSize);
    m_controller->start();
}

void EditorPageView::updateActions()
{
    if (m_tune)
        m_tune->setEnabled(!m_controller->loading());
    if (m_save)
        m_save->setEnabled(m_controller->saveAllowed());
    if (m_menu)
        m_menu->setEnabled(m_controller->menuAllowed());
    // The back button is disabled while a rewrite hold lives; m_rewriting remembers the last state
    // so the stack hears pageRewriteEnded once, on the change from rewriting to not.
    const bool rewriting = m_controller->rewritingDevice();
    m_bar->backButton()->setEnabled(!rewriting);
    if (m_rewriting && !rewriting)
        if (auto* stack = PageStack::of(this))
            stack->pageRewriteEnded();
    m_rewriting = rewriting;
    const auto version = m_controller->firmwareVersion();
    // Version 12 gives the subtitle "v12"; no version clears it.
    m_bar->setSubtitle(version ? QStringLiteral("v%1").arg(*version) : QString());
}

// A busy text covers the page's body until the hold that gave it ends; the app bar stays.
void EditorPageView::showBusyText()
{
    // The overlay is created on the body, not the page, so the app bar stays usable; it is made on
    // the first busy text and dismissed when no hold has a text.
    const auto text = m_controller->busyText();
    if (!text) {
        if (m_busy)
            m_busy->dismiss();
        return;
    }
    if (!m_busy)
        m_busy = new BusyOverlay(m_body);
    m_busy->showText(*text);
}

void EditorPageView::rebuild()
{
    updateActions();
    showBusyText();
    if (m_controller->loading()) {
        m_body->setCurrentIndex(Loading);
    } else if (const auto error = m_controller->errorText()) {
        m_error->setText(*error);
        m_body->setCurrentIndex(Failed);
    } else {
        // The screen is built once, on the first rebuild that is neither loading nor failed;
        // applyScreen refreshes it on every later rebuild.
        if (!m_screen) {
            m_screen = createScreen();
            m_body->addWidget(m_screen);
        }
        applyScreen();
        m_body->setCurrentWidget(m_screen);
    }
}

void EditorPageView::toast(const QString& message)
{
    quirrel::toast(this, message);
}

QCoro::Task<bool> EditorPageView::checkFirmware(std::optional<int> version, QString deviceKey)
{
    // True from the firmware dialog stops the controller's load.
    return maybeShowDesktopFirmwareUpdate(this, version, std::move(deviceKey));
}

QCoro::Task<std::optional<bool>> EditorPageView::confirm(QString title, QString text, QString cancelText,
                                                         QString confirmText)
{
    return confirmDialog(this, std::move(title), std::move(text), std::move(cancelText), std::move(confirmText));
}

QCoro::Task<std::optional<QString>> EditorPageView::chooseSaveFile(QString title, QString defaultName, QString extension)
{
    return chooseFileToSave(this, std::move(title), std::move(defaultName), filtersFor(extension),
                            bareExtension(extension));
}

QCoro::Task<std::optional<QString>> EditorPageView::chooseOpenFile(QString title, QString extension)
{
    return chooseFileToOpen(this, std::move(title), filtersFor(extension));
}

QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* anyWidgetInWindow, QString title, QString defaultName,
                                                      QStringList filters, QString defaultSuffix)
{
    QFileDialog* dialog = makeFileDialog(anyWidgetInWindow, title, filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added before the dialog asks about overwriting, so it asks about the file that is written.
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->selectFile(defaultName);
    return runFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* anyWidgetInWindow, QString title, QStringList filters)
{
    QFileDialog* dialog = makeFileDialog(anyWidgetInWindow, title, filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Only one file that already exists can be chosen.
    dialog->setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog);
}

void EditorPageView::calibrate()
{
    // The tune button exists only with a profile, and this check keeps calibrate harmless when
    // none is set.
    if (const auto& profile = m_controller->setup().calibration)
        showPadCalibration(this, *this, *profile);
}

QCoro::Task<std::optional<std::vector<int>>> EditorPageView::readCalibrationLevels()
{
    // The calibration dialog is handed this view; these forwards give it the controller's read and
    // write without exposing the controller itself.
    return m_controller->readCalibrationLevels();
}

QCoro::Task<bool> EditorPageView::writeCalibrationLevel(int pad, int level)
{
    return m_controller->writeCalibrationLevel(pad, level);
}

} // namespace quirrel

#include "editor_page_view.moc"
