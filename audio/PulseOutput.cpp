#include "audio/PulseOutput.h"

#include <algorithm>
#include <cstring>

#include "audio/PulseLibrary.h"

namespace {

// Reached only once the library is open (see Start).
const PulseLibrary& P() { return *Pulse(); }

// The latency the program asks the server for, its own buffer and the
// sink's together: room for the sound thread to be held up by a busy
// machine for tens of milliseconds without a hole in the voice. The clock
// follows whatever the server reports (a Bluetooth sink gives more), Start
// aims the first sound beyond it and Stop flushes it, so it costs nothing
// a user would notice.
constexpr int kTargetLatencyMs = 100;

pa_proplist* ProgramProperties()
{
    pa_proplist* p = P().pa_proplist_new();
    P().pa_proplist_sets(p, PA_PROP_APPLICATION_NAME, "Velmora");
    P().pa_proplist_sets(p, PA_PROP_APPLICATION_ID, "org.talvix.Velmora");
    P().pa_proplist_sets(p, PA_PROP_APPLICATION_ICON_NAME, "velmora");
    return p;
}

}  // namespace

PulseOutput::PulseOutput() = default;

void PulseOutput::Start()
{
    if (m_started) return;
    m_started = true;
    if (!Pulse()) {
        m_reach = Reach::Failed;
        return;
    }
    m_loop = P().pa_threaded_mainloop_new();
    if (!m_loop) {
        m_reach = Reach::Failed;
        return;
    }
    P().pa_threaded_mainloop_set_name(m_loop, "velmora-sound");
    P().pa_threaded_mainloop_lock(m_loop);
    Connect();
    ArmWatch();
    P().pa_threaded_mainloop_unlock(m_loop);
    if (P().pa_threaded_mainloop_start(m_loop) < 0) m_reach = Reach::Failed;
}

PulseOutput::~PulseOutput()
{
    if (!m_loop) return;
    // The client library's thread only waits on its descriptors: stopping it
    // takes no longer than one round of its loop, whatever the server does.
    P().pa_threaded_mainloop_lock(m_loop);
    DropStream();
    if (m_watch) {
        pa_mainloop_api* api = P().pa_threaded_mainloop_get_api(m_loop);
        api->time_free(m_watch);
        m_watch = nullptr;
    }
    if (m_context) {
        P().pa_context_set_state_callback(m_context, nullptr, nullptr);
        P().pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        P().pa_context_disconnect(m_context);
        P().pa_context_unref(m_context);
        m_context = nullptr;
    }
    P().pa_threaded_mainloop_unlock(m_loop);
    P().pa_threaded_mainloop_stop(m_loop);
    P().pa_threaded_mainloop_free(m_loop);
}

// Without a loop (no library, or none made) there is no other thread to
// keep out.
void PulseOutput::Lock()
{
    if (m_loop) P().pa_threaded_mainloop_lock(m_loop);
}
void PulseOutput::Unlock()
{
    if (m_loop) P().pa_threaded_mainloop_unlock(m_loop);
}

void PulseOutput::Connect()
{
    if (m_context) {
        P().pa_context_set_state_callback(m_context, nullptr, nullptr);
        P().pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        P().pa_context_disconnect(m_context);
        P().pa_context_unref(m_context);
    }
    m_sinks.clear();
    m_sinksKnown = false;
    pa_proplist* props = ProgramProperties();
    m_context = P().pa_context_new_with_proplist(P().pa_threaded_mainloop_get_api(m_loop), "Velmora", props);
    P().pa_proplist_free(props);
    if (!m_context) {
        m_reach = Reach::Failed;
        return;
    }
    m_reach = Reach::Connecting;
    P().pa_context_set_state_callback(m_context, &PulseOutput::OnContextState, this);
    // A server that is not there is not started for us.
    if (P().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) m_reach = Reach::Failed;
}

