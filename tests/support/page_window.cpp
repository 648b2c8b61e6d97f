/*
 * Another page-test harness that works through free functions. stackInWindow builds a shown window
 * holding a page stack under a blank first page. deviceWrites and awaitWrites filter the device's
 * log for writes. settleLayouts pumps events until the geometry of the widgets stops changing.
 * PageWindow keeps the device, its port service and a window whose page stack sits in a fixed-size
 * frame, so resize changes the frame and not the window.
 */
#include "support/page_window.h"

#include "desktop/navigation.h"
#include "support/page_probe.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quirrel::test {

namespace {

// Hidden widgets still add an empty rect, so showing or hiding one changes the list.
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


namespace {
constexpr int writeCommand = 0x22;
}

PageStack* stackInWindow(QWidget& window, QSize size)
{
    auto* stack = new PageStack(&window);
    // A blank first page means a pushed page sits over another one, as in the application.
    stack->addWidget(new QWidget);
    // The window gets its size before it is shown.
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window.show();
    return stack;
}

std::vector<EmulatedDevice::Request> deviceWrites(const EmulatedDevice& device)
{
    std::vector<EmulatedDevice::Request> out;
    for (const EmulatedDevice::Request& r : device.log())
        if (r.command == writeCommand)
            out.push_back(r);
    return out;
}

std::vector<EmulatedDevice::Request> awaitWrites(const EmulatedDevice& device, std::size_t n)
{
    std::vector<EmulatedDevice::Request> out;
    // out is refreshed on every check, so the caller gets the latest writes even when the wait
    // times out with fewer than n.
    EXPECT_TRUE(waitUntil([&] {
        out = deviceWrites(device);
        return out.size() >= n;
    }));
    return out;
}

PageWindow::PageWindow(const QString& deviceName, QSize size) : device(deviceName)
{
    frame = new QWidget(&window);
    // The frame, not the window, carries the page's size.
    frame->setFixedSize(size);
    stack = new PageStack(frame);
    stack->addWidget(new QWidget);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
}

void PageWindow::attach(const QString& portName)
{
    // Only the id is kept; the port name is not stored.
    portId = device.attach(service, portName);
}

void PageWindow::open(QWidget* page)
{
    window.show();
    stack->push(page);
}

void PageWindow::resize(QSize size)
{
    frame->setFixedSize(size);
}

std::vector<EmulatedDevice::Request> PageWindow::writes() const
{
    return deviceWrites(device);
}

bool PageWindow::waitWrites(std::size_t count) const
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
