// VoiceBuffer against fake devices: clip loading and its sizes, the queueing of
// the buffer, and the recording side with its messages.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cmath>
#include <limits>

#include "audio/CaptureRing.h"
#include "audio/VoiceBuffer.h"
#include "audio/AudioTestSupport.h"

using namespace audiotest;

namespace {

class FakeOutput : public WaveOutputDevice {
public:
    uint32_t Open(int32_t deviceNumber, const WaveFormat& f, WaveNotifyTarget*) override
    {
        calls.push_back("open " + std::to_string(deviceNumber));
        format = f;
        return openResult;
    }
    uint32_t Write(const uint8_t* d, uint32_t length, int64_t) override
    {
        calls.push_back("write " + std::to_string(length));
        data = d;
        if (writeResult == 0) {
            holding = true;
            ++queued;
        }
        return writeResult;
    }
    uint32_t Reset() override
    {
        calls.push_back("reset");
        holding = false;
        queued = 0;
        return 0;
    }
    uint32_t Close() override
    {
        calls.push_back("close");
        return holding ? WaveResult::kStillPlaying : 0;
    }
    // The oldest buffer comes back as played.
    void Done()
    {
        if (queued > 0) --queued;
        holding = queued > 0;
    }
    uint32_t QueuedCount() override { return holding ? queued : 0; }
    int64_t LastQueuedStartUs() override { return 0; }
    int64_t LastQueuedEndUs() override { return 0; }
    int64_t HeardUs() override { return 0; }
    bool Sounding() override { return true; }
    int64_t SteadyUs() override { return 0; }
    uint32_t openResult = 0, writeResult = 0;
    std::vector<std::string> calls;
    WaveFormat format;
    const uint8_t* data = nullptr;
    bool holding = false;
    uint32_t queued = 0;
};

class FakeInput : public WaveInputDevice {
public:
    uint32_t Open(int32_t deviceNumber, const WaveFormat&, WaveNotifyTarget*) override
    {
        calls.push_back("open " + std::to_string(deviceNumber));
        return 0;
    }
    uint32_t Prepare(uint8_t*, uint32_t length) override
    {
        calls.push_back("prepare " + std::to_string(length));
        return prepareResult;
    }
    uint32_t Unprepare() override
    {
        calls.push_back("unprepare");
        return 0;
    }
    uint32_t AddBuffer() override
    {
        calls.push_back("add");
        return addResult;
    }
    uint32_t Start() override
    {
        calls.push_back("start");
        return startResult;
    }
    uint32_t GetPosition(uint32_t& samples) override
    {
        samples = position;
        return positionResult;
    }
    uint32_t Reset() override
    {
        calls.push_back("reset");
        return 0;
    }
    uint32_t Close() override
    {
        calls.push_back("close");
        return 0;
    }
    uint32_t StartStream(CaptureRing&) override
    {
        calls.push_back("stream");
        return streamResult;
    }
    uint32_t prepareResult = 0, addResult = 0, startResult = 0, positionResult = 0, position = 0;
    uint32_t streamResult = 0;
    std::vector<std::string> calls;
};

ClipRequest Request(uint32_t length, int32_t echo = 0, int32_t times = 3, int32_t level = 5,
                    int32_t speed = 0, int32_t speedValue = 10, int32_t pause = 0)
{
    ClipRequest r;
    r.dataLength = length;
    r.echoSwitch = echo;
    r.echoTimes = times;
    r.echoLevel = level;
    r.speedSwitch = speed;
    r.speedValue = speedValue;
    r.pauseValue = pause;
    return r;
}

std::vector<uint8_t> Block(VoiceBuffer& wave) { return {wave.GetBuffer(), wave.GetBuffer() + wave.BlockSize()}; }

struct Loaded {
    int32_t result;
    std::vector<uint8_t> block;
    uint32_t byteLength;
};

Loaded Load(VoiceBuffer& wave, const ClipRequest& request, const std::vector<uint8_t>& data)
{
    MemoryClip file(data);
    const int32_t result = wave.LoadVoice(request, file);
    return {result, wave.GetBuffer() ? Block(wave) : std::vector<uint8_t>{}, wave.GetByteLength()};
}

class VoiceBufferTest : public ::testing::Test {
protected:
    MapProfile profile;
    FakeOutput output;
    FakeInput input;
    std::vector<std::string> messages;
    VoiceBuffer wave{profile, &output, &input};
    void SetUp() override
    {
        wave.SetMessageBox([this](const std::string& text) { messages.push_back(text); });
    }
};

// Loading

TEST_F(VoiceBufferTest, DefaultsLoadExactlyTheFileDataWithOneReadAndNothingBeyondIt)
{
    std::vector<uint8_t> data = SampleBytes(AudibleVoice(500));
    const std::vector<uint8_t> voice = data;
    data.insert(data.end(), 50, 0xEE);  // bytes behind the length
    MemoryClip file(data);
    ASSERT_EQ(wave.LoadVoice(Request(1000), file), 1);
    EXPECT_EQ(file.reads, 1);
    EXPECT_EQ(file.Position(), 1000u);
    EXPECT_EQ(wave.GetByteLength(), 1000u);
    EXPECT_EQ(Block(wave), voice);
    EXPECT_EQ(wave.IsLoaded(), 1);
}

struct SizeCase {
    const char* what;
    ClipRequest request;
    uint32_t bytes;      // the buffer size and the byte length after loading
    uint32_t voiceEnd;   // where the zero end begins
};

TEST_F(VoiceBufferTest, BufferHoldsTheProcessedVoiceFollowedByZeroBytes)
{
    const SizeCase cases[] = {
        {"defaults", Request(1000), 1000, 1000},
        {"empty clip", Request(0), 0, 0},
        {"empty clip, pause 1", Request(0, 0, 3, 5, 0, 10, 1), 2205, 0},
        {"pause 1: odd size", Request(1000, 0, 3, 5, 0, 10, 1), 3205, 1000},
        {"echo times 6", Request(1000, 1, 6, 5), 1000 + 15858, 1000 + 15858},
        {"echo on an empty clip: a silent tail", Request(0, 1, 3, 5, 0, 10, 4), 7928 + 8820, 0},
        {"speed 20", Request(1000, 0, 3, 5, 1, 20), 2000, 2000},
        {"speed 15, odd length", Request(1001, 0, 3, 5, 1, 15), 1501, 1500},
        {"everything", Request(4000, 1, 2, 4, 1, 20, 3), 8000 + 6615 + 5286, 8000 + 5286},
    };
    for (const SizeCase& c : cases) {
        std::vector<uint8_t> data = SampleBytes(AudibleVoice(c.request.dataLength / 2 + 1));
        data.resize(c.request.dataLength);
        const Loaded l = Load(wave, c.request, data);
        ASSERT_EQ(l.result, 1) << c.what;
        EXPECT_EQ(l.byteLength, c.bytes) << c.what;
        EXPECT_EQ(wave.BlockSize(), c.bytes) << c.what;
        ASSERT_EQ(l.block.size(), c.bytes) << c.what;
        for (uint32_t b = c.voiceEnd; b < c.bytes; ++b) ASSERT_EQ(l.block[b], 0) << c.what << " byte " << b;
        if (c.voiceEnd >= 2) {
            EXPECT_TRUE(l.block[c.voiceEnd - 1] != 0 || l.block[c.voiceEnd - 2] != 0) << c.what;
        }
    }
}

TEST_F(VoiceBufferTest, StretchComesBeforeTheEcho)
{
    const std::vector<int16_t> voice = AudibleVoice(4000, 7);
    const ClipRequest request = Request(8000, 1, 3, 5, 1, 15, 1);
    const Loaded l = Load(wave, request, SampleBytes(voice));
    ASSERT_EQ(l.result, 1);

    const int32_t m = 4000 * 15 / 10;
    std::vector<int16_t> expected(static_cast<size_t>(m + 3964));
    StretchSamples(voice.data(), expected.data(), 4000, m);
    ASSERT_TRUE(AddEchoSamples(expected.data(), m + 3964, m, 3, 5));
    EXPECT_EQ(Samples(l.block.data(), expected.size()), expected);

    // The other order gives another sound.
    std::vector<int16_t> echoed = voice;
    echoed.resize(4000 + 3964);
    ASSERT_TRUE(AddEchoSamples(echoed.data(), 4000 + 3964, 4000, 3, 5));
    std::vector<int16_t> other(static_cast<size_t>((4000 + 3964) * 15 / 10));
    StretchSamples(echoed.data(), other.data(), 4000 + 3964, static_cast<int32_t>(other.size()));
    other.resize(expected.size());
    EXPECT_NE(other, expected);
}

TEST_F(VoiceBufferTest, SpeedTenKeepsTheSizeButStillStretches)
{
    std::vector<int16_t> ramp(30000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(-30000 + 2 * static_cast<int>(i));
    const Loaded l = Load(wave, Request(60000, 0, 3, 5, 1, 10), SampleBytes(ramp));
    ASSERT_EQ(l.result, 1);
    EXPECT_EQ(l.byteLength, 60000u);
    const std::vector<int16_t> out = Samples(l.block.data(), 30000);
    int differing = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_LE(std::abs(out[i] - ramp[i]), 1) << i;
        differing += out[i] != ramp[i];
    }
    EXPECT_GT(differing, 0);
}

TEST_F(VoiceBufferTest, ShortFileFailsWhetherOrNotItsSizeIsKnown)
{
    for (bool sizeKnown : {true, false}) {
        MemoryClip file(SampleBytes(AudibleVoice(499)), sizeKnown);
        EXPECT_EQ(wave.LoadVoice(Request(1000), file), 0) << sizeKnown;
        EXPECT_EQ(wave.GetByteLength(), 0u);
    }
}

TEST_F(VoiceBufferTest, HeaderBeyondTheFileIsRefusedBeforeAnythingIsAllocatedOrRead)
{
    ASSERT_EQ(Load(wave, Request(1000), SampleBytes(AudibleVoice(500))).result, 1);
    MemoryClip file(SampleBytes(AudibleVoice(50)));
    EXPECT_EQ(wave.LoadVoice(Request(0xFFFFFFFFu, 1, 6, 6, 1, 20, 20), file), 0);
    EXPECT_EQ(file.reads, 0);
    EXPECT_EQ(wave.GetBuffer(), nullptr) << "the previous clip is released, nothing new is taken";
    EXPECT_EQ(wave.GetByteLength(), 0u);
}

TEST_F(VoiceBufferTest, SizesThatWouldWrapIn32BitsAreRefused)
{
    // In 32 bits 0xFFFFFFFF x 20 / 10 comes out as 429496727, far less than
    // the read that would follow.
    for (const ClipRequest& r : {Request(0xFFFFFFFFu, 0, 3, 5, 1, 20), Request(0xFFFFFFFFu),
                                 Request(0x80000000u), Request(0x7FFFFFFFu, 0, 3, 5, 0, 10, 1)}) {
        MemoryClip file(SampleBytes(AudibleVoice(10)));
        file.claimedSize = uint64_t{1} << 40;
        EXPECT_EQ(wave.LoadVoice(r, file), 0) << r.dataLength;
        EXPECT_EQ(file.reads, 0) << r.dataLength;
        EXPECT_EQ(wave.GetBuffer(), nullptr);
    }
}

TEST_F(VoiceBufferTest, SettingsOutsideTheirRangesLoadAsTheNearestEnd)
{
    std::vector<int16_t> loud(3000);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? 32767 : -32768;
    const std::vector<uint8_t> data = SampleBytes(loud);
    struct Wild {
        ClipRequest given, nearest;
    };
    const Wild cases[] = {
        {Request(6000, 1, 7, 7), Request(6000, 1, 6, 6)},
        {Request(6000, 1, INT_MAX, INT_MAX), Request(6000, 1, 6, 6)},
        {Request(6000, 1, 0, 0), Request(6000, 1, 1, 1)},
        {Request(6000, 1, INT_MIN, -1), Request(6000, 1, 1, 1)},
        {Request(6000, 0, 3, 5, 1, 21), Request(6000, 0, 3, 5, 1, 20)},
        {Request(6000, 0, 3, 5, 1, INT_MAX), Request(6000, 0, 3, 5, 1, 20)},
        {Request(6000, 0, 3, 5, 1, 0), Request(6000, 0, 3, 5, 1, 10)},
        {Request(6000, 0, 3, 5, 1, INT_MIN), Request(6000, 0, 3, 5, 1, 10)},
        {Request(6000, 0, 3, 5, 0, 10, 21), Request(6000, 0, 3, 5, 0, 10, 20)},
        {Request(6000, 0, 3, 5, 0, 10, INT_MAX), Request(6000, 0, 3, 5, 0, 10, 20)},
        {Request(6000, 0, 3, 5, 0, 10, -1), Request(6000, 0, 3, 5, 0, 10, 0)},
        {Request(6000, 1, INT_MAX, INT_MAX, 1, INT_MAX, INT_MAX), Request(6000, 1, 6, 6, 1, 20, 20)},
    };
    for (const Wild& c : cases) {
        const Loaded wild = Load(wave, c.given, data);
        const Loaded nearest = Load(wave, c.nearest, data);
        ASSERT_EQ(wild.result, 1);
        ASSERT_EQ(nearest.result, 1);
        EXPECT_EQ(wild.byteLength, nearest.byteLength);
        EXPECT_TRUE(wild.block == nearest.block)
            << c.given.echoTimes << " " << c.given.echoLevel << " " << c.given.speedValue << " "
            << c.given.pauseValue;
    }
}

// Output

TEST_F(VoiceBufferTest, OpenOutputWritesTheFormatAndReadsTheDeviceNumberAtEveryOpen)
{
    EXPECT_EQ(wave.GetFrameCount(), 0u) << "no format yet";
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    wave.CloseOutput();
    profile.WriteProfileInt("WAV Config", "WavOutDevice", 3);
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    EXPECT_EQ(output.calls[0], "open -1");
    EXPECT_EQ(output.calls.back(), "open 3");
    EXPECT_EQ(output.format.formatTag, 1);
    EXPECT_EQ(output.format.channels, 1);
    EXPECT_EQ(output.format.samplesPerSec, 11025u);
    EXPECT_EQ(output.format.avgBytesPerSec, 22050u);
    EXPECT_EQ(output.format.blockAlign, 2);
    EXPECT_EQ(output.format.bitsPerSample, 16);
    EXPECT_EQ(output.format.extraSize, 0);

    output.openResult = WaveResult::kBadDeviceId;
    wave.CloseOutput();
    EXPECT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), WaveResult::kBadDeviceId);
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50))).result, 1);
    EXPECT_EQ(wave.Play(), 0) << "nothing is open after a failed open";
    EXPECT_EQ(wave.ResetOutput(), WaveResult::kInvalidHandle);
}

