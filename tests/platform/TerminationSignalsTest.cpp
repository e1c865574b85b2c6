// The termination signals reach the event loop as events, and nothing else.
#include <gtest/gtest.h>

#include <QTest>
#include <csignal>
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
