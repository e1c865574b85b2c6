/*
 * Runs a private PulseAudio daemon from a script written into a temporary folder, asks it things
 * by running pactl, and records its null sink's monitor through the client library. The
 * constructor returns early when a step fails, which leaves Running() false. A recording needs the
 * daemon up; its callback appends bytes, and for reads with a known latency an estimate of when
 * the first byte sounded, on the library's thread. Recorded() and HeardAt() copy these under the
 * same mutex.
 */
#include "e2e/SoundServer.h"

#include <pulse/pulseaudio.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <mutex>
#include <thread>

namespace {
// The sink, the recording stream and the conversion from bytes to time share this rate, so a byte
// offset maps straight to a moment.
constexpr int kRate = 11025;
// Two bytes per mono sample make 22050 bytes a second; offset 11025 lies half a second in.
constexpr double kBytesPerSecond = 2.0 * kRate;
}  // namespace

// The monitor's recording, on a client library thread of its own.
struct SoundServer::Recorder {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    mutable std::mutex mutex;
    std::vector<uint8_t> bytes;
    // For each read: the moment of the recording's first byte, as that read
    // tells it (now, less the latency, less what was read before).
    std::vector<double> epochs;

    static double NowUs()
    {
        return static_cast<double>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
    }

    // Drains every waiting fragment, then dates the recording once for the whole batch. Runs on
    // the loop's thread, so the test's thread may be reading bytes and epochs meanwhile.
    static void OnRead(pa_stream* s, size_t, void* self)
    {
        auto* r = static_cast<Recorder*>(self);
        const void* data = nullptr;
        size_t n = 0;
        bool any = false;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0 && n > 0) {
            std::lock_guard<std::mutex> lock(r->mutex);
            // A hole in the recording is silence.
            if (data)
                r->bytes.insert(r->bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
            else
                r->bytes.resize(r->bytes.size() + n, 0);
            // A hole has to be dropped like data, or the next peek returns it again; an empty
            // buffer, where n is 0, has ended the loop before this.
            pa_stream_drop(s);
            any = true;
        }
        if (!any) return;
        pa_usec_t latency = 0;
        int negative = 0;
        // Until timing information has arrived this fails; the bytes are kept and only the
        // estimate is left out.
        if (pa_stream_get_latency(s, &latency, &negative) != 0) return;
        const double signedLatency = negative ? -static_cast<double>(latency) : static_cast<double>(latency);
        std::lock_guard<std::mutex> lock(r->mutex);
        // With 22050 bytes read and a latency of 20000 µs, the first byte was heard 1020000 µs
        // ago.
        r->epochs.push_back(NowUs() - signedLatency - 1e6 * static_cast<double>(r->bytes.size()) / kBytesPerSecond);
    }

