#pragma once
// Calls a function on the GUI thread whenever a descriptor turns readable:
// how news from another thread (the audio callback's wake-up) reaches the
// event loop without a lock or a posted event on that thread.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class DescriptorWatch : public QObject {
public:
    DescriptorWatch(int fd, std::function<void()> onReadable, QObject* parent = nullptr);
    ~DescriptorWatch() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onReadable;
};
