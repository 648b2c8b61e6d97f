#include "support/fake_update_sources.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need a QApplication; the offscreen platform keeps them runnable without a display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quirrel::test::keepUpdateChecksOffline();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
