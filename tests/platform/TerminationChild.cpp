// A program whose event loop takes the termination signals, for the test
// that sends them: "blocked" blocks the event loop for a minute once it has
// started (as a paint that never ends does), "slow-quit" takes a signal and
// goes on for a few seconds before it quits by itself with status 3.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/TerminationSignals.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool blocked = argc > 1 && std::strcmp(argv[1], "blocked") == 0;
    TerminationSignals watcher;
    if (!watcher.Installed()) return 2;
    QObject::connect(&watcher, &TerminationSignals::Received, &app, [&](int) {
        if (blocked) {
            QCoreApplication::exit(0);
            return;
        }
        std::puts("received");
        std::fflush(stdout);
        // Well past the grace period: the event loop took the signal, so
        // nothing may end the program before it quits.
        QTimer::singleShot(TerminationSignals::kGrace * 2, &app, [] { QCoreApplication::exit(3); });
    });
    QTimer::singleShot(0, &app, [&] {
        std::puts("ready");
        std::fflush(stdout);
        if (blocked) std::this_thread::sleep_for(std::chrono::minutes(1));
    });
    return app.exec();
}
