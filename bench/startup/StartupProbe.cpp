// Starts a program and times it from exec to its first mapped top-level
// window, watching the X server's own map events rather than polling, then
// reads its peak resident size a while later and ends it.
//
//   startup_probe [--settle MS] -- PROGRAM ARGS...
//
// prints "map_ms=T hwm_kib=K"; the exit status is not 0 when the program
// ended or mapped nothing within 60 s.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long PeakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool reaped = false;

bool Exited(pid_t pid)
{
    if (!reaped && waitpid(pid, nullptr, WNOHANG) == pid) reaped = true;
    return reaped;
}

void End(pid_t pid)
{
    if (Exited(pid)) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (Exited(pid)) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    reaped = true;
}

}  // namespace

int main(int argc, char** argv)
{
    int settleMs = 2000;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--settle") == 0 && first + 1 < argc) {
            settleMs = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: startup_probe [--settle MS] -- PROGRAM ARGS...\n");
        return 2;
    }

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    // Every top-level map on every screen is reported to us.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x)); it.rem; xcb_screen_next(&it))
        xcb_change_window_attributes(x, it.data->root, XCB_CW_EVENT_MASK, &mask);
    // The selection is in place before the program starts.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("startup_probe: exec");
        _exit(127);
    }

    double mapped = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (mapped < 0 && NowMs() - start < 60000) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY && mapped < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                // Menus and tooltips are not the window.
                if (!map->override_redirect) mapped = NowMs();
            }
            free(e);
        }
        if (mapped >= 0 || Exited(pid)) break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5);
        if (xcb_connection_has_error(x)) break;
    }
    if (mapped < 0) {
        std::fprintf(stderr, "startup_probe: %s mapped no window\n", argv[first]);
        End(pid);
        return 1;
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    const long hwm = PeakResidentKiB(pid);
    End(pid);
    xcb_disconnect(x);
    std::printf("map_ms=%.3f hwm_kib=%ld\n", mapped - start, hwm);
    return hwm < 0 ? 1 : 0;
}
