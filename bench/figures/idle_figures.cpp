// Figures of the application at rest and at start-up, each next to a reference process measured
// in the same run, read from /proc, printed with their ratio and the load average of the moment:
//   - an editor open over JACK, idle, next to a minimal JACK MIDI client (one input and one output
//     port, a process callback that only reads its input and clears its output; this program,
//     no window), and next to a bare Qt Widgets window holding the same client (a small program
//     of its own: quirrel_jack_reference_window), each on the same server, both sampled over the
//     same seconds, with each client first in the server's graph in turn (several rounds of each
//     order), and the mean of the two orders; with the wake-ups per JACK cycle, the CPU time per
//     cycle of each process's busiest thread (its process thread), and each thread's CPU and
//     wake-ups per second and per cycle;
//   - the application (the quirrel program itself) on its home page with no MIDI system, idle,
//     next to a bare window with one label (quirrel_bare_window, a program that links Qt Widgets
//     alone), likewise;
//   - the CPU time of each of those two programs to its first frame, the frame counted when the X
//     server receives it, started in turn, with the libraries each has loaded then;
//   - the first frame of a start that follows a SIGTERM or a clean close.
//
// Run a Release build: quirrel_idle_figures [--seconds N] [--rounds N] [--jack-only]
// It starts an X server (Xvfb), a JACK server (dummy driver, synchronous) and the emulated
// BRENKII of its own. The editor figures' children are this program, with --jack-reference or
// --app, but for the window holding the JACK client.

#include "core/stop_signals.h"
#include "desktop/application.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "minimal_jack_client.h"
#include "x_first_frame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::figures;

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The measured children

// CPU time of every thread of this process since it started, the loader's work included.
double processCpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
}

// Says "frame <CPU ms>" on the first turn of the event loop after the widget's first paint: tells
// the measuring parent that the window is up.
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
            QTimer::singleShot(0, this, [this] {
                say(QStringLiteral("frame %1").arg(processCpuMs(), 0, 'f', 2));
                emit drawn();
            });
        }
        return false;
    }
};

// The reference for an editor open over JACK: the minimal JACK MIDI client in this program, with
// no window. Runs until SIGTERM.
int runJackReference(const QString& device)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // before JACK's threads start, so they inherit it
    const MinimalJackClient client(device.toStdString());
    if (!client.ok())
        return 2;
    say(QStringLiteral("ready"));
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

// The application as main starts it; optionally opens the editor of the named device once its
// card shows, or closes the window a while after the first frame.
int runApplication(int argc, char** argv, const QString& openName, int closeAfterMs)
{
    QApplication app(argc, argv);
    Application quirrel(app);
    DesktopHomePage* home = quirrel.root().homePage();
    FirstPaint firstPaint(home);
    QObject::connect(&firstPaint, &FirstPaint::drawn, home, [&] {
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
                    say(QStringLiteral("editor"));
                    return;
                }
            }
        });
    }
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// The measuring parent

struct ThreadUsage {
    QString name;
    double cpuSeconds = 0;
    quint64 switches = 0; // voluntary and involuntary: the wake-ups
};

using Usage = QMap<QString, ThreadUsage>; // by thread id