TEST_F(VoiceBufferTest, PlayQueuesTheWholeBufferWithAnOddLengthKept)
{
    ASSERT_EQ(Load(wave, Request(1000, 0, 3, 5, 0, 10, 1), SampleBytes(AudibleVoice(500))).result, 1);
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    ASSERT_EQ(wave.Play(), 1);
    EXPECT_EQ(output.calls.back(), "write 3205");
    EXPECT_EQ(output.data, wave.GetBuffer());
    EXPECT_EQ(wave.GetFrameCount(), 1602u);
}

TEST_F(VoiceBufferTest, PlayVariantsQueueTheirRangeAndNeverPastTheBlock)
{
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50))).result, 1);
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    const uint8_t* start = wave.GetBuffer();
    struct Case {
        const char* what;
        std::function<int32_t()> play;
        int32_t result;
        const uint8_t* data;
        uint32_t length;
    };
    const Case cases[] = {
        {"PlayAt", [&] { return wave.PlayAt(10, 20); }, 1, start + 10, 20},
        {"PlayAt to the end", [&] { return wave.PlayAt(90, 10); }, 1, start + 90, 10},
        {"PlayRange from the start", [&] { return wave.PlayRange(5, 25); }, 1, start, 20},
        {"PlayLength", [&] { return wave.PlayLength(100); }, 1, start, 100},
        {"PlayLength past the end", [&] { return wave.PlayLength(101); }, 0, nullptr, 0},
        {"PlayAt past the end", [&] { return wave.PlayAt(99, 2); }, 0, nullptr, 0},
        {"PlayAt far past", [&] { return wave.PlayAt(UINT32_MAX, 2); }, 0, nullptr, 0},
        {"PlayRange backwards", [&] { return wave.PlayRange(30, 10); }, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        output.data = nullptr;
        output.holding = false;
        const size_t before = output.calls.size();
        EXPECT_EQ(c.play(), c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(output.data, c.data) << c.what;
            EXPECT_EQ(output.calls.back(), "write " + std::to_string(c.length)) << c.what;
        } else {
            EXPECT_EQ(output.calls.size(), before) << c.what << ": nothing may reach the device";
        }
    }
}

