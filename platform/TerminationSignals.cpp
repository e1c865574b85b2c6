#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What the watchdog is told besides a signal's number.
constexpr unsigned char kActed = 0xFE;
constexpr unsigned char kStop = 0xFF;

int g_pipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

// Only what is safe in a handler: two writes, errno left as it was.
void OnSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    n = ::write(g_watchPipe[1], &byte, 1);
    errno = saved;
}

void Tell(unsigned char byte)
{
    while (::write(g_watchPipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

// A paint or a load that takes minutes keeps the event loop from ever
// reading the pipe, and a logout or `kill` would then wait on a program
// that looks alive. Once a signal has come, the event loop has the grace
// period to take it; if it has not, the signal's own default action ends
// the process (the database is safe: every write is one transaction).
void Watch(std::chrono::milliseconds grace)
{
    using Clock = std::chrono::steady_clock;
    int pending = 0;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (pending) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                struct sigaction action = {};
                action.sa_handler = SIG_DFL;
                sigemptyset(&action.sa_mask);
                sigaction(pending, &action, nullptr);
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, pending);
                pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                ::kill(::getpid(), pending);
                // Should the signal be blocked everywhere, end all the same.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::_exit(128 + pending);
            }
            timeout = static_cast<int>(left);
        }
        pollfd fd = {g_watchPipe[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        unsigned char bytes[16];
        const ssize_t n = ::read(g_watchPipe[0], bytes, sizeof bytes);
        if (n == 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kStop) return;
            if (bytes[i] == kActed) {
                pending = 0;
            } else if (!pending) {
                pending = bytes[i];
                deadline = Clock::now() + grace;
            }
        }
    }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent, std::chrono::milliseconds grace) : QObject(parent)
{
    if (g_pipe[0] >= 0) return;  // another instance holds the signals
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    if (::pipe2(g_watchPipe, O_CLOEXEC) != 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = g_watchPipe[0] = g_watchPipe[1] = -1;
        return;
    }
    // The watchdog's end of the handler's writes never fills: it is read
    // as it comes, and a full pipe would only lose a repeat.
    ::fcntl(g_watchPipe[1], F_SETFL, O_NONBLOCK);
    {
        // The thread takes none of the signals itself, so that a handler
        // never interrupts it where it cannot be; the GUI thread does.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        m_watchdog = std::thread(Watch, grace);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    m_installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed) return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    Tell(kStop);
    m_watchdog.join();
    for (int* fds : {g_pipe, g_watchPipe}) {
        ::close(fds[0]);
        ::close(fds[1]);
        fds[0] = fds[1] = -1;
    }
}

void TerminationSignals::OnReadable()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) emit Received(bytes[i]);
    }
    // Taken by the event loop, and acted on by the time the receivers return.
    Tell(kActed);
}
