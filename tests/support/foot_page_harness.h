#pragma once

// A foot controller page pushed onto a page stack in a shown window, against its emulated device.

#include "desktop/navigation.h"
#include "desktop/filter_device_map.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"
#include "support/page_window.h"

#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace quirrel::test {

// Chooses the item with that text, as the user would; fails the test when there is none.
inline void chooseIn(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

template <typename Page>
class Harness {
public:
    explicit Harness(FootControllerModel model, const char* name, const Bytes& image = {}, const char* identity = "_3")
        : device(QString::fromLatin1(name) + QString::fromLatin1(identity))
    {
        configureEmulatedModel(device, model, image);
        portId = device.attach(service, name);
        stack = stackInWindow(window, QSize(1160, 820));
        page = new Page(MidiPort{portId, name}, DesktopFilterDevice{name, {}}, service);
        stack->push(page);
        EXPECT_TRUE(waitUntil([&] { return page->screen() != nullptr; }));
    }

    // Chooses each mode tile in turn on this one page, as the user would, and saves the window as
    // <pathPrefix><mode>.png: a page of its own per mode would show the same.
    template <typename ModeOfTile>
    void screenshotEveryTile(int tileCount, ModeOfTile modeOfTile, const QString& pathPrefix)
    {
        for (int tile = 0; tile < tileCount; ++tile) {
            SCOPED_TRACE(tile);
            const int mode = modeOfTile(tile);
            QTest::mouseClick(page->modeTiles()->chip(tile), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return page->settingsBody(mode)->isVisible(); }));
            waitForLayout();
            EXPECT_TRUE(page->modeTiles()->chip(tile)->isSelected());
            const QString path = pathPrefix + QString::number(mode) + QStringLiteral(".png");
            EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
        }
    }

    // Returns once the window's layouts have come to rest.
    void waitForLayout() { EXPECT_TRUE(settleLayouts(window)); }

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    QWidget window;
    PageStack* stack = nullptr;
    Page* page = nullptr;
};

} // namespace quirrel::test