TEST_F(VoiceBufferTest, PlayFailsWithoutABufferOrAnOpenDevice)
{
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    EXPECT_EQ(wave.Play(), 0);
    wave.CloseOutput();
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50))).result, 1);
    EXPECT_EQ(wave.Play(), 0);
    output.writeResult = WaveResult::kError;
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    EXPECT_EQ(wave.Play(), 0);
    wave.CloseOutput();  // safe after a failed Play
    VoiceBuffer noDevices(profile);
    EXPECT_EQ(noDevices.OpenOutput(nullptr, 11025, 16, 1), WaveResult::kNoDriver);
}

TEST_F(VoiceBufferTest, CloseOutputHandsBackABufferStillPlayingAndClosesAgain)
{
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50))).result, 1);
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    ASSERT_EQ(wave.Play(), 1);
    output.calls.clear();
    wave.CloseOutput();
    EXPECT_EQ(output.calls, (std::vector<std::string>{"close", "reset", "close"}));
}

// The next clip is loaded while the one before it plays: that one's block
// stays where it is, untouched, until the output hands it back; only an
// explicit Free hands back what is queued.
TEST_F(VoiceBufferTest, ABufferStillQueuedIsKeptUntilTheOutputHandsItBack)
{
    const std::vector<uint8_t> first = SampleBytes(AudibleVoice(50));
    ASSERT_EQ(Load(wave, Request(100), first).result, 1);
    ASSERT_EQ(wave.OpenOutput(nullptr, 11025, 16, 1), 0u);
    ASSERT_EQ(wave.Play(), 1);
    const uint8_t* playing = output.data;
    output.calls.clear();
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50, 2))).result, 1);
    EXPECT_TRUE(output.calls.empty()) << "the playing clip is not cut";
    EXPECT_EQ(wave.BlocksInFlight(), 1u);
    EXPECT_NE(wave.GetBuffer(), playing);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), playing)) << "left as it was queued";
    ASSERT_EQ(wave.Play(), 1);
    EXPECT_EQ(output.queued, 2u);

    // The first is done: released with the next load; the second plays on.
    output.Done();
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50, 3))).result, 1);
    EXPECT_EQ(wave.BlocksInFlight(), 1u);
    // A clip that cannot be loaded cuts nothing either.
    ASSERT_EQ(wave.Play(), 1);
    output.calls.clear();
    EXPECT_EQ(Load(wave, Request(1000), SampleBytes(AudibleVoice(50, 4))).result, 0);
    EXPECT_TRUE(output.calls.empty());
    EXPECT_EQ(wave.BlocksInFlight(), 2u);

    // Free hands back whatever is queued before anything goes.
    ASSERT_EQ(Load(wave, Request(100), SampleBytes(AudibleVoice(50, 5))).result, 1);
    ASSERT_EQ(wave.Play(), 1);
    output.calls.clear();
    wave.Free();
    EXPECT_EQ(output.calls, (std::vector<std::string>{"reset"}));
    EXPECT_FALSE(output.holding);
    EXPECT_EQ(wave.BlocksInFlight(), 0u);
    wave.CloseOutput();
}

