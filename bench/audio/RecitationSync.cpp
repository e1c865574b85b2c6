// Runs a recitation through the real main frame, with SDL's disk driver
// writing the sound into a FIFO that is read here as it comes, and reports
// how well sound and highlight keep step:
//
//   - per phrase boundary, the silence between one block's last sample and
//     the next block's first (the pause and the echo tail belong to the
//     block), counted in samples, which is exact;
//   - per character, the moment it turned green minus the moment its time
//     came in the sound as written to the device (the clip's first sample
//     plus the character's scaled time, timed by sample position).
//
//   recitation_sync                    the clips beside the program, defaults
//   recitation_sync --clips DIR        the clip files V00.KVV .. V53.KVV in DIR
//   recitation_sync --synthetic MS     54 synthetic clips of MS ms
//   recitation_sync --table-lengths    synthetic clips as long as each phrase's character times
//   recitation_sync --speed N          speed switch on, value N (10..20)
//   recitation_sync --echo T L         echo on, T reflections of strength L
//   recitation_sync --pause P          P tenths of a second after each phrase
//   recitation_sync --last N           phrases 0..N only (the run ends at the missing clip)
//   recitation_sync --all              every boundary and every character, not only the summary
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/MainWindow.h"
#include "audio/VoiceBuffer.h"
#include "audio/SdlAudio.h"
#include "core/CommandIds.h"
#include "core/PhraseTables.h"
#include "platform/ModuleDirectory.h"
#include "support/DiskSoundTimeline.h"
#include "support/ProcessedClip.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A clip file that never touches zero, different for every phrase.
std::vector<uint8_t> SyntheticClip(int phrase, int milliseconds)
{
    const int samples = milliseconds * 11025 / 1000;
    std::vector<uint8_t> bytes(4 + 2 * static_cast<size_t>(samples));
    const uint32_t length = 2 * static_cast<uint32_t>(samples);
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    for (int s = 0; s < samples; ++s) {
        const double t = static_cast<double>(s) / 11025;
        const auto v = static_cast<int16_t>(3000 + 2000 * std::sin(2 * 3.141592653589793 * (200 + 7 * phrase) * t));
        bytes[4 + 2 * static_cast<size_t>(s)] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
        bytes[5 + 2 * static_cast<size_t>(s)] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    return bytes;
}

// The block the device is to play for a clip file: the clip processed with
// the run's options, pause and echo tail included.
std::vector<uint8_t> ExpectedBlock(const std::vector<uint8_t>& file, const RecitationOptions& o)
{
    uint32_t length = 0;
    std::memcpy(&length, file.data(), 4);
    const std::vector<uint8_t> data(file.begin() + 4, file.begin() + 4 + std::min<size_t>(length, file.size() - 4));
    std::vector<uint8_t> block = ProcessedClip(data, o);
    // The device sounds an odd last byte as a whole sample.
    if (block.size() % 2) block.push_back(0);
    return block;
}

// Reads the FIFO as the driver writes it, and notes when each chunk came.
class FifoReader {
public:
    explicit FifoReader(std::string path)
        : m_path(std::move(path)), m_timeline(2 * SdlAudio::kPeriodFrames, 22050)
    {
        ::mkfifo(m_path.c_str(), 0600);
        m_thread = std::thread([this] { Drain(); });
    }
    ~FifoReader() { Stop(); }

    void Stop()
    {
        if (!m_thread.joinable()) return;
        m_stop = true;
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        m_thread.join();
    }
    std::vector<uint8_t> Sound()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sound;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sound.size();
    }
    DiskSoundTimeline Timeline()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timeline;
    }

private:
    void Drain()
    {
        std::vector<uint8_t> chunk(65536);
        while (!m_stop) {
            const int fd = ::open(m_path.c_str(), O_RDONLY);
            if (fd < 0) return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_timeline.BeginSegment(m_sound.size());
            }
            for (;;) {
                const ssize_t n = ::read(fd, chunk.data(), chunk.size());
                const Clock::time_point at = Clock::now();
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sound.insert(m_sound.end(), chunk.begin(), chunk.begin() + n);
                m_timeline.Arrived(m_sound.size(), at);
            }
            ::close(fd);
        }
    }

    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<uint8_t> m_sound;
    DiskSoundTimeline m_timeline;
};

