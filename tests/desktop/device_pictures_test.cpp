/*
 * Checks that each key desktopDeviceKeys lists matches a device row, and that the row's picture
 * loads as a non-null image from the :/assets/images/ resource path.
 */
#include "desktop/filter_device_map.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace quirrel;

TEST(DevicePictures, EveryRoutedPictureLoadsFromTheResource)
{
    const QStringList keys = desktopDeviceKeys();
    ASSERT_FALSE(keys.isEmpty());
    for (const QString& key : keys) {
        const auto row = matchDesktopDevice(key);
        ASSERT_TRUE(row.has_value()) << qPrintable(key);
        const QImage picture(QStringLiteral(":/assets/images/") + row->picture);
        EXPECT_FALSE(picture.isNull()) << qPrintable(key) << " -> " << qPrintable(row->picture);
    }
}
