// The reference of the start-up and idle figures: a window with one line of text, which pays for
// the fonts as any page with text does. A program of its own that links Qt Widgets alone, so it
// loads only what any Qt Widgets window loads.
//   quirrel_bare_window WIDTH HEIGHT

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    window.setFixedSize(arguments.value(1).toInt(), arguments.value(2).toInt());
    (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Scanning…")), 0, Qt::AlignCenter);
    window.show();
    return app.exec();
}
