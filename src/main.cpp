#include "desktop/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    quirrel::Application quirrel(app);
    return app.exec();
}
