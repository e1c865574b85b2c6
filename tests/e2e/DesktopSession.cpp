/*
 * Runs a program as a child process, collects the sound it writes, and finds, photographs and
 * operates its windows. Sound flows from the FIFO through a reader thread into a byte buffer and a
 * timeline, both guarded by one mutex; callers get copies. The reader has to be running before the
 * program opens the FIFO, and it is joined only after the program has been stopped. Window queries
 * and input each run a command-line tool to its end, but do not wait for the program to react, so
 * callers poll for the effect.
 */
#include "e2e/DesktopSession.h"

#include "audio/SdlAudio.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Blocks until the tool ends. A tool that cannot start, runs past the timeout or prints nothing
// gives the same empty string, and neither the exit code nor standard error is looked at.
QString RunTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

DesktopSession::DesktopSession() : m_timeline(2 * SdlAudio::kPeriodFrames, 22050)
{
    m_fifo = m_config.path() + QStringLiteral("/sound.fifo");
    ::mkfifo(m_fifo.toLocal8Bit().constData(), 0600);
    // Merged, so that ProgramOutput also shows what the program wrote to standard error.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DesktopSession::~DesktopSession() { Stop(); }

bool DesktopSession::Start(const QString& executable, const QStringList& environment)
{
    m_stopReading = false;
    // The reader comes first because opening a FIFO for writing blocks until someone reads it.
    // Call Stop before another Start: assigning to a thread that is still joinable terminates the
    // test process.
    m_reader = std::thread([this] { DrainFifo(); });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_config.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_config.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), m_fifo);
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    // Applied last, so a caller's entry overrides the defaults above, even the scale factor just
    // removed. Only the first '=' splits: "A=b=c" sets A to "b=c".
    for (const QString& entry : environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_process.setProcessEnvironment(env);
    m_started = std::chrono::steady_clock::now();
    m_process.start(executable, {});
    return m_process.waitForStarted(5000);
}

// May be called again, as the destructor does after an explicit Stop: an ended process and a
// joined reader are both skipped. Ending the program first closes its end of the FIFO, so the
// reader's read returns.
void DesktopSession::Stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    if (m_reader.joinable()) {
        m_stopReading = true;
        // Unblocks a reader that waits for a writer to open the FIFO.
        const int fd = ::open(m_fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        // Without blocking, the open fails at once when nobody reads the FIFO, for instance
        // because the reader has already returned.
        if (fd >= 0) ::close(fd);
        m_reader.join();
    }
}

bool DesktopSession::Running() const { return m_process.state() == QProcess::Running; }

QString DesktopSession::ProgramOutput() { return QString::fromUtf8(m_process.readAll()); }

void DesktopSession::DrainFifo()
{
    // The disk driver reopens (and so truncates) its file at every device
    // open; a FIFO keeps the whole run, read here as it is written.
    std::vector<uint8_t> chunk(65536);
    while (!m_stopReading) {
        const int fd = ::open(m_fifo.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0) return;
        {
            // A device open: a new file, so a new alignment of its chunks.
            std::lock_guard<std::mutex> lock(m_soundMutex);
            m_timeline.BeginSegment(m_sound.size());
        }
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            // Taken before the lock, so that waiting for a caller who is copying the sound does
            // not make the bytes look late.
            const auto at = std::chrono::steady_clock::now();
            // Zero means that the last writer has closed the FIFO; the outer loop then waits for
            // the next device open.
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(m_soundMutex);
            m_sound.insert(m_sound.end(), chunk.begin(), chunk.begin() + n);
            // Gets the total so far, not the chunk's size: 100 bytes after 500 are reported as
            // 600. Buffer and timeline change under one lock.
            m_timeline.Arrived(m_sound.size(), at);
        }
        ::close(fd);
    }
}

// The buffer only grows, so an offset found in one copy holds in later ones and in a Timeline
// taken afterwards.
std::vector<uint8_t> DesktopSession::Sound() const
{
    std::lock_guard<std::mutex> lock(m_soundMutex);
    return m_sound;
}

DiskSoundTimeline DesktopSession::Timeline() const
{
    std::lock_guard<std::mutex> lock(m_soundMutex);
    return m_timeline;
}

bool DesktopSession::SendSignal(int signalNumber)
{
    const qint64 pid = m_process.processId();
    // The id is 0 when no process runs, and kill with 0 would signal the test's own process group.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signalNumber) == 0;
}

int DesktopSession::WaitForExit(int timeoutMs)
{
    // The state is checked first because waitForFinished also returns false for a process that has
    // already ended.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs)) return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int64_t DesktopSession::Elapsed() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_started)
        .count();
}

// The anchored name keeps out windows with longer titles, but a message box with the same title
// matches too; the last id listed is taken.
QString DesktopSession::MainWindowId() const
{
    const QString pid = QString::number(m_process.processId());
    const QStringList ids = RunTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), pid, QStringLiteral("--name"),
                                     QStringLiteral("^Velmora$")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.last();
}

QStringList DesktopSession::WindowsOnScreen(int n) const
{
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--screen"), QString::number(n),
                                               QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                               QString::number(m_process.processId())})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect DesktopSession::MainWindowRect() const
{
    const QString id = MainWindowId();
    return id.isEmpty() ? QRect() : WindowRect(id);
}

QRect DesktopSession::WindowRect(const QString& id)
{
    // xwininfo's absolute corner: xdotool's geometry adds the window
    // manager's frame offset once more under a reparenting one.
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).split(QLatin1Char('\n'))) {
        const QStringList kv = line.trimmed().split(QLatin1Char(':'));
        // "Width: 727" splits into two parts and is read; lines with no colon or several are
        // skipped. If the tool fails, all four values stay 0 and the rectangle is empty.
        if (kv.size() != 2) continue;
        const int v = kv[1].trimmed().toInt();
        if (kv[0] == QLatin1String("Absolute upper-left X")) x = v;
        if (kv[0] == QLatin1String("Absolute upper-left Y")) y = v;
        if (kv[0] == QLatin1String("Width")) w = v;
        if (kv[0] == QLatin1String("Height")) h = v;
    }
    return QRect(x, y, w, h);
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// sleep does not run Qt's event loop; a condition that depends on events in this process needs
// QTest::qWaitFor.
bool DesktopSession::WaitFor(const std::function<bool()>& pred, int timeoutMs, int pollMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

QImage DesktopSession::Screenshot()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // One fixed pixel format lets the tests compare colours exactly.
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void DesktopSession::Click(const QPoint& p)
{
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                        QString::number(p.y()), QStringLiteral("click"),
                                        QStringLiteral("1")});
}

// The key goes to whichever window has the focus; combinations are written like "shift+Return".
void DesktopSession::Key(const QString& keyName)
{
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keyName});
}

QString DesktopSession::ActiveWindow()
{
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}