QByteArray readProc(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Per thread: the time on a CPU in nanoseconds (schedstat) and the context switches (status).
Usage usageOf(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadUsage& thread = usage[task];
        // The main thread bears the program's name; it is the one running the event loop.
        thread.name = task == QString::number(pid)
            ? QStringLiteral("main")
            : QString::fromUtf8(readProc(tasks.filePath(task + QStringLiteral("/comm")))).trimmed();
        thread.cpuSeconds = double(readProc(tasks.filePath(task + QStringLiteral("/schedstat"))).split(' ').value(0).toULongLong()) / 1e9;
        for (const QByteArray& line : readProc(tasks.filePath(task + QStringLiteral("/status"))).split('\n'))
            if (line.contains("ctxt_switches:"))
                thread.switches += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return usage;
}

struct ThreadRate {
    QString name;
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

struct Idle {
    double cpuPercent = -1;
    double wakeupsPerSecond = -1;
    std::vector<ThreadRate> threads; // busiest first
};

Idle rateBetween(const Usage& before, const Usage& after, double seconds)
{
    Idle idle{0, 0, {}};
    for (auto it = after.begin(); it != after.end(); ++it) {
        const ThreadUsage start = before.value(it.key(), ThreadUsage{it->name, 0, 0});
        ThreadRate rate{it->name, 100.0 * (it->cpuSeconds - start.cpuSeconds) / seconds,
                        double(it->switches - start.switches) / seconds};
        idle.cpuPercent += rate.cpuPercent;
        idle.wakeupsPerSecond += rate.wakeupsPerSecond;
        idle.threads.push_back(rate);
    }
    std::sort(idle.threads.begin(), idle.threads.end(),
              [](const ThreadRate& a, const ThreadRate& b) { return a.wakeupsPerSecond > b.wakeupsPerSecond; });
    return idle;
}

// Both processes over the same seconds, so the load of the moment weighs on both alike.
std::pair<Idle, Idle> sampleTogether(qint64 ours, qint64 reference, double seconds)
{
    const Usage oursBefore = usageOf(ours);
    const Usage referenceBefore = usageOf(reference);
    QElapsedTimer clock;
    clock.start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Usage oursAfter = usageOf(ours);
    const Usage referenceAfter = usageOf(reference);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    return {rateBetween(oursBefore, oursAfter, elapsed), rateBetween(referenceBefore, referenceAfter, elapsed)};
}

double loadAverage()
{
    return readProc(QStringLiteral("/proc/loadavg")).split(' ').value(0).toDouble();
}

QString self()
{
    return QCoreApplication::applicationFilePath();
}

struct Frame {
    double wallMs = -1;
    double cpuMs = -1;
};

// From the start of the child to its first frame; the CPU time is the child's own count.
Frame firstFrame(const QStringList& arguments, ChildProcess** keep = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    auto* child = new ChildProcess(self(), arguments);
    Frame frame;
    if (child->waitForLine(QStringLiteral("frame"), 20000)) {
        frame.wallMs = double(clock.nsecsElapsed()) / 1e6;
        for (const QString& line : child->lines())
            if (line.startsWith(QStringLiteral("frame ")))
                frame.cpuMs = line.section(QLatin1Char(' '), 1, 1).toDouble();
    }
    if (keep)
        *keep = child;
    else
        delete child;
    return frame;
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
    return firstFrame({QStringLiteral("--app")}).wallMs;
}

struct Child {
    QStringList arguments;
    QString readyLine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString program = {}; // empty: this program
};

QString programOf(const Child& child)
{
    return child.program.isEmpty() ? self() : child.program;
}

struct IdlePair {
    Idle ours;
    Idle reference;
    double load = 0;
};

// CPU time of the process's main thread so far, in milliseconds.
double mainThreadCpuMs(qint64 pid)
{
    const QString path = QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid);
    return double(readProc(path).split(' ').value(0).toULongLong()) / 1e6;
}

// Waits until a whole second passes in which the process's main thread is at rest (bounded), so
// no start-up work (the first scan, the load of the page, the update checks) falls into a sample.
void waitUntilSettled(qint64 pid)
{
    constexpr double restingMsPerSecond = 2.0;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int second = 0; second < 30; ++second) {
        const double before = mainThreadCpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (mainThreadCpuMs(pid) - before < restingMsPerSecond)
            return;
    }
}

