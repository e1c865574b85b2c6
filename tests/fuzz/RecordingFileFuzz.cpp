// A recording read back from whatever lies in the recordings folder: the
// reader and the list agree on what is a recording, what it says of itself
// is within what the options can take, it never holds more than the
// reader's bound, and the follow analysis and the pace figures of it have
// one place per character of its passage, in order.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/OptionTable.h"
#include "core/PhraseTables.h"
#include "listening/FollowAnalysis.h"
#include "listening/PaceFigures.h"
#include "listening/RecordingReader.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/velmora-recording-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    g_path = name;
    std::atexit([] { ::unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const auto summary = RecordingReader::ReadSummary(g_path);
    const auto recording = RecordingReader::Read(g_path);
    // Refused by the one when it is no recording; the other may yet refuse
    // one too long or cut short past its header.
    if (!summary) FUZZ_CHECK(!recording);
    if (!recording) return 0;
    const RecordingTags& t = recording->tags;
    FUZZ_CHECK(Option::kFirstPhrase.Holds(t.first) && Option::kLastPhrase.Holds(t.last) && t.first <= t.last);
    FUZZ_CHECK(Option::kSpeedValue.Holds(t.speed) && Option::kPauseValue.Holds(t.pause) && t.passStart >= 0);
    FUZZ_CHECK(static_cast<int64_t>(recording->samples.size()) <= RecordingReader::kMaxSamples);

    const FollowAnalysis analysis = FollowAnalysis::Of(*recording);
    int characters = 0;
    for (int n = t.first; n <= t.last; ++n) characters += PhraseTables::CharacterCount(n);
    FUZZ_CHECK(static_cast<int>(analysis.places.size()) == characters);
    int64_t last = -1;
    for (const FollowAnalysis::Place& p : analysis.places) {
        if (p.begun < 0) continue;
        FUZZ_CHECK(p.begun > last && p.begun <= static_cast<int64_t>(recording->samples.size()));
        last = p.begun;
    }
    const PaceFigures figures = PaceFigures::Of(analysis);
    FUZZ_CHECK(static_cast<int>(figures.phrases.size()) == t.last - t.first + 1);
    for (const PhrasePace& p : figures.phrases) FUZZ_CHECK(p.learnerCpm >= 0 && p.modelCpm > 0 && p.spreadPercent >= 0);
    return 0;
}
