#pragma once
// The sound server's client library, opened when the output is first
// wanted rather than linked: it and what it brings (libsndfile and its
// codecs among them) took a share of the start's time, before the window.
#include <pulse/pulseaudio.h>

#include "core/LateLibrary.h"

// Each function of the library the output calls.
#define VELMORA_PULSE_FUNCTIONS(X) \
    X(pa_context_connect) \
    X(pa_context_disconnect) \
    X(pa_context_get_sink_info_list) \
    X(pa_context_get_state) \
    X(pa_context_new_with_proplist) \
    X(pa_context_set_state_callback) \
    X(pa_context_set_subscribe_callback) \
    X(pa_context_subscribe) \
    X(pa_context_unref) \
    X(pa_gettimeofday) \
    X(pa_operation_unref) \
    X(pa_proplist_free) \
    X(pa_proplist_new) \
    X(pa_proplist_sets) \
    X(pa_stream_begin_write) \
    X(pa_stream_cancel_write) \
    X(pa_stream_connect_playback) \
    X(pa_stream_disconnect) \
    X(pa_stream_flush) \
    X(pa_stream_get_latency) \
    X(pa_stream_get_state) \
    X(pa_stream_get_timing_info) \
    X(pa_stream_new_with_proplist) \
    X(pa_stream_set_latency_update_callback) \
    X(pa_stream_set_state_callback) \
    X(pa_stream_set_write_callback) \
    X(pa_stream_unref) \
    X(pa_stream_write) \
    X(pa_threaded_mainloop_free) \
    X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_lock) \
    X(pa_threaded_mainloop_new) \
    X(pa_threaded_mainloop_set_name) \
    X(pa_threaded_mainloop_start) \
    X(pa_threaded_mainloop_stop) \
    X(pa_threaded_mainloop_unlock) \
    X(pa_timeval_add) \
    X(pa_timeval_cmp) \
    X(pa_timeval_diff) \
    X(pa_usec_to_bytes)

struct PulseLibrary {
    VELMORA_PULSE_FUNCTIONS(VELMORA_LATE_SLOT)
};

// The library, opened on the first call from whichever thread and kept to
// the end; null when it cannot be had (then no server is reached).
const PulseLibrary* Pulse();