TEST_F(VoiceBufferTest, DestructionStopsAndClosesAnOpenDevice)
{
    {
        VoiceBuffer w(profile, &output, &input);
        MemoryClip file(SampleBytes(AudibleVoice(50)));
        ASSERT_EQ(w.LoadVoice(Request(100), file), 1);
        ASSERT_EQ(w.OpenOutput(nullptr, 11025, 16, 1), 0u);
        ASSERT_EQ(w.Play(), 1);
        output.calls.clear();
    }
    EXPECT_EQ(output.calls, (std::vector<std::string>{"reset", "close"}));
}

TEST_F(VoiceBufferTest, WriteToWritesTheByteLength)
{
    ASSERT_EQ(Load(wave, Request(100, 0, 3, 5, 0, 10, 1), SampleBytes(AudibleVoice(50))).result, 1);
    class Sink : public ClipWriter {
    public:
        size_t Write(const void* d, size_t n) override
        {
            const auto* b = static_cast<const uint8_t*>(d);
            n = std::min(n, limit);
            bytes.insert(bytes.end(), b, b + n);
            return n;
        }
        size_t limit = SIZE_MAX;
        std::vector<uint8_t> bytes;
    } sink;
    EXPECT_EQ(wave.WriteTo(sink), 1);
    EXPECT_EQ(sink.bytes, Block(wave));
    sink.limit = 10;
    EXPECT_EQ(wave.WriteTo(sink), 0);
}

