#include "desktop/pages/editor_page_view.h"

#include "desktop/navigation.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"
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
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace {

enum BodyPage { Loading, Failed, Ready };

QString filterFor(const QString& extension)
{
    return QStringLiteral("*.%1 (*.%1)").arg(extension);
}

// Reads a file dialog's choice the moment it finishes, before its close can delete it, and wakes
// its waiter from an object of its own, which nothing but the waiter deletes.
class FileChoice : public QObject {
    Q_OBJECT
public:
    explicit FileChoice(QFileDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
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
    FileChoice choice(dialog);
    dialog->open();
    co_await qCoro(&choice, &FileChoice::done);
    co_return choice.path;
}

QFileDialog* makeFileDialog(QWidget* anyWidgetInWindow, const QString& title, const QStringList& filters)
{
    auto* dialog = new QFileDialog(anyWidgetInWindow->window(), title);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    return dialog;
}

} // namespace

EditorPageView::EditorPageView(std::unique_ptr<EditorPageController> controller, std::vector<MenuEntry> menu,
                               std::optional<PadCalibrationConfig> calibration, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_calibration(std::move(calibration))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createAppBar(menu);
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

    m_controller->setUi(this);
    QObject::connect(m_bar, &AppBar::backRequested, this, [this] {
        if (auto* stack = PageStack::of(this))
            stack->pop(this);
    });
    updateActions();
}

EditorPageView::~EditorPageView()
{
    m_controller->setUi(nullptr);
    m_controller->dispose();
}

void EditorPageView::createAppBar(const std::vector<MenuEntry>& menu)
{
    m_bar = new AppBar(m_controller->row().displayName, this);
    const QColor iconColor(textColor);
    if (m_calibration) {
        m_tune = new QToolButton(m_bar);
        m_tune->setIcon(makeIcon(IconKind::Tune, iconColor));
        m_tune->setToolTip(QStringLiteral("Pad sensitivity"));
        m_tune->setAutoRaise(true);
        QObject::connect(m_tune, &QToolButton::clicked, this, &EditorPageView::calibrate);
        m_bar->addTrailing(m_tune);
    }
    m_save = new QPushButton(makeIcon(IconKind::Save, QColor(accentColor)), QStringLiteral("Save"), m_bar);
    m_save->setFlat(true);
    QObject::connect(m_save, &QPushButton::clicked, m_controller.get(), &EditorPageController::save);
    m_bar->addTrailing(m_save);

    m_menu = new QToolButton(m_bar);
    m_menu->setIcon(makeIcon(IconKind::MoreVert, iconColor));
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setObjectName(QStringLiteral("pageMenu"));
    auto* popup = new QMenu(m_menu);
    for (const MenuEntry& entry : menu) {
        if (entry.value.isEmpty()) {
            popup->addSeparator();
            continue;
        }
        const QString value = entry.value;
        QObject::connect(popup->addAction(entry.text), &QAction::triggered, m_controller.get(),
                         [controller = m_controller.get(), value] { controller->menuAction(value); });
    }
    m_menu->setMenu(popup);
    m_bar->addTrailing(m_menu);
}

void EditorPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    setWindowSizeCentred(this, m_controller->spec().windowSize);
    m_controller->start();
}

void EditorPageView::updateActions()
{
    const bool enabled = !m_controller->loading();
    if (m_tune)
        m_tune->setEnabled(enabled);
    m_save->setEnabled(enabled);
    m_menu->setEnabled(enabled);
    const auto version = m_controller->firmwareVersion();
    m_bar->setSubtitle(version ? QStringLiteral("v%1").arg(*version) : QString());
}

void EditorPageView::rebuild()
{
    updateActions();
    if (m_controller->loading()) {
        m_body->setCurrentIndex(Loading);
    } else if (const auto error = m_controller->errorText()) {
        m_error->setText(*error);
        m_body->setCurrentIndex(Failed);
    } else {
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
    return maybeShowDesktopFirmwareUpdate(this, version, std::move(deviceKey));
}

QCoro::Task<std::optional<bool>> EditorPageView::confirm(QString title, QString text, QString cancelText,
                                                         QString confirmText)
{
    return confirmDialog(this, std::move(title), std::move(text), std::move(cancelText), std::move(confirmText));
}

QCoro::Task<std::optional<QString>> EditorPageView::chooseSaveFile(QString title, QString defaultName, QString extension)
{
    return chooseFileToSave(this, std::move(title), std::move(defaultName), {filterFor(extension)});
}

QCoro::Task<std::optional<QString>> EditorPageView::chooseOpenFile(QString title, QString extension)
{
    return chooseFileToOpen(this, std::move(title), {filterFor(extension)});
}

QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* anyWidgetInWindow, QString title, QString defaultName,
                                                      QStringList filters)
{
    QFileDialog* dialog = makeFileDialog(anyWidgetInWindow, title, filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(defaultName);
    return runFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* anyWidgetInWindow, QString title, QStringList filters)
{
    QFileDialog* dialog = makeFileDialog(anyWidgetInWindow, title, filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog);
}

void EditorPageView::calibrate()
{
    if (m_calibration)
        showPadCalibration(this, m_controller->connection(), *m_calibration);
}

} // namespace quirrel

#include "editor_page_view.moc"