    // Connects and waits up to about three seconds for the stream to be ready. After a failure the
    // destructor releases whatever was made.
    bool Start(const QString& address)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        pa_threaded_mainloop_lock(loop);
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "velmora-e2e-monitor");
        const QByteArray server = address.toUtf8();
        pa_context_connect(context, server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_start(loop);
        // Plain polling: this is the test's own thread, which may wait.
        for (int i = 0; i < 300; ++i) {
            pa_threaded_mainloop_lock(loop);
            const pa_context_state_t state = pa_context_get_state(context);
            // The stream can only be made on a ready context, and only once; later rounds just
            // wait for it.
            if (state == PA_CONTEXT_READY && !stream) {
                pa_sample_spec sound{PA_SAMPLE_S16LE, kRate, 1};
                stream = pa_stream_new(context, "monitor", &sound, nullptr);
                pa_stream_set_read_callback(stream, &Recorder::OnRead, this);
                pa_buffer_attr attr{};
                attr.maxlength = static_cast<uint32_t>(-1);
                // Five milliseconds come to 55 whole samples, 110 bytes, so reads are frequent and
                // give many estimates.
                attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(5000, &sound));
                const std::string source = std::string(kSink) + ".monitor";
                // Interpolated, automatically updated timing lets OnRead ask for the latency
                // without waiting for the server.
                pa_stream_connect_record(stream, source.c_str(), &attr,
                                         static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                                        PA_STREAM_AUTO_TIMING_UPDATE |
                                                                        PA_STREAM_ADJUST_LATENCY));
            }
            const bool ready = stream && pa_stream_get_state(stream) == PA_STREAM_READY;
            const bool failed = !PA_CONTEXT_IS_GOOD(state) || (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
            // Released before sleeping, since the loop's thread needs the lock to move the
            // connection on.
            pa_threaded_mainloop_unlock(loop);
            if (ready) return true;
            if (failed) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    ~Recorder()
    {
        if (!loop) return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // Stopping waits for the loop's thread, so it must happen without the lock or both would
        // wait forever. Once it has stopped, no callback can touch this object.
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
};

SoundServer::SoundServer(const QStringList& extraScript)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty() || !m_dir.isValid()) return;
    m_socket = m_dir.filePath(QStringLiteral("native"));
    QFile script(m_dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly)) return;
    QStringList lines{
        QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket),
        QStringLiteral("load-module module-null-sink sink_name=%1 format=s16le rate=%2 channels=1").arg(QLatin1String(kSink)).arg(kRate),
        QStringLiteral("set-default-sink %1").arg(QLatin1String(kSink)),
    };
    lines += extraScript;
    script.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Runtime and home folders inside the temporary one keep the daemon away from the user's own
    // PulseAudio files.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default script is skipped and only the lines above are loaded; the idle time of
    // -1 keeps the daemon alive while no client is connected.
    m_daemon.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit=no"),
                            QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script.fileName()});
    if (!m_daemon.waitForStarted(5000)) return;
    // A started process may not be listening yet, so it counts as running only once pactl names
    // the test's sink as the default.
    for (int i = 0; i < 100 && !m_running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_running = Control({QStringLiteral("info")}).contains(QStringLiteral("Default Sink: ") + QLatin1String(kSink));
    }
}

SoundServer::~SoundServer()
{
    // The recorder disconnects while its server is still there.
    m_recorder.reset();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

QString SoundServer::Control(const QStringList& arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), Address());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("pactl"), arguments);
    // False also when pactl could not be started; either way the caller gets an empty string.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool SoundServer::SuspendSink(bool suspend) const
{
    Control({QStringLiteral("suspend-sink"), QLatin1String(kSink), suspend ? QStringLiteral("1") : QStringLiteral("0")});
    // The result is judged by the sink's listed state, not by what the command printed.
    const QString state = Control({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    return state.contains(QStringLiteral("SUSPENDED")) == suspend;
}

void SoundServer::Kill()
{
    // The recording goes too: afterwards Recorded() is empty and HeardAt() has no answer.
    m_recorder.reset();
    m_daemon.kill();
    m_daemon.waitForFinished(3000);
    m_running = false;
}

bool SoundServer::StartRecording()
{
    // Replaces an earlier recorder together with its bytes.
    m_recorder = std::make_unique<Recorder>();
    return m_recorder->Start(Address());
}

std::vector<uint8_t> SoundServer::Recorded() const
{
    if (!m_recorder) return {};
    std::lock_guard<std::mutex> lock(m_recorder->mutex);
    return m_recorder->bytes;
}

std::optional<SoundServer::Clock::time_point> SoundServer::HeardAt(size_t offset) const
{
    if (!m_recorder) return std::nullopt;
    std::vector<double> epochs;
    {
        std::lock_guard<std::mutex> lock(m_recorder->mutex);
        // Copied because nth_element reorders its input, and so that the callback is not held up
        // by the search.
        epochs = m_recorder->epochs;
    }
    if (epochs.empty()) return std::nullopt;
    // The server's clock runs with ours; the median of every read's account
    // is steady against a read woken late or a latency report between
    // updates.
    std::nth_element(epochs.begin(), epochs.begin() + static_cast<ptrdiff_t>(epochs.size() / 2), epochs.end());
    // With four estimates index 2 is taken, the upper of the middle two.
    const double us = epochs[epochs.size() / 2] + 1e6 * static_cast<double>(offset) / kBytesPerSecond;
    return Clock::time_point(std::chrono::microseconds(static_cast<int64_t>(us)));
}