// Recording

struct PrepareFailure {
    uint32_t result;
    const char* message;  // null: none
};

TEST_F(VoiceBufferTest, FailedPreparationShowsItsMessageAndReturnsOne)
{
    const PrepareFailure cases[] = {
        {WaveResult::kInvalidHandle, "pecified device handle is invalid."},
        {WaveResult::kNoDriver, "No device driver is present."},
        {WaveResult::kNoMemory, "Unable to allocate or lock memory."},
        {WaveResult::kError, nullptr},
        {11, nullptr},
    };
    ASSERT_NE(wave.Allocate(Request(44100)), nullptr);
    ASSERT_EQ(wave.OpenInput(nullptr, 11025, 16, 1), 0u);
    for (const PrepareFailure& c : cases) {
        messages.clear();
        input.prepareResult = c.result;
        EXPECT_EQ(wave.StartRecording(1.0, 11025, 16, 1), 1) << c.result;
        if (c.message) {
            EXPECT_EQ(messages, (std::vector<std::string>{c.message})) << c.result;
        } else {
            EXPECT_TRUE(messages.empty()) << c.result;
        }
    }
    EXPECT_EQ(wave.IsLoaded(), 0);
}

TEST_F(VoiceBufferTest, RecordingQueuesTheAskedLengthAndReportsEachLaterFailure)
{
    ASSERT_NE(wave.Allocate(Request(44100)), nullptr);
    profile.WriteProfileInt("WAV Config", "WavInDevice", 2);
    ASSERT_EQ(wave.OpenInput(nullptr, 11025, 16, 1), 0u);
    EXPECT_EQ(input.calls.back(), "open 2");

    input.addResult = WaveResult::kError;
    EXPECT_EQ(wave.StartRecording(0.1, 11025, 16, 1), 2);
    input.addResult = 0;
    input.startResult = WaveResult::kError;
    input.calls.clear();
    EXPECT_EQ(wave.StartRecording(0.1, 11025, 16, 1), 3);
    EXPECT_EQ(input.calls, (std::vector<std::string>{"prepare 2205", "add", "start", "unprepare"}));
    EXPECT_EQ(wave.IsLoaded(), 0);

    input.startResult = 0;
    input.calls.clear();
    EXPECT_EQ(wave.StartRecording(0.5, 22050, 16, 2), 0);
    EXPECT_EQ(input.calls, (std::vector<std::string>{"prepare 44100", "add", "start"}));
    EXPECT_EQ(wave.IsLoaded(), 1);
    EXPECT_TRUE(messages.empty());

    input.position = 1234;
    wave.StopRecording();
    EXPECT_EQ(wave.SampleCount(), 1234);
    EXPECT_EQ(input.calls.back(), "reset");
    input.positionResult = WaveResult::kError;
    wave.StopRecording();
    EXPECT_EQ(wave.SampleCount(), 0);
    wave.CloseInput();
    EXPECT_EQ(input.calls.back(), "close");
}

