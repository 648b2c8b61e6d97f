// Figures of the application at rest and at start-up, side by side with a bare Qt Widgets window
// of the same size, in one run, read from /proc: idle CPU and wake-ups per second with an editor
// open over JACK and on the home page with no MIDI system, the time to the first frame, and the
// time to the first frame of a start that follows a SIGTERM or a clean close.
//
// Run a Release build under a display (or QT_QPA_PLATFORM=offscreen):
//   quirrel_idle_figures [--seconds N]
// It starts a JACK server of its own (dummy driver, 256 frames at 48 kHz, synchronous) and the
// emulated BRENKII. The same program, with --bare [--text] or --app, is the measured child, so
// the application and the bare window load the same libraries.

#include "core/stop_signals.h"
#include "desktop/application.h"
#include "support/child_process.h"
#include "support/jack_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace quirrel;
using namespace quirrel::test;

namespace {

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The measured children

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), palette().window());
        if (!m_drawn)
            say("frame");
        m_drawn = true;
    }

private:
    bool m_drawn = false;
};

// With a line of text, the window also pays for loading the fonts, as any page with text does.
int runBare(int argc, char** argv, bool withText)
{
    QApplication app(argc, argv);
    quitOnStopSignals(app);
    BareWindow window;
    window.setFixedSize(DesktopHomePage::windowSize);
    if (withText)
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Scanning for devices…")), 0, Qt::AlignCenter);
    window.show();
    return app.exec();
}

// Signals on the first turn of the event loop after the widget's first paint: ahead of what the
// application itself starts then, so the figure is the frame's alone.
class FirstPaint : public QObject {
    Q_OBJECT
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }

signals:
    void drawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &FirstPaint::drawn);
        }
        return false;
    }
};

