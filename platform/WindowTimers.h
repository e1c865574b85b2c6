#pragma once
// Numbered window timers: setting a running number restarts it with the new
// period, and each expiry reaches the owner as one event on the GUI thread.
// A timer keeps firing until it is killed, so one-shot use means the handler
// kills it first.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

class WindowTimers : public QObject {
    Q_OBJECT
public:
    explicit WindowTimers(std::function<void(int)> onTimer, QObject* parent = nullptr);
    ~WindowTimers() override;

    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsActive(int id) const;
    // Remaining time of a running timer in ms, or -1.
    int RemainingTime(int id) const;

private:
    std::function<void(int)> m_onTimer;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};