// Started one after the other, so the first holds the earlier place in the JACK server's graph.
// The place weighs: a client placed later in the cycle does more of the cycle's hand-overs (up to
// twice the process thread's time, whatever its callback does), so JACK clients are compared in
// both orders.
IdlePair idleNextTo(const Child& ours, const Child& reference, double seconds, bool oursFirst = false)
{
    const Child& first = oursFirst ? ours : reference;
    const Child& second = oursFirst ? reference : ours;
    ChildProcess firstProcess(programOf(first), first.arguments, first.environment);
    if (!firstProcess.waitForLine(first.readyLine, 60000)) {
        std::fprintf(stderr, "not ready: %s\n", qPrintable(firstProcess.errors()));
        return {};
    }
    ChildProcess secondProcess(programOf(second), second.arguments, second.environment);
    if (!secondProcess.waitForLine(second.readyLine, 60000)) {
        std::fprintf(stderr, "not ready: %s\n", qPrintable(secondProcess.errors()));
        return {};
    }
    ChildProcess& oursProcess = oursFirst ? firstProcess : secondProcess;
    ChildProcess& referenceProcess = oursFirst ? secondProcess : firstProcess;
    waitUntilSettled(oursProcess.pid());
    waitUntilSettled(referenceProcess.pid());
    const auto [a, b] = sampleTogether(oursProcess.pid(), referenceProcess.pid(), seconds);
    return {a, b, loadAverage()};
}

// The mean of samples of equal length; per thread by name (threads of one name added up), as
// thread ids differ between runs.
Idle meanOf(const std::vector<Idle>& samples)
{
    Idle mean{0, 0, {}};
    QMap<QString, ThreadRate> threads;
    const double n = double(samples.size());
    for (const Idle& sample : samples) {
        mean.cpuPercent += sample.cpuPercent / n;
        mean.wakeupsPerSecond += sample.wakeupsPerSecond / n;
        for (const ThreadRate& thread : sample.threads) {
            ThreadRate& sum = threads[thread.name];
            sum.name = thread.name;
            sum.cpuPercent += thread.cpuPercent / n;
            sum.wakeupsPerSecond += thread.wakeupsPerSecond / n;
        }
    }
    for (const ThreadRate& thread : threads)
        mean.threads.push_back(thread);
    std::sort(mean.threads.begin(), mean.threads.end(),
              [](const ThreadRate& a, const ThreadRate& b) { return a.wakeupsPerSecond > b.wakeupsPerSecond; });
    return mean;
}

IdlePair meanOf(const std::vector<IdlePair>& pairs)
{
    std::vector<Idle> ours, references;
    double load = 0;
    for (const IdlePair& pair : pairs) {
        ours.push_back(pair.ours);
        references.push_back(pair.reference);
        load += pair.load / double(pairs.size());
    }
    return {meanOf(ours), meanOf(references), load};
}

QString ratio(double ours, double reference)
{
    return reference > 0 ? QStringLiteral("%1x").arg(ours / reference, 0, 'f', 2) : QStringLiteral("-");
}

void printIdleRow(const char* figure, const char* referenceName, const IdlePair& pair)
{
    std::printf("%-40s %7.3f%% %7.1f/s | %-28s %7.3f%% %7.1f/s | %7s | load %.1f\n", figure, pair.ours.cpuPercent,
                pair.ours.wakeupsPerSecond, referenceName, pair.reference.cpuPercent, pair.reference.wakeupsPerSecond,
                qPrintable(ratio(pair.ours.cpuPercent, pair.reference.cpuPercent)), pair.load);
}

void printThreads(const char* who, const Idle& idle)
{
    for (const ThreadRate& thread : idle.threads)
        if (thread.cpuPercent >= 0.0005 || thread.wakeupsPerSecond >= 0.05)
            std::printf("    %-10s thread %-16s %7.3f%% %7.1f/s\n", who, qPrintable(thread.name), thread.cpuPercent,
                        thread.wakeupsPerSecond);
}

// ---------------------------------------------------------------------------------------------
// Idle under JACK

double cyclesPerSecond()
{
    return double(JackServer::sampleRate) / JackServer::periodFrames;
}

// CPU time per cycle of the busiest thread (the process thread).
double processThreadUsPerCycle(const Idle& idle)
{
    return idle.threads.empty() ? -1 : idle.threads.front().cpuPercent / 100.0 / cyclesPerSecond() * 1e6;
}