// The main frame, noting when each character turns green.
class MeasuredFrame : public MainWindow {
public:
    struct Green {
        int32_t phrase, character;
        Clock::time_point at;
    };
    void HighlightChar(int32_t n, int32_t k) override
    {
        greens.push_back({n, k, Clock::now()});
        MainWindow::HighlightChar(n, k);
    }
    std::vector<Green> greens;
};

void Run(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    std::string clipsDir;
    int syntheticMs = 0;
    bool tableLengths = false, all = false;
    int last = PhraseTables::kPhraseCount - 1;
    RecitationOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--clips" && i + 1 < argc) clipsDir = argv[++i];
        else if ((a == "--synthetic" || a == "--clip-ms") && i + 1 < argc) syntheticMs = std::atoi(argv[++i]);
        else if (a == "--table-lengths") tableLengths = true;
        else if (a == "--speed" && i + 1 < argc) {
            options.speedSwitch = 1;
            options.speedValue = std::atoi(argv[++i]);
        } else if (a == "--echo" && i + 2 < argc) {
            options.echoSwitch = 1;
            options.echoTimes = std::atoi(argv[++i]);
            options.echoLevel = std::atoi(argv[++i]);
        } else if (a == "--pause" && i + 1 < argc) options.pauseValue = std::atoi(argv[++i]);
        else if (a == "--last" && i + 1 < argc) last = std::clamp(std::atoi(argv[++i]), 0, PhraseTables::kPhraseCount - 1);
        else if (a == "--all") all = true;
        else {
            std::fprintf(a == "--help" ? stdout : stderr,
                         "usage: recitation_sync [--clips DIR | --synthetic MS | --table-lengths]\n"
                         "                       [--speed N] [--echo TIMES LEVEL] [--pause P] [--last N] [--all]\n"
                         "  --clips DIR       the clip files V00.KVV .. V53.KVV in DIR (default: beside the program)\n"
                         "  --synthetic MS    54 synthetic clips of MS ms\n"
                         "  --table-lengths   synthetic clips as long as each phrase's character times\n"
                         "  --speed N         speed switch on, value N (10..20)\n"
                         "  --echo T L        echo on, T reflections of strength L\n"
                         "  --pause P         P tenths of a second after each phrase\n"
                         "  --last N          phrases 0..N only\n"
                         "  --all             every boundary and every character\n");
            return a == "--help" ? 0 : 2;
        }
    }

    QTemporaryDir temp;
    if (!temp.isValid()) return 1;
    const std::string tempPath = temp.path().toStdString();
    setenv("XDG_CONFIG_HOME", tempPath.c_str(), 1);
    setenv("XDG_DATA_HOME", (tempPath + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string fifo = tempPath + "/sound.fifo";
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvix"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    if (clipsDir.empty() && !syntheticMs && !tableLengths)
        clipsDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath().toStdString();

    // The clips of the run, as they lie in the module directory; the one
    // after the last is left out, so the run ends there.
    std::vector<std::vector<uint8_t>> blocks;
    const std::string moduleDir = tempPath + "/module/";
    QDir().mkpath(QString::fromStdString(moduleDir));
    for (int n = 0; n <= last; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "V%02d.KVV", n);
        std::vector<uint8_t> file;
        if (!clipsDir.empty()) {
            file = ReadAll(clipsDir + "/" + name);
        } else {
            int ms = syntheticMs;
            if (tableLengths) {
                ms = 0;
                for (int k = 0; k < PhraseTables::CharacterCount(n); ++k) ms += PhraseTables::CharacterTime(n, k);
            }
            file = SyntheticClip(n, ms);
        }
        if (file.size() < 4) {
            std::fprintf(stderr, "no clip %s\n", name);
            return 1;
        }
        WriteAll(moduleDir + name, file);
        blocks.push_back(ExpectedBlock(file, options));
        if (blocks.back().empty()) {
            std::fprintf(stderr, "clip %s cannot be processed\n", name);
            return 1;
        }
    }
    SetModuleDirectoryForTesting(moduleDir);

    FifoReader reader(fifo);
    std::vector<MeasuredFrame::Green> greens;
    size_t soundAtStart = 0;
    {
        MeasuredFrame frame;
        if (!frame.LoadFrame()) return 1;
        frame.Controller().Options() = options;
        frame.show();
        // Past the title sound (the default chime here), so that it does not
        // mix with the first phrase.
        Run(1000);
        soundAtStart = reader.Size();
        const Clock::time_point started = Clock::now();
        frame.OnCommand(Command::kStart);
        while (frame.Controller().RecitationState() != RecitationController::Idle) Run(20);
        std::printf("recitation of phrases 0 to %d ran %.1f s, ended at phrase %d\n", last,
                    Ms(Clock::now() - started) / 1000.0, frame.Controller().CurrentPhrase());
        Run(300);
        greens = frame.greens;
    }
    reader.Stop();

    const std::vector<uint8_t> out = reader.Sound();
    const DiskSoundTimeline timeline = reader.Timeline();

    // Where each block lies in what the device wrote.
    std::vector<size_t> starts;
    size_t from = soundAtStart;
    for (size_t n = 0; n < blocks.size(); ++n) {
        auto at = std::search(out.begin() + static_cast<ptrdiff_t>(from), out.end(), blocks[n].begin(), blocks[n].end());
        if (at == out.end()) {
            std::printf("block %zu not found sample for sample in the output\n", n);
            return 1;
        }
        starts.push_back(static_cast<size_t>(at - out.begin()));
        from = starts.back() + blocks[n].size();
    }
    std::printf("every block written sample for sample, in order\n");

    std::vector<double> silences;
    for (size_t n = 1; n < blocks.size(); ++n) {
        const size_t samples = (starts[n] - (starts[n - 1] + blocks[n - 1].size())) / 2;
        silences.push_back(static_cast<double>(samples));
    }
    if (!silences.empty()) {
        const double median = Median(silences), worst = *std::max_element(silences.begin(), silences.end());
        std::printf("silence beyond the block at %zu boundaries: median %.0f samples (%.1f ms), worst %.0f samples (%.1f ms)\n",
                    silences.size(), median, median / 11.025, worst, worst / 11.025);
        if (all) {
            std::printf("  silence per boundary (samples):");
            for (double s : silences) std::printf(" %.0f", s);
            std::printf("\n");
        }
    }

    // Green minus heard, per character.
    std::vector<double> lags, firstPhrases;
    int missing = 0;
    for (size_t n = 0; n < blocks.size(); ++n) {
        int64_t ms = 0;
        for (int32_t k = 0; k < PhraseTables::CharacterCount(static_cast<int32_t>(n)); ++k) {
            const int64_t scaled = options.speedSwitch ? PhraseTables::CharacterTime(static_cast<int32_t>(n), k) *
                                                              static_cast<int64_t>(options.speedValue) / 10
                                                        : PhraseTables::CharacterTime(static_cast<int32_t>(n), k);
            const size_t byte = starts[n] + 2 * static_cast<size_t>(ms * 11025 / 1000);
            ms += scaled;
            auto g = std::find_if(greens.begin(), greens.end(), [&](const MeasuredFrame::Green& x) {
                return x.phrase == static_cast<int32_t>(n) && x.character == k;
            });
            const std::optional<Clock::time_point> heard = timeline.WrittenAt(byte);
            if (g == greens.end() || !heard || byte >= from) {
                ++missing;
                continue;
            }
            const double lag = Ms(g->at - *heard);
            lags.push_back(lag);
            if (n <= 2) firstPhrases.push_back(lag);
            if (all) std::printf("  phrase %2zu character %d: green %+7.1f ms after its sound\n", n, k, lag);
        }
    }
    if (!lags.empty()) {
        std::vector<double> abs = lags;
        for (double& v : abs) v = std::fabs(v);
        std::printf("green minus heard over %zu characters: median %+.1f ms, earliest %+.1f ms, latest %+.1f ms, "
                    "worst |error| %.1f ms (%d not lit)\n",
                    lags.size(), Median(lags), *std::min_element(lags.begin(), lags.end()),
                    *std::max_element(lags.begin(), lags.end()), *std::max_element(abs.begin(), abs.end()), missing);
        // The first phrases alone, where the lead was seen.
        const std::vector<double>& first = firstPhrases;
        if (!first.empty())
            std::printf("  phrases 0 to 2 (%zu characters): median %+.1f ms, earliest %+.1f ms, latest %+.1f ms\n",
                    first.size(), Median(first), *std::min_element(first.begin(), first.end()),
                    *std::max_element(first.begin(), first.end()));
    }
    return 0;
}
