#pragma once

// A foot controller page pushed onto a page stack in a shown window, against its emulated device.

#include "support/page_harness.h"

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
class Harness : public PageHarness<Page> {
public:
    explicit Harness(const char* name, const Bytes& image = {}, const char* identity = "_3")
        : PageHarness<Page>(QString::fromLatin1(name) + QString::fromLatin1(identity))
    {
        this->configure(QString::fromLatin1(name), image);
        this->attach(QString::fromLatin1(name));
        this->open(this->built(QString::fromLatin1(name)));
    }

    // Chooses each mode tile in turn on this one page, as the user would, and saves the window as
    // <pathPrefix><mode>.png: a page of its own per mode would show the same.
    template <typename ModeOfTile>
    void screenshotEveryTile(int tileCount, ModeOfTile modeOfTile, const QString& pathPrefix)
    {
        Page* page = this->page;
        for (int tile = 0; tile < tileCount; ++tile) {
            SCOPED_TRACE(tile);
            const int mode = modeOfTile(tile);
            QTest::mouseClick(page->modeTiles()->chip(tile), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return page->settingsBody(mode)->isVisible(); }));
            this->waitForLayout();
            EXPECT_TRUE(page->modeTiles()->chip(tile)->isSelected());
            const QString path = pathPrefix + QString::number(mode) + QStringLiteral(".png");
            EXPECT_TRUE(this->window.grab().save(path)) << path.toStdString();
        }
    }
};

} // namespace quirrel::test
