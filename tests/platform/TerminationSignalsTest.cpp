// The termination signals reach the event loop as events, and nothing else;
// a process whose event loop does not take them is ended all the same.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/TerminationSignals.h"

namespace {

volatile sig_atomic_t g_earlierHandlerRan = 0;
void EarlierHandler(int) { g_earlierHandlerRan = 1; }

}  // namespace

TEST(TerminationSignals, EachArrivesThroughTheEventLoopAndTheProcessLivesOn)
{
    TerminationSignals watcher;
    ASSERT_TRUE(watcher.Installed());
    std::vector<int> received;
    QObject::connect(&watcher, &TerminationSignals::Received, [&](int n) { received.push_back(n); });
    const std::vector<int> sent = {SIGTERM, SIGINT, SIGHUP, SIGTERM};
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(std::raise(sent[i]), 0);
        EXPECT_EQ(received.size(), i) << "never inside the handler";
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == i + 1; }, 1000));
    }
    EXPECT_EQ(received, sent);
    // Only one instance holds the signals.
    TerminationSignals second;
    EXPECT_FALSE(second.Installed());
}

TEST(TerminationSignals, TheEarlierHandlersComeBackWhenItGoes)
{
    struct sigaction earlier = {}, saved = {};
    earlier.sa_handler = EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &earlier, &saved), 0);
    {
        TerminationSignals watcher;
        ASSERT_TRUE(watcher.Installed());
        std::raise(SIGHUP);
        EXPECT_EQ(g_earlierHandlerRan, 0);
        QTest::qWait(20);
    }
    std::raise(SIGHUP);
    EXPECT_EQ(g_earlierHandlerRan, 1);
    sigaction(SIGHUP, &saved, nullptr);
}

namespace {

// Starts the child, waits for its "ready" line, sends the signal and waits
// for the end; the seconds from the signal to the end, or -1 when it lived
// past the limit (then it is killed).
struct Ending {
    double seconds = -1;
    int status = 0;
    std::string output;
};

Ending SignalChild(const char* mode, int signalNumber, double limitSeconds)
{
    Ending end;
    int out[2];
    if (::pipe(out) != 0) return end;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(TERMINATION_CHILD, TERMINATION_CHILD, mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (end.output.find("ready\n") == std::string::npos && ::read(out[0], &c, 1) == 1) end.output += c;
    // Past "ready" the child's event loop may be blocked already.
    ::kill(pid, signalNumber);
    const auto sent = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        if (::waitpid(pid, &end.status, WNOHANG) == pid) {
            end.seconds = elapsed;
            break;
        }
        if (elapsed > limitSeconds) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &end.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ssize_t n;
    char buffer[256];
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) end.output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    return end;
}

}  // namespace

TEST(TerminationSignals, EndTheProcessWhoseEventLoopIsBlocked)
{
    // The child's event loop sleeps for a minute; the watchdog ends it after
    // its three seconds of grace. The bound leaves a loaded machine room to
    // start the child and schedule the watchdog, and is still far below the
    // minute the event loop would take.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        const Ending end = SignalChild("blocked", signalNumber, 30);
        ASSERT_GE(end.seconds, 0) << "signal " << signalNumber << " did not end the blocked process";
        EXPECT_LT(end.seconds, 20);
        EXPECT_GE(end.seconds, 2.5) << "ended before the event loop had its grace period";
        // As the signal itself ends a program that does not take it.
        ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
        EXPECT_EQ(WTERMSIG(end.status), signalNumber);
    }
}

TEST(TerminationSignals, AProcessWhoseEventLoopTookTheSignalEndsAsItChooses)
{
    // The child quits by itself twice the grace period after the signal.
    const Ending end = SignalChild("slow-quit", SIGTERM, 60);
    ASSERT_GE(end.seconds, 0);
    EXPECT_NE(end.output.find("received"), std::string::npos);
    ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
    EXPECT_EQ(WEXITSTATUS(end.status), 3);
}
