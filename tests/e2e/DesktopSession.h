#pragma once
// Drives the real program in the X server the test runs in: starts it with a
// fresh settings folder and SDL's disk audio writing into a FIFO that is
// drained here, takes screenshots of the root window, and clicks and types
// through xdotool, as a user would.
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/DiskSoundTimeline.h"

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();

    // Starts the executable with extra environment entries ("NAME=value").
    bool Start(const QString& executable, const QStringList& environment = {});
    void Stop();
    bool Running() const;

    // The visible main window's client rectangle on the screen, or an empty
    // rectangle when it is not shown.
    QRect MainWindowRect() const;
    // The client rectangle of an X window on the screen, menu bar included.
    static QRect WindowRect(const QString& windowId);
    // Polls until pred holds or the timeout passes; true when it held.
    static bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int pollMs = 20);

    static QImage Screenshot();
    static void Click(const QPoint& screenPoint);
    static void Key(const QString& keyName);
    // The id of the window that has the input focus, and of the main window.
    static QString ActiveWindow();
    QString MainWindowId() const;
    // The visible windows of the program on X screen n.
    QStringList WindowsOnScreen(int n) const;

    // Everything the program's sound device has played so far, and when
    // each byte was written.
    std::vector<uint8_t> Sound() const;
    DiskSoundTimeline Timeline() const;

    // Sends a signal to the program; waits until it has ended and gives its
    // exit code (-1 when it crashed or is still running).
    bool SendSignal(int signalNumber);
    int WaitForExit(int timeoutMs);
    // Milliseconds since Start.
    int64_t Elapsed() const;
    qint64 ProcessId() const { return m_process.processId(); }

    QString ConfigDir() const { return m_config.path(); }
    QString ProgramOutput();

private:
    void DrainFifo();

    QTemporaryDir m_config;
    QString m_fifo;
    QProcess m_process;
    std::thread m_reader;
    std::atomic<bool> m_stopReading{false};
    mutable std::mutex m_soundMutex;
    std::vector<uint8_t> m_sound;
    DiskSoundTimeline m_timeline;
    std::chrono::steady_clock::time_point m_started;
};

// Runs a program and returns its standard output (trimmed).
QString RunTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);