void PulseOutput::OnContextState(pa_context* c, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    if (c != o->m_context) return;
    switch (P().pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        o->m_reach = Reach::Ready;
        P().pa_context_set_subscribe_callback(c, [](pa_context* ctx, pa_subscription_event_type_t t, uint32_t i,
                                               void* u) { OnSubscription(ctx, static_cast<int>(t), i, u); },
                                          o);
        P().pa_operation_unref(P().pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
        o->m_sinks.clear();
        P().pa_operation_unref(P().pa_context_get_sink_info_list(c, &PulseOutput::OnSinks, o));
        if (o->m_streamWanted) o->CreateStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        o->m_reach = Reach::Failed;
        // The server went away with the stream: the sound queued to it is lost.
        o->m_streamGone = true;
        o->CheckProgress(NowUs(), true);
        break;
    default:
        break;
    }
}

void PulseOutput::OnSinks(pa_context*, const pa_sink_info* info, int eol, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    if (eol) {
        o->m_sinksKnown = true;
        return;
    }
    if (info && info->name) o->m_sinks.emplace_back(info->name);
}

void PulseOutput::OnSubscription(pa_context* c, int type, uint32_t, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SINK || kind == PA_SUBSCRIPTION_EVENT_CHANGE) return;
    // A sink came or went: the numbers are counted afresh.
    o->m_sinks.clear();
    o->m_sinksKnown = false;
    P().pa_operation_unref(P().pa_context_get_sink_info_list(c, &PulseOutput::OnSinks, o));
}

uint32_t PulseOutput::EnsureDevice(int32_t number)
{
    if (!m_loop) return WaveResult::kNoDriver;
    Lock();
    if (m_reach == Reach::Failed) {
        // Out of reach now; perhaps not the next time.
        DropStream();
        m_streamOpen = false;
        Connect();
        Unlock();
        return WaveResult::kNoDriver;
    }
    std::string sink;
    if (number != -1) {
        if (m_sinksKnown && (number < 0 || static_cast<size_t>(number) >= m_sinks.size())) {
            Unlock();
            return WaveResult::kBadDeviceId;
        }
        if (number < 0) {
            Unlock();
            return WaveResult::kBadDeviceId;
        }
        if (m_sinksKnown) sink = m_sinks[static_cast<size_t>(number)];
    }
    const bool usable = (m_stream || m_streamWanted) && !m_streamGone;
    if (!(usable && m_number == number)) {
        DropStream();
        m_sinkName = sink;
        m_number = number;
        m_streamWanted = true;
        if (m_reach == Reach::Ready) CreateStream();
        ++m_openCount;
    }
    m_streamOpen = true;
    Unlock();
    return WaveResult::kOk;
}

void PulseOutput::CreateStream()
{
    m_streamWanted = false;
    pa_sample_spec sound{};
    sound.format = PA_SAMPLE_S16LE;
    sound.rate = kRate;
    sound.channels = 1;
    pa_proplist* props = ProgramProperties();
    P().pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    m_stream = P().pa_stream_new_with_proplist(m_context, "読経", &sound, nullptr, props);
    P().pa_proplist_free(props);
    m_streamGone = false;
    m_latencyUs = -1;
    m_timed = false;
    if (!m_stream) {
        m_streamGone = true;
        return;
    }
    // Frames count on from what the queue rendered for the streams before.
    m_streamBase = m_queue.DeviceFrames();
    P().pa_stream_set_state_callback(m_stream, &PulseOutput::OnStreamState, this);
    P().pa_stream_set_write_callback(m_stream, &PulseOutput::OnWrite, this);
    P().pa_stream_set_latency_update_callback(m_stream, &PulseOutput::OnLatency, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(P().pa_usec_to_bytes(kTargetLatencyMs * PA_USEC_PER_MSEC, &sound));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (P().pa_stream_connect_playback(m_stream, m_sinkName.empty() ? nullptr : m_sinkName.c_str(), &attr, flags,
                                   nullptr, nullptr) < 0)
        m_streamGone = true;
}

void PulseOutput::DropStream()
{
    m_streamWanted = false;
    if (!m_stream) return;
    P().pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    P().pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    P().pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    P().pa_stream_disconnect(m_stream);
    P().pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_streamGone = false;
    m_queue.DeviceGone();
}

void PulseOutput::CloseDevice()
{
    if (!m_loop || !m_streamOpen) return;
    Lock();
    DropStream();
    Unlock();
    m_streamOpen = false;
}

void PulseOutput::Flush()
{
    // What the server holds of the queue stops sounding at once.
    if (m_stream && P().pa_stream_get_state(m_stream) == PA_STREAM_READY)
        P().pa_operation_unref(P().pa_stream_flush(m_stream, nullptr, nullptr));
}

void PulseOutput::OnStreamState(pa_stream* s, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    if (s != o->m_stream) return;
    const pa_stream_state_t state = P().pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        o->m_streamGone = true;
        o->CheckProgress(NowUs(), true);
    }
}

