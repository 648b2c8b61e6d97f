/*
 * Builds what each page test stands on. settleLayouts pumps events until the geometry of the
 * widgets stops changing. PageDevice gives the emulated device its model's memory, attaches it to
 * the fake port service and filters its request log. PageWindow holds a page stack under a blank
 * first page, pushes the page, sets the window's size and waits until the page has loaded.
 * routedEditor and the filters rely on the port id and name that attach keeps, so attach comes
 * before a page is opened.
 */
#include "support/page_harness.h"

#include "desktop/editor_registry.h"
#include "support/emulated_models.h"
#include "support/page_probe.h"

#include <QVBoxLayout>

namespace quirrel::test {

namespace {

// The command code that the device's log uses for writes.
constexpr int writeCommand = 0x22;

QList<QRect> visibleGeometry(QWidget& root)
{
    QList<QRect> shown;
    for (QWidget* widget : root.findChildren<QWidget*>())
        shown.append(widget->isVisible() ? QRect(widget->mapTo(&root, QPoint()), widget->size()) : QRect());
    return shown;
}

} // namespace

bool settleLayouts(QWidget& root)
{
    QList<QRect> before = visibleGeometry(root);
    // Each pass lays out what the last one changed; a page settles in a handful.
    for (int pass = 0; pass < 50; ++pass) {
        drainEvents();
        QList<QRect> now = visibleGeometry(root);
        if (now == before)
            return true;
        before = std::move(now);
    }
    return false;
}

PageWindow::PageWindow(const QString& identity, QSize size) : PageDevice(identity), m_size(size)
{
    stack = new PageStack(&window);
    // A blank first page means the tested page is pushed over another one, as in the application.
    stack->addWidget(new QWidget);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
}

void PageDevice::configure(const QString& model, const Bytes& image)
{
    EXPECT_TRUE(configureEmulatedModel(device, model, image)) << "an emulated " << model.toStdString();
}

void PageDevice::attach(const QString& name)
{
    portName = name;
    portId = device.attach(service, name);
}

void PageWindow::resize(QSize size)
{
    m_size = size;
    window.setFixedSize(size);
}

QWidget* PageWindow::routedEditor()
{
    const auto row = matchDesktopDevice(portName);
    EXPECT_TRUE(row) << portName.toStdString() << " is in the routing table";
    // No editor is built when the routing table has no row for the port name; the expectation
    // above has already failed the test.
    return row ? editorFor(MidiPort{portId, portName}, *row, service) : nullptr;
}

void PageWindow::push(EditorPageView* page)
{
    window.show();
    stack->push(page);
    // The page bounds its window by the screen when it is shown, and the offscreen one is small:
    // give the window the page's own size, as a desktop screen does.
    window.setFixedSize(m_size.isValid() ? m_size : page->controller().setup().windowSize);
}

bool PageWindow::show(EditorPageView* page)
{
    push(page);
    // The guarded pointer turns null if the page is deleted during the wait, which ends the
    // condition instead of touching a freed page.
    const QPointer<EditorPageView> opened(page);
    return waitUntil([&] { return opened && opened->screen() != nullptr && !opened->controller().loading(); });
}

std::vector<EmulatedDevice::Request> PageDevice::requests(int command) const
{
    std::vector<EmulatedDevice::Request> out;
    for (const EmulatedDevice::Request& r : device.log())
        if (r.command == command)
            out.push_back(r);
    return out;
}

std::vector<EmulatedDevice::Request> PageDevice::writes() const
{
    return requests(writeCommand);
}

bool PageDevice::waitWrites(std::size_t count) const
{
    // Waits for at least count writes, not for exactly that many.
    return waitUntil([&] { return writes().size() >= count; });
}

DropdownRow& PageWindow::dropdown(RowColumn* rows, const QString& label) const
{
    DropdownRow* row = findDropdown(*rows, label);
    EXPECT_TRUE(row) << label.toStdString() << " in " << describeRows(*rows).join(" | ").toStdString();
    return *row;
}

} // namespace quirrel::test
