// A voice clip file and the six recitation settings, each over the whole
// int32 range, through the settings' ranges and the clip loader: the buffer
// is exactly as large as its request says, holds the file's samples where
// nothing changes them, and is silence after the voice and its echo.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "audio/VoiceBuffer.h"
#include "core/RecitationSettings.h"
#include "core/SettingKeys.h"

namespace {

// The options the input sets, in the order it gives their values.
constexpr const OptionSpec* kFuzzedOptions[] = {&Option::kEchoSwitch, &Option::kEchoLevel,   &Option::kEchoTimes,
                                                &Option::kSpeedSwitch, &Option::kSpeedValue, &Option::kPauseValue};

// The settings as a hand-edited store would hold them.
class FuzzedProfile : public Profile {
public:
    explicit FuzzedProfile(const int32_t (&values)[6]) : m_values(values) {}
    int32_t GetProfileInt(const std::string& section, const std::string& key, int32_t) override
    {
        for (size_t i = 0; i < std::size(kFuzzedOptions); ++i)
            if (section == kFuzzedOptions[i]->section && key == kFuzzedOptions[i]->key) return m_values[i];
        return 0;
    }
    void WriteProfileInt(const std::string&, const std::string&, int32_t) override {}
    std::string GetProfileString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}

private:
    const int32_t (&m_values)[6];
};

// The clip file after its settings, read as the loader reads a file.
class FuzzedClip : public ClipReader {
public:
    FuzzedClip(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t Read(void* out, size_t n) override
    {
        n = std::min(n, m_size - m_pos);
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return n;
    }
    std::optional<uint64_t> BytesLeft() override { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    int32_t settings[6];
    for (int32_t& v : settings) v = in.I32();

    // What the main frame holds: every option within its range.
    FuzzedProfile profile(settings);
    const RecitationOptions o = ReadRecitationOptions(profile);
    for (const StoredOption& s : StoredRecitationOptions()) FUZZ_CHECK(s.spec->Holds(o.*s.field));

    // The loader itself takes the raw values too: it must be total on them.
    FuzzedClip file(in.Rest(), in.RestSize());
    uint32_t length = 0;
    if (!ReadClipHeader(file, length)) return 0;
    const size_t available = in.RestSize() - 4;
    RecitationOptions raw;
    raw.echoSwitch = settings[0];
    raw.echoLevel = settings[1];
    raw.echoTimes = settings[2];
    raw.speedSwitch = settings[3];
    raw.speedValue = settings[4];
    raw.pauseValue = settings[5];
    const ClipRequest request = RequestFor(length, raw);

    VoiceBuffer wave(profile);
    const int32_t loaded = wave.LoadVoice(request, file);
    FUZZ_CHECK(loaded == (length <= available ? 1 : 0));
    if (!loaded) return 0;

    const ClipRequest r = ClampedRequest(request);
    const int64_t expected = VoiceBufferSize(r);
    FUZZ_CHECK(static_cast<int64_t>(wave.GetByteLength()) == expected);
    FUZZ_CHECK(wave.BlockSize() >= static_cast<uint64_t>(expected));
    const uint8_t* buffer = wave.GetBuffer();
    FUZZ_CHECK(expected == 0 || buffer != nullptr);

    const int64_t n = length / 2;
    const int64_t voice = r.speedSwitch == 1 ? n * r.speedValue / 10 : n;
    const int64_t tail = r.echoSwitch == 1 ? EchoTailSamples(r.echoTimes) : 0;
    FUZZ_CHECK(wave.SampleCount() == voice + tail);
    // Untouched samples are the file's own.
    if (r.speedSwitch != 1 && r.echoSwitch != 1) FUZZ_CHECK(std::memcmp(buffer, in.Rest() + 4, length) == 0);
    // After the voice (and its echo) only silence: the pause. The file's
    // bytes reach as far as they were read (an odd last byte that a
    // stretch at speed 10 leaves in place).
    const int64_t sound = std::max<int64_t>(length, 2 * (voice + tail));
    FUZZ_CHECK(sound <= expected);
    FUZZ_CHECK(AllZero(buffer + sound, static_cast<size_t>(expected - sound)));
    return 0;
}