void printPerCycle(const IdlePair& pair)
{
    std::printf("    per cycle: wake-ups %.3f (reference %.3f), process thread %.1f us (reference %.1f us, %s)\n",
                pair.ours.wakeupsPerSecond / cyclesPerSecond(), pair.reference.wakeupsPerSecond / cyclesPerSecond(),
                processThreadUsPerCycle(pair.ours), processThreadUsPerCycle(pair.reference),
                qPrintable(ratio(processThreadUsPerCycle(pair.ours), processThreadUsPerCycle(pair.reference))));
}

// The busiest thread of a JACK client's process is its process thread (woken every cycle); named
// so, the samples' threads can be matched by name.
IdlePair withJackThreadNamed(IdlePair pair)
{
    for (Idle* idle : {&pair.ours, &pair.reference})
        if (!idle->threads.empty() && idle->threads.front().name != QStringLiteral("main"))
            idle->threads.front().name = QStringLiteral("JACK process");
    return pair;
}

// Every thread that ran: its CPU, and its wake-ups per second and per cycle.
void printThreadsPerCycle(const char* who, const Idle& idle)
{
    for (const ThreadRate& thread : idle.threads)
        if (thread.cpuPercent >= 0.0005 || thread.wakeupsPerSecond >= 0.05)
            std::printf("    %-10s thread %-16s %7.3f%% %7.1f/s %7.3f/cycle\n", who, qPrintable(thread.name),
                        thread.cpuPercent, thread.wakeupsPerSecond, thread.wakeupsPerSecond / cyclesPerSecond());
}

// Ours next to the reference in both orders, several rounds of each taken in turn: one sample of
// a few seconds varies by about a tenth with the machine's scheduling. Prints the mean of the two
// orders, then each order with its threads.
void printJackIdleRows(const Child& ours, const Child& reference, const char* referenceName, double seconds,
                       int rounds)
{
    std::vector<IdlePair> referenceFirstRounds, oursFirstRounds;
    // A sample whose children did not start (said on stderr) is left out of the mean.
    const auto keep = [](std::vector<IdlePair>& rounds, const IdlePair& pair) {
        if (pair.ours.cpuPercent >= 0 && pair.reference.cpuPercent >= 0)
            rounds.push_back(withJackThreadNamed(pair));
    };
    for (int round = 0; round < rounds; ++round) {
        keep(referenceFirstRounds, idleNextTo(ours, reference, seconds, false));
        keep(oursFirstRounds, idleNextTo(ours, reference, seconds, true));
    }
    if (referenceFirstRounds.empty() || oursFirstRounds.empty()) {
        std::printf("%-40s no sample: a client did not start\n", referenceName);
        return;
    }
    const IdlePair referenceFirst = meanOf(referenceFirstRounds);
    const IdlePair oursFirst = meanOf(oursFirstRounds);
    printIdleRow("idle, BRENKII page open, JACK", referenceName, meanOf(std::vector<IdlePair>{referenceFirst, oursFirst}));
    printPerCycle(meanOf(std::vector<IdlePair>{referenceFirst, oursFirst}));
    for (const auto& [order, pair] : {std::pair{"  the reference's client first", &referenceFirst},
                                      std::pair{"  our client first", &oursFirst}}) {
        printIdleRow(order, referenceName, *pair);
        printPerCycle(*pair);
        printThreadsPerCycle("ours", pair->ours);
        printThreadsPerCycle("reference", pair->reference);
    }
}

// The editor open over JACK, next to the minimal JACK MIDI client (in this program, no window)
// and next to a bare Qt Widgets window holding that client (a program of its own).
void printJackIdle(double seconds, int rounds)
{
    const Child editorApp{{QStringLiteral("--app"), QStringLiteral("--open"), QStringLiteral("BRENKII")},
                          QStringLiteral("editor")};
    const Child minimalClient{{QStringLiteral("--jack-reference"), QStringLiteral("BRENKII")}, QStringLiteral("ready")};
    const QSize size = DesktopHomePage::windowSize;
    const Child window{{QStringLiteral("BRENKII"), QStringLiteral("--size"),
                        QStringLiteral("%1x%2").arg(size.width()).arg(size.height())},
                       QStringLiteral("ready"),
                       QProcessEnvironment::systemEnvironment(),
                       QStringLiteral(QUIRREL_JACK_REFERENCE_WINDOW_PATH)};
    printJackIdleRows(editorApp, minimalClient, "minimal client, no window", seconds, rounds);
    printJackIdleRows(editorApp, window, "bare Qt window + same client", seconds, rounds);
}

