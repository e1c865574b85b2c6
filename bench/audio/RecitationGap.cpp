// Runs a whole recitation (54 phrases, pause 0) through the real main frame
// with SDL's disk driver writing the sound to a file, then finds each clip's
// bytes in that file and reports the silence from one clip's last sample to
// the next clip's first.
//
//   recitation_gap                 54 synthetic clips of 400 ms
//   recitation_gap --clip-ms 250   ... of another length
//   recitation_gap --table-lengths ... as long as each phrase's character times
//   recitation_gap --clips DIR     the clip files V00.KVV .. V53.KVV in DIR
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "core/CommandIds.h"
#include "core/PhraseTables.h"
#include "platform/ModuleDirectory.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so the caller has to
// check the size; main does so with its four-byte test.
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

// A clip that never touches zero, different for every phrase.
std::vector<uint8_t> SyntheticClip(int phrase, int milliseconds)
{
    // Whole samples, rounded down: 400 ms gives 4410, 250 ms gives 2756.
    const int samples = milliseconds * 11025 / 1000;
    std::vector<uint8_t> bytes(4 + 2 * static_cast<size_t>(samples));
    const uint32_t length = 2 * static_cast<uint32_t>(samples);
    // The header is the byte count of the samples, low byte first: 4410 samples are 8820 bytes
    // (0x2274), stored as 74 22 00 00.
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    for (int s = 0; s < samples; ++s) {
        const double t = static_cast<double>(s) / 11025;
        // The values stay between 1000 and 5000, so zero bytes of silence cannot pass for samples.
        // The pitch rises 7 Hz per phrase, from 200 Hz, which keeps the search in main from taking
        // one clip for another.
        const auto v = static_cast<int16_t>(3000 + 2000 * std::sin(2 * 3.141592653589793 * (200 + 7 * phrase) * t));
        bytes[4 + 2 * static_cast<size_t>(s)] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
        bytes[5 + 2 * static_cast<size_t>(s)] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    return bytes;
}

// Waits inside an event loop instead of sleeping, because the recitation runs on this same thread
// and needs its timers and notifications delivered meanwhile.
void Run(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    int clipMs = 400;
    bool tableLengths = false;
    std::string clipsDir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--clip-ms") && i + 1 < argc) clipMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--table-lengths")) tableLengths = true;
        else if (!std::strcmp(argv[i], "--clips") && i + 1 < argc) clipsDir = argv[++i];
    }

    QTemporaryDir temp;
    if (!temp.isValid()) return 1;
    const std::string tempPath = temp.path().toStdString();
    // The environment has to be in place before Qt and SDL start, as they read it then. Only
    // QT_QPA_PLATFORM yields to a value already set by the caller.
    setenv("XDG_CONFIG_HOME", tempPath.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string disk = tempPath + "/recitation.raw";
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvix"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    // The clips, as they lie in the module directory.
    std::vector<std::vector<uint8_t>> clips;
    // The closing slash is needed: file names are appended to this string directly.
    const std::string moduleDir = tempPath + "/module/";
    QDir().mkpath(QString::fromStdString(moduleDir));
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "V%02d.KVV", n);
        std::vector<uint8_t> file;
        if (!clipsDir.empty()) {
            file = ReadAll(clipsDir + "/" + name);
        } else {
            int ms = clipMs;
            if (tableLengths) {
                ms = 0;
                for (int k = 0; k < PhraseTables::CharacterCount(n); ++k) ms += PhraseTables::CharacterTime(n, k);
            }
            file = SyntheticClip(n, ms);
        }
        // Catches a missing file as well as one too short to hold the header.
        if (file.size() < 4) {
            std::fprintf(stderr, "no clip %s\n", name);
            return 1;
        }
        WriteAll(moduleDir + name, file);
        // Kept without the header, since only the samples reach the output and are searched for
        // there.
        clips.emplace_back(file.begin() + 4, file.end());
    }
    SetModuleDirectoryForTesting(moduleDir);

    QElapsedTimer wall;
    {
        CMainFrame frame;
        if (!frame.LoadFrame()) return 1;
        frame.show();
        // Past the title sound, so that it does not mix with the first phrase.
        Run(1000);
        wall.start();
        // The state must have left Idle when this returns, or the wait below ends at once.
        frame.OnCommand(Command::kStart);
        while (frame.Controller().RecitationState() != RecitationController::Idle) Run(20);
        // The time is read after a poll every 20 ms, so it can run over by about that much.
        std::printf("recitation ran %.1f s, ended at phrase %d\n", wall.elapsed() / 1000.0,
                    frame.Controller().CurrentPhrase());
        Run(200);
    }

    const std::vector<uint8_t> out = ReadAll(disk);
    std::vector<double> gaps;
    size_t from = 0, previousEnd = 0;
    for (size_t n = 0; n < clips.size(); ++n) {
        // Each search begins where the previous clip ended, so clips must appear in order and byte
        // for byte. It also keeps start from falling below previousEnd, whose unsigned difference
        // would wrap.
        auto at = std::search(out.begin() + static_cast<ptrdiff_t>(from), out.end(), clips[n].begin(), clips[n].end());
        if (at == out.end()) {
            std::printf("clip %zu not found in the output\n", n);
            return 1;
        }
        const size_t start = static_cast<size_t>(at - out.begin());
        // At 22050 bytes per second, 441 bytes between two clips make 20 ms.
        if (n > 0) gaps.push_back(1000.0 * static_cast<double>(start - previousEnd) / 22050);
        previousEnd = start + clips[n].size();
        from = previousEnd;
    }
    // A copy is sorted so that gaps keeps the playing order for the list printed last.
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    // 54 clips leave 53 gaps, so the median is the element at index 26; an even count averages the
    // middle two.
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    double mean = 0;
    for (double g : gaps) mean += g;
    mean /= static_cast<double>(gaps.size());
    std::printf("inter-phrase gaps (%zu): median %.1f ms, mean %.1f ms, min %.1f ms, worst %.1f ms\n", gaps.size(),
                median, mean, sorted.front(), sorted.back());
    std::printf("all gaps (ms):");
    for (double g : gaps) std::printf(" %.1f", g);
    std::printf("\n");
    return 0;
}