TEST_F(VoiceBufferTest, RecordingNeverGoesPastTheBlockOrWithoutAnOpenInput)
{
    EXPECT_EQ(wave.StartRecording(0.1, 11025, 16, 1), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"pecified device handle is invalid."}));

    ASSERT_EQ(wave.OpenInput(nullptr, 11025, 16, 1), 0u);
    for (double seconds : {0.1 /* no buffer yet */}) {
        messages.clear();
        EXPECT_EQ(wave.StartRecording(seconds, 11025, 16, 1), 1);
        EXPECT_EQ(messages, (std::vector<std::string>{"Unable to allocate or lock memory."}));
    }
    ASSERT_NE(wave.Allocate(Request(4410)), nullptr);
    input.calls.clear();
    for (double seconds : {0.2001, 1e12, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        messages.clear();
        EXPECT_EQ(wave.StartRecording(seconds, 11025, 16, 1), 1) << seconds;
        EXPECT_EQ(messages, (std::vector<std::string>{"Unable to allocate or lock memory."})) << seconds;
    }
    EXPECT_TRUE(input.calls.empty()) << "nothing reached the device";
    EXPECT_EQ(wave.StartRecording(0.2, 11025, 16, 1), 0) << "exactly the block";
    EXPECT_EQ(input.calls.front(), "prepare 4410");
}

