/*
 * Measures how long a program takes to put its first frame on a private X display, and what that
 * start has cost. OwnXServer launches Xvfb and learns its display number through a pipe.
 * FrameWatch listens on a display for new top-level windows and puts a DAMAGE object on each; the
 * first damage report counts as the first frame. start spawns the program as a Process and raises
 * the watching thread's priority while it waits. firstFrameOf also stops the program at that
 * frame, reads its mapped libraries from /proc, and then kills and reaps it to get its CPU time.
 */
#include "x_first_frame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quirrel::figures {

namespace {

// Forks and executes; between the two only calls that are safe in a forked child.
pid_t spawn(const QByteArray& program, const QList<QByteArray>& arguments, const QList<QByteArray>& environment,
            int keepOpenFd = -1)
{
    // Both pointer arrays are built before the fork, so the child allocates nothing; they borrow
    // the byte arrays' data, which stays valid until execve copies it.
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& entry : environment)
        envp.push_back(const_cast<char*>(entry.constData()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child's standard streams go to /dev/null, so its output never mixes with the caller's.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // Descriptors here are opened close-on-exec; clearing that flag only in the child lets this
    // one descriptor survive execve, as Xvfb's -displayfd needs.
    if (keepOpenFd >= 0)
        ::fcntl(keepOpenFd, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

QList<QByteArray> utf8(const QStringList& texts)
{
    QList<QByteArray> bytes;
    for (const QString& text : texts)
        bytes.append(text.toUtf8());
    return bytes;
}

// Converts to milliseconds: for example, 1 s and 250000 µs give 1000 + 250 = 1250 ms.
double msOf(const timeval& time)
{
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

// The shared libraries in the process's memory map, by path.
QStringList mappedLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> libraries;
    // The path starts at the first '/' of a maps line. A library mapped as several segments shows
    // up on several lines, so the set keeps one entry per path.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.indexOf(".so", path) >= 0)
            libraries.insert(QString::fromUtf8(line.mid(path)));
    }
    QStringList sorted(libraries.begin(), libraries.end());
    sorted.sort();
    return sorted;
}

// While it lives, the calling thread runs before the busy processes of a loaded machine (where
// allowed), so a process stopped at its first frame has run on as little as can be.
class Foreground {
public:
    // Niceness -20 takes privilege; without it setpriority fails and the thread keeps its old
    // value. The destructor restores the value read here.
    Foreground() : m_thread(::gettid()), m_nice(::getpriority(PRIO_PROCESS, m_thread))
    {
        ::setpriority(PRIO_PROCESS, m_thread, -20);
    }
    ~Foreground() { ::setpriority(PRIO_PROCESS, m_thread, m_nice); }

private:
    id_t m_thread;
    int m_nice;
};

} // namespace

// ---------------------------------------------------------------------------------------------

Process::Process(const QString& program, const QStringList& arguments, const QList<QByteArray>& environment)
    : m_pid(spawn(program.toUtf8(), utf8(arguments), environment))
{
}

Process::~Process()
{
    if (m_pid > 0)
        killForCpuMs();
}

// SIGKILL followed by a blocking wait4 reaps the child and returns its resource usage. The result
// is user plus system time in milliseconds, or -1 when there is no child or the reap fails. m_pid
// is cleared so the destructor does not repeat this.
double Process::killForCpuMs()
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGKILL);
    rusage usage{};
    int status = 0;
    const pid_t reaped = ::wait4(m_pid, &status, 0, &usage);
    m_pid = -1;
    return reaped > 0 ? msOf(usage.ru_utime) + msOf(usage.ru_stime) : -1;
}

void Process::end()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // 300 ticks of 10 ms give the process about three seconds to exit on SIGTERM before SIGKILL.
    for (int tick = 0; tick < 300; ++tick) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        ::usleep(10000);
    }
    killForCpuMs();
}

// ---------------------------------------------------------------------------------------------

