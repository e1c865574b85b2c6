#pragma once
// Qt's image plugins loaded beside the first window while it is made,
// rather than in front of it. The style's standard icons, which the tool
// bar and the menu bar ask for as they are built, are read by a reader that
// offers each file to every installed plugin before its own decoders, and
// opening those plugins and the libraries they bring took the window
// several milliseconds. A thread of its own asks the same question first;
// the plugins are loaded once for the process, under the loader's lock, so
// the window finds them ready or waits for the one being opened, and reads
// the same icons either way.
#include <memory>

class QThread;

class ImagePluginWarmup {
public:
    // Starts at once; the application object must exist.
    ImagePluginWarmup();
    // Waits for the thread, which must end before the application object.
    ~ImagePluginWarmup();
    ImagePluginWarmup(const ImagePluginWarmup&) = delete;
    ImagePluginWarmup& operator=(const ImagePluginWarmup&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};