// The application as main starts it; optionally opens the editor of the named device once its
// card shows, or closes the window a while after the first frame.
int runApplication(int argc, char** argv, const QString& openName, int closeAfterMs)
{
    QApplication app(argc, argv);
    Application quirrel(app);
    DesktopHomePage* home = quirrel.root().homePage();
    FirstPaint firstPaint(home);
    QObject::connect(&firstPaint, &FirstPaint::drawn, home, [&] {
        say("frame");
        if (closeAfterMs >= 0)
            QTimer::singleShot(closeAfterMs, &quirrel.root(), &QWidget::close);
    });
    if (!openName.isEmpty()) {
        QObject::connect(&home->state(), &DesktopHomePageState::changed, home, [&] {
            DesktopHomePageState& state = home->state();
            if (state.editorOpen() || state.scanning())
                return;
            for (const Recognized& card : state.devices()) {
                if (card.port.name == openName) {
                    state.openEditor(card);
                    say("editor");
                    return;
                }
            }
        });
    }
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// The measuring parent

struct Usage {
    double cpuSeconds = 0;
    quint64 switches = 0; // voluntary and involuntary, of every thread: the wake-ups
};

// Per thread: the time on a CPU in nanoseconds (schedstat) and the context switches (status).
Usage usageOf(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            usage.cpuSeconds += double(schedstat.readAll().split(' ').value(0).toULongLong()) / 1e9;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return usage;
}

struct Idle {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

Idle sampleIdle(qint64 pid, double seconds)
{
    const Usage before = usageOf(pid);
    QElapsedTimer clock;
    clock.start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Usage after = usageOf(pid);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    return {100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed,
            double(after.switches - before.switches) / elapsed};
}

QString self()
{
    return QCoreApplication::applicationFilePath();
}

QProcessEnvironment environmentWith(const QString& key, const QString& value)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(key, value);
    return environment;
}

// Milliseconds from the start of the child to its first frame.
double firstFrame(const QStringList& arguments, ChildProcess** keep = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    auto* child = new ChildProcess(self(), arguments);
    const bool drawn = child->waitForLine(QStringLiteral("frame"), 20000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (keep)
        *keep = child;
    else
        delete child;
    return drawn ? ms : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The first frame of a start that follows the end of another run, by SIGTERM or by closing.
double startAfter(bool bySigterm)
{
    ChildProcess* previous = nullptr;
    QStringList arguments{QStringLiteral("--app")};
    if (!bySigterm)
        arguments << QStringLiteral("--close-after") << QStringLiteral("500");
    firstFrame(arguments, &previous);
    if (bySigterm) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        previous->terminateCleanly();
    } else {
        previous->waitForCleanExit(10000);
    }
    delete previous;
    return firstFrame({QStringLiteral("--app")});
}

Idle idleOf(const QStringList& arguments, const QString& readyLine, double seconds,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    ChildProcess child(self(), arguments, environment);
    if (!child.waitForLine(readyLine, 20000))
        return {-1, -1};
    std::this_thread::sleep_for(std::chrono::seconds(3)); // loads, first polls and scans settle
    return sampleIdle(child.pid(), seconds);
}

int measure(double seconds)
{
    JackServer jack;
    if (!jack.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(jack.failure()));
        return 2;
    }
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENKII", "--identity", "BRENKII_1", "--model", "BRENKII"});
    if (!emulator.waitForLine(QStringLiteral("ready"), 10000)) {
        std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(emulator.errors()));
        return 2;
    }

    std::vector<double> bareFrames;
    std::vector<double> textFrames;
    std::vector<double> appFrames;
    for (int run = 0; run < 7; ++run) {
        bareFrames.push_back(firstFrame({QStringLiteral("--bare")}));
        textFrames.push_back(firstFrame({QStringLiteral("--bare"), QStringLiteral("--text")}));
        appFrames.push_back(firstFrame({QStringLiteral("--app")}));
    }
    std::vector<double> afterClose;
    std::vector<double> afterSigterm;
    for (int run = 0; run < 3; ++run) {
        afterClose.push_back(startAfter(false));
        afterSigterm.push_back(startAfter(true));
    }

    const Idle bare = idleOf({QStringLiteral("--bare")}, QStringLiteral("frame"), seconds);
    const Idle editor =
        idleOf({QStringLiteral("--app"), QStringLiteral("--open"), QStringLiteral("BRENKII")}, QStringLiteral("editor"), seconds);
    const Idle homeWithoutMidi =
        idleOf({QStringLiteral("--app")}, QStringLiteral("frame"), seconds,
               environmentWith(QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("quirrel-no-server")));

    std::printf("%-52s %10s %12s\n", "figure", "CPU %", "wake-ups/s");
    std::printf("%-52s %10.3f %12.1f\n", "bare window, idle", bare.cpuPercent, bare.wakeupsPerSecond);
    std::printf("%-52s %10.3f %12.1f\n", "BRENKII editor open, JACK running, idle", editor.cpuPercent,
                editor.wakeupsPerSecond);
    std::printf("%-52s %10.3f %12.1f\n", "home page, no MIDI system, idle", homeWithoutMidi.cpuPercent,
                homeWithoutMidi.wakeupsPerSecond);
    std::printf("\n%-52s %10s\n", "first frame (median)", "ms");
    std::printf("%-52s %10.1f\n", "bare window", median(bareFrames));
    std::printf("%-52s %10.1f\n", "bare window with one label", median(textFrames));
    std::printf("%-52s %10.1f  (%.2fx)\n", "application, JACK running", median(appFrames),
                median(appFrames) / median(bareFrames));
    std::printf("%-52s %10.1f\n", "application, next start after a clean close", median(afterClose));
    std::printf("%-52s %10.1f\n", "application, next start after SIGTERM", median(afterSigterm));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.contains(QStringLiteral("--bare")))
        return runBare(argc, argv, arguments.contains(QStringLiteral("--text")));
    if (arguments.contains(QStringLiteral("--app"))) {
        const auto valueOf = [&](const QString& option) {
            const qsizetype at = arguments.indexOf(option);
            return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
        };
        const QString close = valueOf(QStringLiteral("--close-after"));
        return runApplication(argc, argv, valueOf(QStringLiteral("--open")), close.isEmpty() ? -1 : close.toInt());
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each idle sample."),
                                           QStringLiteral("N"), QStringLiteral("10"));
    parser.addOption(secondsOption);
    parser.process(app);
    return measure(parser.value(secondsOption).toDouble());
}

#include "idle_figures.moc"