TEST_F(VoiceBufferTest, CaptureOpensTheInputTheSettingsNameAndClosesItOnEveryWayOut)
{
    CaptureRing ring(4);
    profile.ints["WAV Config/WavInDevice"] = 3;
    ASSERT_EQ(wave.StartCapture(ring), 0u);
    EXPECT_TRUE(wave.Capturing());
    EXPECT_EQ(wave.StartCapture(ring), WaveResult::kAllocated) << "one capture at a time";
    wave.StopCapture();
    EXPECT_FALSE(wave.Capturing());
    EXPECT_EQ(input.calls, (std::vector<std::string>{"open 3", "stream", "reset", "close"}));

    // A device that cannot record on and on is closed again at once.
    input.calls.clear();
    input.streamResult = WaveResult::kNoDriver;
    EXPECT_EQ(wave.StartCapture(ring), WaveResult::kNoDriver);
    EXPECT_FALSE(wave.Capturing());
    EXPECT_EQ(input.calls, (std::vector<std::string>{"open 3", "stream", "close"}));
    wave.StopCapture();
    EXPECT_EQ(input.calls.size(), 3u) << "nothing left to stop";

    VoiceBuffer noDevices(profile);
    EXPECT_EQ(noDevices.StartCapture(ring), WaveResult::kNoDriver);
}

}  // namespace