OwnXServer::OwnXServer()
{
    // With -displayfd, Xvfb writes its display number and a newline to the write end. The parent
    // closes its own copy, so a read sees end of file if Xvfb exits early.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_failure = QStringLiteral("no pipe for Xvfb");
        return;
    }
    QList<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.append(*entry);
    m_pid = spawn("/usr/bin/Xvfb",
                  {"-displayfd", QByteArray::number(ready[1]), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                  environment, ready[1]);
    ::close(ready[1]);
    // As a desktop's display server is, it is served first (where allowed): a frame it has been
    // sent reaches it without waiting behind a loaded machine's other processes.
    ::setpriority(PRIO_PROCESS, id_t(m_pid), -20);
    QByteArray number;
    char c = 0;
    pollfd wait{ready[0], POLLIN, 0};
    // Reads byte by byte until a newline, end of file or 10 s without data; "99\n" gives the
    // display ":99". An empty number means Xvfb never answered.
    while (::poll(&wait, 1, 10000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(ready[0]);
    if (number.isEmpty())
        m_failure = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
    else
        m_display = ":" + number;
}

OwnXServer::~OwnXServer()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------

FrameWatch::FrameWatch(const QByteArray& display) : m_display(display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        m_failure = QStringLiteral("cannot open the display %1").arg(QString::fromUtf8(display));
        return;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        m_failure = QStringLiteral("the X server has no DAMAGE extension");
        return;
    }
    // DAMAGE events are numbered from the extension's first event code, so the notify code is only
    // known at run time.
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The version query must come before any other DAMAGE request; its reply is not needed and is
    // freed at once.
    free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Advances to the screen named by the display string, for example screen 1 for ":99.1".
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    // Every top-level window created on the display is reported to us.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // This request is checked and waited on, so the event mask is in place before any program
    // starts. Any error reply is freed without a look.
    free(xcb_request_check(m_connection,
                           xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
    xcb_flush(m_connection);
}

FrameWatch::~FrameWatch()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// A damage object goes on each window created from now on (before its program can map it, let
// alone draw it); the first report of any of them is the first frame.
// With stopAt set, that process is stopped at once on the first report.
bool FrameWatch::waitForFirstDamage(int timeoutMs, pid_t stopAt)
{
    QSet<quint32> watched;
    QElapsedTimer clock;
    clock.start();
    bool drawn = false;
    // Polls without blocking and sleeps at most 50 ms on the connection's descriptor, so the
    // timeout is checked at least that often.
    while (!drawn && clock.elapsed() < timeoutMs) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (xcb_connection_has_error(m_connection))
                return false;
            pollfd wait{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&wait, 1, 50);
            continue;
        }
        // The top bit marks events sent with SendEvent; masking it off lets those compare by type
        // as well.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
            // With the non-empty report level, the server sends one notify when the window's
            // damage region first becomes non-empty, which is the program's first drawing.
            xcb_damage_create(m_connection, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(m_connection);
            watched.insert(damage);
        } else if (type == m_damageEvent) {
            // Only windows of this start count; an earlier program's window may still draw.
            drawn = watched.contains(reinterpret_cast<xcb_damage_notify_event_t*>(event)->damage);
            if (drawn && stopAt > 0)
                ::kill(stopAt, SIGSTOP);
        }
        free(event);
    }
    // Damage objects live on the server until destroyed, so each one is removed before the next
    // start.
    for (quint32 damage : watched)
        xcb_damage_destroy(m_connection, damage); // an error for a window already gone: ignored
    xcb_flush(m_connection);
    return drawn;
}

std::unique_ptr<Process> FrameWatch::start(const QString& program, const QStringList& arguments,
                                           const QList<QByteArray>& environment, bool stopAtFrame, double* wallMs)
{
    QElapsedTimer clock;
    clock.start();
    auto process = std::make_unique<Process>(program, arguments, environment);
    // Constructed after the spawn, so the child does not inherit the raised priority.
    const Foreground watching; // after the start: the program keeps the usual priority
    // Allows 20 s. The wall time includes the fork and exec, not just the program's own start.
    const bool drawn = waitForFirstDamage(20000, stopAtFrame ? process->pid() : -1);
    *wallMs = drawn ? double(clock.nsecsElapsed()) / 1e6 : -1;
    return process;
}

std::unique_ptr<Process> FrameWatch::startUntilFirstFrame(const QString& program, const QStringList& arguments,
                                                          const QList<QByteArray>& environment)
{
    double wallMs = -1;
    std::unique_ptr<Process> process = start(program, arguments, environment, false, &wallMs);
    // When no frame appears, the returned null drops the Process, whose destructor kills and reaps
    // it.
    return wallMs < 0 ? nullptr : std::move(process);
}

FirstFrame FrameWatch::firstFrameOf(const QString& program, const QStringList& arguments,
                                    const QList<QByteArray>& environment)
{
    FirstFrame frame;
    // The program is already stopped at its frame, so its memory map and CPU time cover only the
    // work up to that frame.
    const std::unique_ptr<Process> process = start(program, arguments, environment, true, &frame.wallMs);
    if (frame.wallMs < 0)
        return frame;
    frame.libraries = mappedLibraries(process->pid());
    frame.cpuMs = process->killForCpuMs();
    return frame;
}

QList<QByteArray> environmentOn(const QByteArray& display, const QList<QByteArray>& extra)
{
    // Any entry in the caller's environment whose name matches one in this list is dropped and the
    // listed entry is appended instead; for example, an inherited DISPLAY=:0 gives way to the
    // watched display.
    QList<QByteArray> set{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
    set << extra;
    const auto isSet = [&set](const QByteArray& line) {
        return std::any_of(set.begin(), set.end(), [&line](const QByteArray& entry) {
            return line.startsWith(entry.left(entry.indexOf('=') + 1));
        });
    };
    QList<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!isSet(*entry))
            environment.append(*entry);
    return environment << set;
}

} // namespace quirrel::figures
