/*
 * Keeps one QTimer per number, created on first use and from then on only restarted or stopped,
 * its timeouts passed to the shared callback.
 */
#include "platform/WindowTimers.h"

WindowTimers::WindowTimers(std::function<void(int)> onTimer, QObject* parent)
    : QObject(parent), m_onTimer(std::move(onTimer))
{
}

WindowTimers::~WindowTimers() = default;

void WindowTimers::SetTimer(int id, int milliseconds)
{
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // The character timer paces the highlight against the voice: coarse
        // timers would drift by up to 5 % per character.
        timer->setTimerType(Qt::PreciseTimer);
        // Connected only at creation: connecting on each restart would call the handler several
        // times per expiry.
        connect(timer.get(), &QTimer::timeout, this, [this, id] { m_onTimer(id); });
    }
    timer->start(milliseconds < 0 ? 0 : milliseconds);
}

void WindowTimers::KillTimer(int id)
{
    auto it = m_timers.find(id);
    // Stopped but not erased, so a handler can kill its own timer while that QTimer is still
    // emitting.
    if (it != m_timers.end()) it->second->stop();
}

bool WindowTimers::IsActive(int id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

int WindowTimers::RemainingTime(int id) const
{
    auto it = m_timers.find(id);
    // A stopped QTimer itself returns -1, so killed and never-set numbers read alike.
    return it != m_timers.end() ? it->second->remainingTime() : -1;
}
