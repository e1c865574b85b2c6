#pragma once
// SIGTERM, SIGINT and SIGHUP as an event on the GUI thread, so that a logout,
// a shutdown, `kill` or Ctrl+C end the program cleanly. The signal handler
// does nothing but write the signal's number into a pipe; a socket notifier
// on the pipe's other end hands it to the event loop. Should the event loop
// not take it within the grace period (a paint that takes minutes), a
// watchdog thread ends the process with the signal's default action. One
// instance at a time; the previous handlers come back when it goes.
#include <QObject>
#include <chrono>
#include <memory>
#include <thread>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGrace{3000};

    explicit TerminationSignals(QObject* parent = nullptr, std::chrono::milliseconds grace = kGrace);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool Installed() const { return m_installed; }

signals:
    void Received(int signalNumber);

private:
    void OnReadable();

    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_watchdog;
};
