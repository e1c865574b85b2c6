/*
 * Runs a callback whenever a socket notifier reports its descriptor readable; a negative
 * descriptor is never watched.
 */
#include "platform/DescriptorWatch.h"

#include <QSocketNotifier>

DescriptorWatch::DescriptorWatch(int fd, std::function<void()> onReadable, QObject* parent)
    : QObject(parent), m_onReadable(std::move(onReadable))
{
    if (fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (m_onReadable) m_onReadable();
    });
}

// Defined here because unique_ptr needs the complete QSocketNotifier to delete it.
DescriptorWatch::~DescriptorWatch() = default;
