#pragma once
// A sound server of the test's own, as a desktop has one: a PulseAudio
// daemon with one null sink at the clips' format (11025 Hz, 16-bit mono, so
// that what the program plays passes through unchanged), on a socket in a
// temporary runtime folder, and a recording of the sink's monitor in which
// every byte carries the moment it was heard, from the server's reported
// latency of the recording stream.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SoundServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* kSink = "velmora_test";

    // Extra lines for the daemon's script (modules to load).
    explicit SoundServer(const QStringList& extraScript = {});
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // False when the daemon is not installed or did not come up.
    bool Running() const { return m_running; }
    QString Address() const { return QStringLiteral("unix:") + m_socket; }
    // pactl against this server; its output.
    QString Control(const QStringList& arguments) const;
    bool SuspendSink(bool suspend) const;
    // The server goes away at once, as one that crashes.
    void Kill();

    // Records the sink's monitor from now on.
    bool StartRecording();
    // Everything recorded so far, and when a byte of it was heard.
    std::vector<uint8_t> Recorded() const;
    std::optional<Clock::time_point> HeardAt(size_t offset) const;

private:
    struct Recorder;
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_daemon;
    bool m_running = false;
    std::unique_ptr<Recorder> m_recorder;
};
