#pragma once
// The fonts found beside the first window while it is made, rather than in
// front of it: its menu bar's first layout read the font configuration,
// listed the families and looked for the fallbacks of the interface's
// scripts, one step after the other, before the window could be shown. Here
// a thread of its own fills in Qt's font database and lays out a sample of
// the interface's text, which finds those fallbacks. The database is shared
// by every thread and locked: the window finds what is ready and waits its
// turn for what is not, and lays out the same either way.
#include <QFont>
#include <QString>
#include <memory>

class QThread;

class FontWarmup {
public:
    // Starts at once; the application object must exist.
    FontWarmup(const QFont& font, const QString& sample);
    // Waits for the thread, which must end before the application object.
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};
