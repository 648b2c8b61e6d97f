// Runs a test's JACK server outside the test's process tree and group, and stops it cleanly once
// the test lets go of the keeper's standard input, however the test ends: by its own hand, by a
// signal to its whole process group (timeout, Ctrl-C) or killed with its children (ctest's
// time-out), also with its clients killed. A server killed outright keeps its entry in JACK's
// server registry, and once the registry's few entries are taken no server starts on the
// machine; so one that does not end cleanly even so is started again under its name and stopped.
//
//   quirrel_jack_keeper NAME JACKD [ARGUMENTS...]
//
// The server's output is passed on to the keeper's, as far as the reader takes it: a full pipe
// never holds up the server. The keeper's output ends once the server has ended and what it and
// its clients left (its registry entry, its files in /dev/shm) is removed.

#include <dirent.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// How long a server may take to start or to end after it was asked to; a loaded machine is slow.
constexpr int boundSeconds = 60;
// How often a starting server is asked whether it answers.
constexpr int askAgainMs = 10;

struct Server {
    pid_t pid = -1;
    int output = -1;
    bool ended = false;
    int status = 0; // as waitpid tells it, once ended
};

Server startServer(char** argv)
{
    int output[2];
    if (pipe(output) != 0)
        return {};
    const pid_t keeper = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        close(output[1]);
        return {pid, output[0]};
    }
    // A keeper killed outright still stops its server: the server then ends by itself.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != keeper)
        _exit(1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(nothing);
    close(output[0]);
    close(output[1]);
    execv(argv[0], argv);
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// False once the server's output has ended.
bool passOnOutput(int output)
{
    char buffer[4096];
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got > 0) {
        [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, buffer, static_cast<std::size_t>(got));
    }
    return got > 0 || (got < 0 && errno == EINTR);
}

// Passes the server's output on until the owner has let go of the keeper's input.
void runUntilOwnerLetsGo(Server& server)
{
    for (;;) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {server.output, POLLIN, 0}};
        if (poll(watched, server.output >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents != 0) {
            char buffer[64];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR))
                return;
        }
        if (watched[1].revents != 0 && !passOnOutput(server.output)) {
            close(server.output);
            server.output = -1;
        }
    }
}

bool hasEnded(Server& server)
{
    if (!server.ended)
        server.ended = waitpid(server.pid, &server.status, WNOHANG) == server.pid;
    return server.ended;
}

time_t secondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

// SIGCHLD is blocked, so one that comes early waits for the wait.
bool endsWithin(Server& server, int seconds)
{
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const time_t deadline = secondsNow() + seconds;
    while (!hasEnded(server)) {
        const time_t now = secondsNow();
        if (now >= deadline)
            return false;
        const timespec left{deadline - now, 0};
        sigtimedwait(&child, nullptr, &left);
    }
    return true;
}

// True when the server ended by itself once asked, and so left JACK's registry.
bool stopServer(Server& server)
{
    if (!hasEnded(server)) {
        kill(server.pid, SIGTERM);
        kill(server.pid, SIGCONT); // a stopped server takes its SIGTERM only once it runs
    }
    const bool endedByItself = endsWithin(server, boundSeconds);
    if (!endedByItself) {
        kill(server.pid, SIGKILL);
        waitpid(server.pid, nullptr, 0);
    }
    // Its last lines, through to the end.
    if (server.output >= 0) {
        while (passOnOutput(server.output)) {
        }
        close(server.output);
    }
    return endedByItself && WIFEXITED(server.status) && WEXITSTATUS(server.status) == 0;
}

void quiet(const char*) {}

bool answers(const char* name)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("quirrel_jack_keeper", JackOptions(JackNoStartServer | JackServerName),
                                             &status, name);
    if (client)
        jack_client_close(client);
    return client != nullptr;
}

// Until it answers, ends or the bound passes; its output is passed on meanwhile.
void waitForAnswer(Server& server, const char* name)
{
    const time_t deadline = secondsNow() + boundSeconds;
    while (!answers(name)) {
        if (hasEnded(server) || secondsNow() >= deadline)
            return;
        pollfd output{server.output, POLLIN, 0};
        if (poll(&output, server.output >= 0 ? 1 : 0, askAgainMs) > 0 && !passOnOutput(server.output)) {
            close(server.output);
            server.output = -1;
        }
    }
}

// A server that did not end cleanly keeps its entry in JACK's registry, and only a server of its
// name takes the entry back (and the shared memory of its that is left): one started again and,
// once it answers, stopped. jackd dies so (of SIGPIPE) when it is asked to stop soon after some
// of its clients were killed: on its way out it writes to their closed sockets.
void takeBackRegistryEntry(const char* name, char** command)
{
    Server again = startServer(command);
    if (again.pid < 0)
        return;
    waitForAnswer(again, name);
    stopServer(again);
}

// A client that dies with the test leaves its semaphores behind, named after the server.
void removeLeftFiles(const std::string& name)
{
    const std::string folder = "/dev/shm/";
    DIR* shm = opendir(folder.c_str());
    if (!shm)
        return;
    const std::string mark = name + '_';
    while (const dirent* entry = readdir(shm))
        if (std::strstr(entry->d_name, mark.c_str()))
            unlink((folder + entry->d_name).c_str());
    closedir(shm);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NAME JACKD [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    // Out of the owner's process group, then out of its tree: the first half ends at once, so
    // the owner's process is no parent of the keeper.
    setsid();
    if (fork() != 0)
        _exit(0);
    std::signal(SIGPIPE, SIG_IGN); // the owner may be gone before the server's last line
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);

    jack_set_error_function(quiet);
    jack_set_info_function(quiet);

    Server server = startServer(argv + 2);
    if (server.pid < 0)
        return 1;
    runUntilOwnerLetsGo(server);
    if (!stopServer(server))
        takeBackRegistryEntry(argv[1], argv + 2);
    removeLeftFiles(argv[1]);
    return 0;
}
