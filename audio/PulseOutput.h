#pragma once
// Sound through the desktop's sound server, with its own client library
// (PulseAudio's, which PipeWire's pulse server speaks too): one playback
// stream named for the program, with its role and icon, so that the
// desktop's sound settings list it; open while the port is open or the
// title sound plays.
//
// The clock is the server's: the stream's playing position as the server
// reports it (its latency included, updated as it changes), interpolated
// between reports. A stream the server has not started yet is not lost: the
// queued sound waits for it, and only a stream or server that fails, or
// one that has not asked for sound for SoundOutput::kGiveUpAfterMs, hands
// its buffers back.
//
// Everything of the server runs on the client library's own thread; the
// GUI thread takes its lock only to change the stream, never to wait for
// the server.
#include <atomic>
#include <string>
#include <vector>

#include "audio/SoundOutput.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

class PulseOutput final : public SoundOutput {
public:
    // What is known of the server: still being reached, ready, or out of reach.
    enum class Reach { Connecting, Ready, Failed };

    // Does nothing of the server yet: Start does.
    PulseOutput();
    ~PulseOutput() override;

    // Opens the client library and starts reaching the server (PULSE_SERVER
    // or the user's own), returning at once; no server is started for it.
    // Once; without the library the server is out of reach.
    void Start();

    Reach ServerReach() const { return m_reach.load(std::memory_order_acquire); }

    int OutputDeviceOpenCount() const override { return m_openCount; }
    bool OutputDeviceOpen() const override { return m_streamOpen; }
    const char* KindName() const override { return "pulse"; }

    // The output's reported latency in microseconds, -1 until known (tests).
    int64_t LatencyUs() const { return m_latencyUs.load(std::memory_order_acquire); }

protected:
    void Lock() override;
    void Unlock() override;
    uint32_t EnsureDevice(int32_t number) override;
    int32_t DeviceNumber() const override { return m_number; }
    void CloseDevice() override;
    void Flush() override;

private:
    // Under the main loop's lock.
    void Connect();
    void CreateStream();
    void DropStream();
    int64_t HeardDeviceFrame();
    void TakeTiming();
    void ArmWatch();

    static void OnContextState(pa_context* c, void* self);
    static void OnSinks(pa_context* c, const struct pa_sink_info* info, int eol, void* self);
    static void OnSubscription(pa_context* c, int type, uint32_t index, void* self);
    static void OnStreamState(pa_stream* s, void* self);
    static void OnWrite(pa_stream* s, size_t bytes, void* self);
    static void OnLatency(pa_stream* s, void* self);
    static void OnWatch(struct pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);

    bool m_started = false;  // GUI thread
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_watch = nullptr;
    std::atomic<Reach> m_reach{Reach::Connecting};
    std::atomic<int64_t> m_latencyUs{-1};

    // Under the lock.
    std::vector<std::string> m_sinks;  // by index, as the server lists them
    bool m_sinksKnown = false;
    bool m_streamWanted = false;       // a stream waits for the server to be ready
    std::string m_sinkName;            // empty: the server's default
    int64_t m_streamBase = 0;          // queue frame of the stream's first frame
    bool m_streamGone = false;
    // The server's last timing report: the frame it played then.
    bool m_timed = false;
    bool m_timingPlaying = false;
    int64_t m_timingHeard = 0;
    int64_t m_timingAtUs = 0;

    // GUI thread.
    bool m_streamOpen = false;
    int32_t m_number = -1;
    int m_openCount = 0;
};
