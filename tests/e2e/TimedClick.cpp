/*
 * Moves the pointer and clicks over an X connection of its own, taking the time right after XSync
 * confirms that the server has processed the release.
 */
#include "e2e/TimedClick.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <thread>

std::chrono::steady_clock::time_point TimedClick(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    // With no display nothing is clicked, yet the caller still gets a time.
    if (!display) return std::chrono::steady_clock::now();
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
    // The button under the pointer sees it arrive before it is pressed.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    const auto released = std::chrono::steady_clock::now();
    XCloseDisplay(display);
    return released;
}
