// Writes a recording of a known signal in small pieces, as the capture
// hands them over, and kills itself once the given number of samples has
// been handed over: what a crash leaves behind.
//   killed_writer PATH SAMPLES
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "listening/RecordingWriter.h"
#include "listening/RecordingSignal.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const size_t total = std::strtoul(argv[2], nullptr, 10);
    const std::vector<int16_t> signal = recordingtest::Signal(total);
    RecordingWriter writer;
    RecordingTags tags;
    tags.started = "2025-04-01T06:30:00+09:00";
    if (!writer.Open(argv[1], tags)) return 3;
    // 128 samples every 12 ms, as the capture comes.
    for (size_t at = 0; at < total; at += 128) {
        writer.Append(signal.data() + at, std::min<size_t>(128, total - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Give the thread the time the capture would have given it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::raise(SIGKILL);
    return 4;
}