void printIdleHeader()
{
    std::printf("%-40s %18s | %-28s %18s | %7s |\n", "idle", "ours: CPU, wake-ups", "reference", "CPU, wake-ups",
                "ratio");
}

// ---------------------------------------------------------------------------------------------
// The application and the bare window, each a program of its own, on the figures' X server

constexpr int frameRounds = 15;

QString applicationProgram()
{
    return QStringLiteral(QUIRREL_APP_PATH);
}

QString bareWindowProgram()
{
    return QStringLiteral(QUIRREL_BARE_WINDOW_PATH);
}

QStringList bareWindowArguments()
{
    return {QString::number(DesktopHomePage::windowSize.width()),
            QString::number(DesktopHomePage::windowSize.height())};
}

struct FrameRounds {
    std::vector<double> oursCpu, referenceCpu, oursWall, referenceWall, ratios; // one per round
    QStringList oursLibraries, referenceLibraries; // of the last round
    double load = 0;
};

// Each program started afresh every round, the two in turn and each first every other round, so
// a change in the machine's load falls on both.
FrameRounds firstFrames(FrameWatch& watch, const QByteArray& display, int rounds)
{
    const QList<QByteArray> environment = environmentOn(display);
    FrameRounds result;
    for (int round = 0; round < rounds; ++round) {
        FirstFrame ours, reference;
        const auto measureReference = [&] { reference = watch.firstFrameOf(bareWindowProgram(), bareWindowArguments(), environment); };
        const auto measureOurs = [&] { ours = watch.firstFrameOf(applicationProgram(), {}, environment); };
        if (round % 2 == 0) {
            measureReference();
            measureOurs();
        } else {
            measureOurs();
            measureReference();
        }
        if (ours.cpuMs < 0 || reference.cpuMs < 0) {
            std::fprintf(stderr, "round %d: no first frame\n", round);
            continue;
        }
        result.oursCpu.push_back(ours.cpuMs);
        result.referenceCpu.push_back(reference.cpuMs);
        result.oursWall.push_back(ours.wallMs);
        result.referenceWall.push_back(reference.wallMs);
        result.ratios.push_back(ours.cpuMs / reference.cpuMs);
        result.oursLibraries = ours.libraries;
        result.referenceLibraries = reference.libraries;
    }
    result.load = loadAverage();
    return result;
}

// "median (min-max)"
QString spread(std::vector<double> values, const char* unit)
{
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1%4 (%2-%3)")
        .arg(median(values), 0, 'f', 2)
        .arg(values.front(), 0, 'f', 2)
        .arg(values.back(), 0, 'f', 2)
        .arg(QString::fromLatin1(unit));
}

QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(path.section(QLatin1Char('/'), -1));
    return names;
}

QStringList missingFrom(const QStringList& these, const QStringList& others)
{
    QStringList missing;
    for (const QString& name : these)
        if (!others.contains(name))
            missing.append(name);
    return missing;
}