int64_t PulseOutput::HeardDeviceFrame()
{
    // From the server's last report: the frame it played at the moment of
    // the report, one per sample time since while it plays.
    if (!m_timed) return PlaybackQueue::kNotStarted;
    const int64_t now = NowUs();
    const int64_t since = m_timingPlaying ? std::max<int64_t>(0, now - m_timingAtUs) : 0;
    return m_timingHeard + since * kRate / 1000000;
}

void PulseOutput::TakeTiming()
{
    const pa_timing_info* t = m_stream ? P().pa_stream_get_timing_info(m_stream) : nullptr;
    if (!t || t->read_index_corrupt) return;
    // The report's moment, on the steady clock the queue keeps.
    timeval now{};
    P().pa_gettimeofday(&now);
    const int64_t age = static_cast<int64_t>(P().pa_timeval_diff(&now, &t->timestamp)) *
                        (P().pa_timeval_cmp(&now, &t->timestamp) >= 0 ? 1 : -1);
    const int64_t readFrames = std::max<int64_t>(0, t->read_index) / 2;
    m_timingHeard = m_streamBase + readFrames - static_cast<int64_t>(t->sink_usec) * kRate / 1000000;
    m_timingAtUs = NowUs() - age;
    m_timingPlaying = t->playing != 0;
    m_timed = true;
    pa_usec_t latency = 0;
    int negative = 0;
    if (P().pa_stream_get_latency(m_stream, &latency, &negative) == 0)
        m_latencyUs.store(negative ? 0 : static_cast<int64_t>(latency), std::memory_order_release);
}

void PulseOutput::OnWrite(pa_stream* s, size_t bytes, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    if (s != o->m_stream) return;
    // Straight into the server's own memory: no copy, no allocation of ours.
    while (bytes >= 2) {
        void* data = nullptr;
        size_t n = bytes;
        if (P().pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
        n &= ~static_cast<size_t>(1);
        if (n == 0) {
            P().pa_stream_cancel_write(s);
            return;
        }
        o->m_queue.Render(static_cast<uint8_t*>(data), n / 2, o->HeardDeviceFrame(), NowUs());
        if (P().pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
}

void PulseOutput::OnLatency(pa_stream* s, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    if (s != o->m_stream) return;
    o->TakeTiming();
    if (o->m_timed) o->m_queue.Anchor(o->m_timingHeard, o->m_timingAtUs);
}

void PulseOutput::ArmWatch()
{
    pa_mainloop_api* api = P().pa_threaded_mainloop_get_api(m_loop);
    timeval when{};
    P().pa_gettimeofday(&when);
    P().pa_timeval_add(&when, kWatchEveryMs * PA_USEC_PER_MSEC);
    if (m_watch)
        api->time_restart(m_watch, &when);
    else
        m_watch = api->time_new(api, &when, &PulseOutput::OnWatch, this);
}

void PulseOutput::OnWatch(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* o = static_cast<PulseOutput*>(self);
    o->CheckProgress(NowUs(), o->m_streamGone);
    o->ArmWatch();
}
