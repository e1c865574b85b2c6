// A voice clip file built into the block of a chanted phrase, under any plan
// (every flag, any beat level and stroke position) and with a wooden fish
// and a bell of any length and content: the block loads exactly when the
// clip does, is as long as its layout says, holds the clip's processed
// voice (or silence) where the beat does not sound, and never reaches past
// its end.
#include <vector>

#include "FuzzSupport.h"
#include "audio/VoiceBuffer.h"
#include "support/ProcessedClip.h"

namespace {

std::vector<int16_t> Sound(fuzz::Input& in, int64_t longest)
{
    std::vector<int16_t> s(static_cast<size_t>(in.U32() % static_cast<uint32_t>(longest + 1)));
    for (int16_t& v : s) v = static_cast<int16_t>(in.U32());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    ClipPlan plan;
    plan.voice = flags & 1;
    plan.silentRepeat = flags & 2;
    plan.beat = flags & 4;
    plan.bellBefore = flags & 8;
    plan.bellAfter = flags & 16;
    plan.beatLevel = in.I32();
    for (uint8_t n = in.Byte() % 12; n > 0; --n) plan.strokes.push_back(static_cast<int64_t>(in.I32()) * 97);
    ClipRequest request;
    request.speedSwitch = in.Byte() & 1;
    request.speedValue = in.I32();
    request.pauseValue = in.I32();
    request.echoSwitch = in.Byte() & 1;
    request.echoTimes = in.I32();
    request.echoLevel = in.I32();
    BeatSounds sounds;
    // Sounds of any length the program keeps of its files.
    sounds.stroke = Sound(in, Chanting::kMaxStrokeSamples);
    sounds.bell = Sound(in, 4000);

    const std::vector<uint8_t> file(in.Rest(), in.Rest() + in.RestSize());
    processed_clip::MemoryReader header(file);
    if (!ReadClipHeader(header, request.dataLength)) return 0;
    const std::vector<uint8_t> samples(file.begin() + 4, file.end());
    processed_clip::DefaultSettings settings;
    VoiceBuffer plain(settings), chanting(settings);
    processed_clip::MemoryReader plainFile(samples), chantingFile(samples);
    const int32_t plainLoaded = plain.LoadVoice(request, plainFile);
    ClipLayout layout;
    const int32_t loaded = chanting.LoadChantingVoice(request, chantingFile, plan, sounds, layout);
    FUZZ_CHECK(loaded == plainLoaded);
    if (!loaded) return 0;

    const int64_t voiceBytes = plain.GetByteLength();
    FUZZ_CHECK(layout.partLength == (voiceBytes + 1) / 2);
    FUZZ_CHECK(layout.parts == (plan.silentRepeat ? 2 : 1));
    const bool bell = plan.beat && !sounds.bell.empty();
    FUZZ_CHECK(layout.voiceStart == (bell && plan.bellBefore ? Chanting::kBellLeadSamples : 0));
    const int64_t total = layout.voiceStart + layout.parts * layout.partLength +
                          (bell && plan.bellAfter ? static_cast<int64_t>(sounds.bell.size()) : 0);
    FUZZ_CHECK(static_cast<int64_t>(chanting.GetByteLength()) == 2 * total);
    FUZZ_CHECK(chanting.BlockSize() >= static_cast<uint64_t>(2 * total));
    if (plan.beat && plan.beatLevel > 0 && !sounds.stroke.empty()) return 0;
    // Without a sounding beat: the voice, or silence, and nothing else.
    const uint8_t* block = chanting.GetBuffer();
    const int64_t voiceAt = 2 * layout.voiceStart;
    for (int64_t i = 0; i < 2 * total; ++i) {
        const bool inVoice = i >= voiceAt && i < voiceAt + voiceBytes;
        const uint8_t want = plan.voice && inVoice ? plain.GetBuffer()[i - voiceAt] : 0;
        if (bell && plan.beatLevel > 0 && (i < voiceAt || i >= voiceAt + 2 * layout.parts * layout.partLength)) continue;
        FUZZ_CHECK(block[i] == want);
    }
    return 0;
}