void printFirstFrames(const FrameRounds& frames)
{
    std::printf("first frame at the X server, %zu rounds: median (min-max)\n", frames.ratios.size());
    std::printf("%-40s %-26s | %-28s %-26s | %s | load %.1f\n", "first frame, CPU time",
                qPrintable(spread(frames.oursCpu, "ms")), "bare window (Qt Widgets only)",
                qPrintable(spread(frames.referenceCpu, "ms")), qPrintable(spread(frames.ratios, "x")), frames.load);
    std::printf("%-40s %-26s | %-28s %-26s |\n", "first frame, wall time", qPrintable(spread(frames.oursWall, "ms")),
                "bare window (Qt Widgets only)", qPrintable(spread(frames.referenceWall, "ms")));
    const QStringList ours = fileNames(frames.oursLibraries);
    const QStringList reference = fileNames(frames.referenceLibraries);
    std::printf("%-40s %lld | %-28s %lld\n", "shared libraries loaded at the frame", qlonglong(ours.size()),
                "bare window (Qt Widgets only)", qlonglong(reference.size()));
    std::printf("    ours only: %s\n", qPrintable(missingFrom(ours, reference).join(QLatin1Char(' '))));
    std::printf("    reference only: %s\n", qPrintable(missingFrom(reference, ours).join(QLatin1Char(' '))));
}

// The application with no MIDI system to find, next to the bare window, both at rest, sampled
// over the same seconds.
IdlePair homeIdleNextToBareWindow(FrameWatch& watch, const QByteArray& display, double seconds)
{
    const std::unique_ptr<Process> reference =
        watch.startUntilFirstFrame(bareWindowProgram(), bareWindowArguments(), environmentOn(display));
    const std::unique_ptr<Process> ours = watch.startUntilFirstFrame(
        applicationProgram(), {}, environmentOn(display, {"JACK_DEFAULT_SERVER=quirrel-no-server"}));
    if (!reference || !ours) {
        std::fprintf(stderr, "the home page or the bare window did not show\n");
        return {};
    }
    waitUntilSettled(ours->pid());
    waitUntilSettled(reference->pid());
    const auto [a, b] = sampleTogether(ours->pid(), reference->pid(), seconds);
    ours->end();
    reference->end();
    return {a, b, loadAverage()};
}

int measure(double seconds, int rounds, bool jackOnly)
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

    OwnXServer x;
    if (!x.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.failure()));
        return 2;
    }
    qputenv("DISPLAY", x.display()); // every child draws there
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (jackOnly) {
        printIdleHeader();
        printJackIdle(seconds, rounds);
        return 0;
    }
    FrameWatch watch(x.display());
    if (!watch.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(watch.failure()));
        return 2;
    }
    const FrameRounds frames = firstFrames(watch, x.display(), frameRounds);
    std::vector<double> afterClose;
    std::vector<double> afterSigterm;
    for (int run = 0; run < 3; ++run) {
        afterClose.push_back(startAfter(false));
        afterSigterm.push_back(startAfter(true));
    }

    printIdleHeader();
    printJackIdle(seconds, rounds);
    const IdlePair home = homeIdleNextToBareWindow(watch, x.display(), seconds);
    printIdleRow("idle, home page, no MIDI system", "bare window with one label", home);
    printThreads("ours", home.ours);

    std::printf("\n");
    printFirstFrames(frames);
    std::printf("%-40s %8.1fms\n", "next start after a clean close, wall", median(afterClose));
    std::printf("%-40s %8.1fms\n", "next start after SIGTERM, wall", median(afterSigterm));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto valueOf = [&](const QString& option) {
        const qsizetype at = arguments.indexOf(option);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    if (arguments.contains(QStringLiteral("--jack-reference")))
        return runJackReference(valueOf(QStringLiteral("--jack-reference")));
    if (arguments.contains(QStringLiteral("--app"))) {
        const QString close = valueOf(QStringLiteral("--close-after"));
        return runApplication(argc, argv, valueOf(QStringLiteral("--open")), close.isEmpty() ? -1 : close.toInt());
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each idle sample."),
                                           QStringLiteral("N"), QStringLiteral("10"));
    parser.addOption(secondsOption);
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Idle samples of each order of the JACK clients."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    parser.addOption(roundsOption);
    const QCommandLineOption jackOnlyOption(QStringLiteral("jack-only"), QStringLiteral("Only the idle figures under JACK."));
    parser.addOption(jackOnlyOption);
    parser.process(app);
    return measure(parser.value(secondsOption).toDouble(), std::max(1, parser.value(roundsOption).toInt()),
                   parser.isSet(jackOnlyOption));
}

#include "idle_figures.moc"
