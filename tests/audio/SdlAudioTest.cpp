// The real VoiceBuffer over SDL audio, on SDL's disk driver: what the device
// writes to its file is what would have sounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <SDL.h>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>

#include "platform/DescriptorWatch.h"
#include "platform/SettingsStore.h"
#include "audio/AudioTestSupport.h"
#include "audio/CaptureRing.h"
#include "audio/VoiceBuffer.h"
#include "audio/SdlAudio.h"

using namespace audiotest;
using Clock = std::chrono::steady_clock;

namespace {

const QEvent::Type kDoneEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr double kPeriodMs = 1000.0 * SdlAudio::kPeriodFrames / SdlAudio::kRate;

// Receives the done notification as the main frame does: as a posted event
// handled on the GUI thread.
class DoneReceiver : public QObject, public WaveNotifyTarget {
public:
    void PostWaveDone() override { QCoreApplication::postEvent(this, new QEvent(kDoneEvent)); }
    bool event(QEvent* e) override
    {
        if (e->type() != kDoneEvent) return QObject::event(e);
        ++count;
        arrivals.push_back(Clock::now());
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        if (onDone) onDone();
        return true;
    }
    int count = 0;
    std::vector<Clock::time_point> arrivals;
    bool onGuiThread = true;
    std::function<void()> onDone;
};


void RunFor(int ms)
{
    RunUntil([] { return false; }, ms);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string DiskFile() { return std::getenv("SDL_DISKAUDIOFILE"); }

// Where needle lies in hay, and that it lies there only once.
ptrdiff_t FindOnce(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    auto at = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    if (at == hay.end()) return -1;
    if (std::search(at + 1, hay.end(), needle.begin(), needle.end()) != hay.end()) return -2;
    return at - hay.begin();
}

bool AllZero(const std::vector<uint8_t>& v, size_t from, size_t count)
{
    if (from + count > v.size()) return false;
    return std::all_of(v.begin() + static_cast<ptrdiff_t>(from), v.begin() + static_cast<ptrdiff_t>(from + count),
                       [](uint8_t b) { return b == 0; });
}

void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& interleaved)
{
    auto u32 = [](std::vector<uint8_t>& o, uint32_t v) {
        for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [](std::vector<uint8_t>& o, uint16_t v) {
        o.push_back(static_cast<uint8_t>(v));
        o.push_back(static_cast<uint8_t>(v >> 8));
    };
    const std::vector<uint8_t> data = SampleBytes(interleaved);
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F'};
    u32(f, static_cast<uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) f.push_back(static_cast<uint8_t>(c));
    u32(f, 16);
    u16(f, 1);
    u16(f, static_cast<uint16_t>(channels));
    u32(f, static_cast<uint32_t>(rate));
    u32(f, static_cast<uint32_t>(rate * channels * 2));
    u16(f, static_cast<uint16_t>(channels * 2));
    u16(f, 16);
    for (char c : std::string("data")) f.push_back(static_cast<uint8_t>(c));
    u32(f, static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    WriteFile(path, f);
}

class SdlWaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile.WriteProfileInt(Setting::kWavConfig, Setting::kWavOutDevice, -1);
        Renew();
    }

    // Loads the bytes as a clip file through the file reader, with the
    // default options.
    void Load(const std::vector<uint8_t>& data, ClipRequest request = {})
    {
        const std::string path = dir.filePath(QStringLiteral("clip%1.KVV").arg(++clips)).toStdString();
        WriteFile(path, ClipBytes(static_cast<uint32_t>(data.size()), data));
        StdioClipFile file;
        ASSERT_TRUE(file.OpenForReading(path));
        uint32_t length = 0;
        ASSERT_TRUE(ReadClipHeader(file, length));
        request.dataLength = length;
        ASSERT_EQ(wave->LoadVoice(request, file), 1);
    }

    // Closes the device so its file is complete, and reads it.
    std::vector<uint8_t> Output()
    {
        wave.reset();
        watch.reset();
        audio.reset();
        return ReadFile(DiskFile());
    }

    // A fresh output, its news delivered on the GUI thread as the main
    // frame has them delivered.
    void Renew()
    {
        wave.reset();
        watch.reset();
        audio = std::make_unique<SdlAudio>();
        watch = std::make_unique<DescriptorWatch>(audio->Output().NotifyFd(), [this] { audio->Output().Deliver(); });
        wave = std::make_unique<VoiceBuffer>(profile, &audio->Output(), &audio->Input());
    }

    QTemporaryDir dir;
    int clips = 0;
    SettingsStore profile;
    DoneReceiver done;
    std::unique_ptr<SdlAudio> audio;
    std::unique_ptr<DescriptorWatch> watch;
    std::unique_ptr<VoiceBuffer> wave;
};

class PlayedBufferTest : public SdlWaveTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PlayedBufferTest, DeviceWritesExactlyTheBufferAndReportsDoneOnceAfterItsDuration)
{
    const uint32_t length = GetParam();
    std::vector<uint8_t> data = SampleBytes(AudibleVoice(length / 2 + 1));
    data.resize(length);
    Load(data);
    ASSERT_EQ(wave->GetByteLength(), length);

    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    const Clock::time_point played = Clock::now();
    ASSERT_EQ(wave->Play(), 1);
    ASSERT_TRUE(RunUntil([&] { return done.count > 0; }, 3000));
    // An odd last byte is sounded as a whole sample.
    const double durationMs = 1000.0 * ((length + 1) / 2) / 11025;
    const double elapsed = Ms(done.arrivals[0] - played);
    EXPECT_GE(elapsed, durationMs);
    // Late would be a done held back for the close or for more data; the
    // bound leaves a loaded machine room to schedule the callback's thread.
    EXPECT_LE(elapsed, durationMs + 400);
    EXPECT_TRUE(done.onGuiThread);

    wave->CloseOutput();
    RunFor(200);
    EXPECT_EQ(done.count, 1);

    const std::vector<uint8_t> out = Output();
    const ptrdiff_t at = FindOnce(out, data);
    ASSERT_GE(at, 0) << "the buffer's bytes, in one piece and once";
    const size_t end = static_cast<size_t>(at) + length;
    EXPECT_TRUE(AllZero(out, end, out.size() - end)) << "silence after the buffer";
    EXPECT_GE(out.size() - end, 2u * SdlAudio::kPeriodFrames - 1) << "the device went on playing silence";
}

INSTANTIATE_TEST_SUITE_P(, PlayedBufferTest, ::testing::Values(11024u, 11025u, 4410u));

TEST_F(SdlWaveTest, ResetMidBufferStopsAtOnceWithExactlyOneDone)
{
    const std::vector<uint8_t> data = SampleBytes(AudibleVoice(13230));  // 1.2 s
    Load(data);
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    const Clock::time_point played = Clock::now();
    ASSERT_EQ(wave->Play(), 1);
    RunFor(300);
    EXPECT_EQ(done.count, 0);
    const Clock::time_point reset = Clock::now();
    EXPECT_EQ(wave->ResetOutput(), 0u);
    EXPECT_EQ(done.count, 0) << "posted, never delivered inside the call";
    ASSERT_TRUE(RunUntil([&] { return done.count > 0; }, 1000));
    EXPECT_LT(Ms(done.arrivals[0] - reset), 20);
    // Past the buffer's natural end: no second notification.
    RunUntil([&] { return Clock::now() - played > std::chrono::milliseconds(1600); }, 2000);
    EXPECT_EQ(done.count, 1);
    EXPECT_TRUE(done.onGuiThread);
    wave->CloseOutput();

    const std::vector<uint8_t> out = Output();
    const std::vector<uint8_t> head(data.begin(), data.begin() + 4000);
    const ptrdiff_t at = FindOnce(out, head);
    ASSERT_GE(at, 0);
    size_t played_bytes = 0;
    while (static_cast<size_t>(at) + played_bytes < out.size() && played_bytes < data.size() &&
           out[static_cast<size_t>(at) + played_bytes] == data[played_bytes])
        ++played_bytes;
    const double playedMs = 1000.0 * static_cast<double>(played_bytes) / 22050;
    EXPECT_GT(playedMs, 300 - 2 * kPeriodMs);
    EXPECT_LT(playedMs, Ms(reset - played) + 2 * kPeriodMs);
    const size_t stop = static_cast<size_t>(at) + played_bytes;
    // Allow for a zero byte that happens to match the voice.
    EXPECT_TRUE(AllZero(out, stop + 2, out.size() - stop - 2)) << "nothing of the buffer after the reset";
}

TEST_F(SdlWaveTest, DeviceNumberNamingNoDeviceFailsOpenAndLeavesNothingOpen)
{
    Load(SampleBytes(AudibleVoice(100)));
    // The disk driver has one output device: number 0.
    for (int32_t number : {1, 5, -2, INT_MIN, INT_MAX}) {
        profile.WriteProfileInt(Setting::kWavConfig, Setting::kWavOutDevice, number);
        EXPECT_EQ(wave->OpenOutput(&done, 11025, 16, 1), WaveResult::kBadDeviceId) << number;
        EXPECT_EQ(wave->Play(), 0) << number;
        EXPECT_NE(wave->ResetOutput(), 0u) << number;
        wave->CloseOutput();
    }
    for (int32_t number : {-1, 0}) {
        profile.WriteProfileInt(Setting::kWavConfig, Setting::kWavOutDevice, number);
        EXPECT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u) << number;
        wave->CloseOutput();
    }
    EXPECT_EQ(wave->OpenOutput(&done, 22050, 16, 1), WaveResult::kBadFormat);
    RunFor(50);
    EXPECT_EQ(done.count, 0);
}

// Run under AddressSanitizer: the device must not read a buffer once it
// has been released.
TEST_F(SdlWaveTest, BufferCanBeReleasedAfterCloseOutputOrWhilePlaying)
{
    Load(SampleBytes(AudibleVoice(11025)));
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    ASSERT_EQ(wave->Play(), 1);
    RunFor(100);
    wave->ResetOutput();
    wave->CloseOutput();
    Load(SampleBytes(AudibleVoice(11025, 2)));  // releases the first buffer
    RunFor(150);
    EXPECT_EQ(done.count, 1);

    // Loaded over while still playing: kept, and played to its end.
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    ASSERT_EQ(wave->Play(), 1);
    RunFor(100);
    Load(SampleBytes(AudibleVoice(11025, 3)));
    RunFor(150);
    EXPECT_EQ(done.count, 1) << "not cut";
    EXPECT_EQ(wave->BlocksInFlight(), 1u);
    ASSERT_TRUE(RunUntil([&] { return done.count == 2; }, 2000));
    // Released while still queued: handed back first.
    ASSERT_EQ(wave->Play(), 1);
    RunFor(100);
    wave->Free();
    RunFor(50);
    EXPECT_EQ(done.count, 3);

    // Destroyed while playing.
    wave->CloseOutput();
    Load(SampleBytes(AudibleVoice(11025, 7)));
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    ASSERT_EQ(wave->Play(), 1);
    RunFor(100);
    wave.reset();
    RunFor(150);
    EXPECT_EQ(done.count, 4);
}

// What the recitation does: the next clip is loaded and queued while one
// plays. The second's first sample follows the first's last with no silence
// between, both on one device, each reported done in turn once its last
// sample has been heard; the clock places each where it is heard.
TEST_F(SdlWaveTest, ClipsQueuedBehindEachOtherPlayWithoutAGap)
{
    const std::vector<uint8_t> a = SampleBytes(AudibleVoice(3300, 4));  // 299 ms
    std::vector<uint8_t> b = SampleBytes(AudibleVoice(2205, 5));        // 200 ms, and an odd byte
    b.push_back(0x7F);
    const std::vector<uint8_t> c = SampleBytes(AudibleVoice(1000, 6));
    WaveOutputDevice& clock = audio->Output();
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    Load(a);
    ASSERT_EQ(wave->Play(), 1);
    const Clock::time_point queued = Clock::now();
    const int64_t aStart = clock.LastQueuedStartUs(), aEnd = clock.LastQueuedEndUs();
    EXPECT_LT(clock.HeardUs(), aStart) << "nothing of it heard yet";
    EXPECT_EQ(aEnd - aStart, 3300 * 1000000LL / 11025);
    RunFor(100);
    Load(b);
    ASSERT_EQ(wave->Play(), 1);
    EXPECT_EQ(clock.LastQueuedStartUs(), aEnd);
    // Loaded while b waits: a is done by now or soon, b plays on.
    Load(c);
    ASSERT_EQ(wave->Play(), 1);

    // The clock runs with the sound.
    const int64_t h1 = clock.HeardUs();
    const Clock::time_point t1 = Clock::now();
    RunFor(100);
    const double ran = static_cast<double>(clock.HeardUs() - h1) / 1000.0, took = Ms(Clock::now() - t1);
    EXPECT_NEAR(ran, took, kPeriodMs);

    ASSERT_TRUE(RunUntil([&] { return done.count == 3; }, 3000));
    EXPECT_GE(clock.HeardUs(), clock.LastQueuedEndUs() - 1);
    // Each done once its block has been heard, and no later than a period after.
    const double aMs = 3300 * 1000.0 / 11025, bMs = 2206 * 1000.0 / 11025;
    EXPECT_GE(Ms(done.arrivals[0] - queued), aMs);
    EXPECT_LE(Ms(done.arrivals[0] - queued), aMs + 2 * kPeriodMs + 20);
    EXPECT_GE(Ms(done.arrivals[1] - queued), aMs + bMs);
    EXPECT_EQ(audio->Output().OutputDeviceOpenCount(), 1);
    wave->CloseOutput();

    const std::vector<uint8_t> out = Output();
    const ptrdiff_t atA = FindOnce(out, a);
    ASSERT_GE(atA, 0);
    // b right behind a, its odd byte sounded as a whole sample, then c.
    std::vector<uint8_t> abc = a;
    abc.insert(abc.end(), b.begin(), b.end());
    abc.push_back(0);
    abc.insert(abc.end(), c.begin(), c.end());
    EXPECT_EQ(FindOnce(out, abc), atA) << "the three blocks back to back";
}

// Nobody recites: the device closes with the port, or once a title sound
// that plays without the port has ended, and the driver writes no more.
TEST_F(SdlWaveTest, TheOutputDeviceIsOpenOnlyWhileSomethingPlays)
{
    SoundOutput& output = audio->Output();
    const std::string noSound = dir.filePath(QStringLiteral("Missing.WAV")).toStdString();
    EXPECT_FALSE(output.OutputDeviceOpen());

    // The title sound alone: open while it plays (the chime, 400 ms).
    output.PlaySoundAsync(noSound);
    EXPECT_TRUE(output.OutputDeviceOpen());
    ASSERT_TRUE(RunUntil([&] { return !output.OutputDeviceOpen(); }, 2000));

    // The port: from Open to Close.
    Load(SampleBytes(AudibleVoice(2205)));
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    EXPECT_TRUE(output.OutputDeviceOpen());
    ASSERT_EQ(wave->Play(), 1);
    ASSERT_TRUE(RunUntil([&] { return done.count == 1; }, 2000));
    wave->CloseOutput();
    EXPECT_FALSE(output.OutputDeviceOpen());
    RunFor(200);
    const size_t written = ReadFile(DiskFile()).size();
    EXPECT_GT(written, 4410u);
    RunFor(300);
    EXPECT_EQ(ReadFile(DiskFile()).size(), written) << "silence written while nothing plays";

    // The port closed while the title sound plays: open until it has ended.
    output.PlaySoundAsync(noSound);
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    wave->CloseOutput();
    EXPECT_TRUE(output.OutputDeviceOpen());
    ASSERT_TRUE(RunUntil([&] { return !output.OutputDeviceOpen(); }, 2000));
    EXPECT_EQ(output.OutputDeviceOpenCount(), 3);
    EXPECT_EQ(done.count, 1);
}

// A device that stops calling back (paused or closed under the port, as a
// headset pulled out or a sound server gone): its buffers come back as done
// within a second, it takes no more, and opening it again plays.
TEST_F(SdlWaveTest, ALostDeviceHandsItsBuffersBackWithinASecond)
{
    struct Case {
        const char* what;
        void (*lose)(SDL_AudioDeviceID);
    };
    const Case cases[] = {
        {"paused", [](SDL_AudioDeviceID id) { SDL_PauseAudioDevice(id, 1); }},
        {"closed", [](SDL_AudioDeviceID id) { SDL_CloseAudioDevice(id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        done.count = 0;
        done.arrivals.clear();
        Load(SampleBytes(AudibleVoice(22050)));  // 2 s
        ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
        ASSERT_EQ(wave->Play(), 1);
        Load(SampleBytes(AudibleVoice(11025, 2)));
        ASSERT_EQ(wave->Play(), 1);
        RunFor(200);
        const Clock::time_point lost = Clock::now();
        c.lose(audio->OutputDeviceId());
        // 500 ms without a callback is a loss; the rest of the bound is room
        // for a loaded machine (a device that is never given up on fails it).
        ASSERT_TRUE(RunUntil([&] { return done.count == 2; }, 3000));
        EXPECT_LT(Ms(done.arrivals[1] - lost), 1500);
        EXPECT_EQ(wave->Play(), 0) << "a lost device takes nothing more";
        wave->CloseOutput();

        Load(SampleBytes(AudibleVoice(1100, 3)));
        ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
        ASSERT_EQ(wave->Play(), 1);
        ASSERT_TRUE(RunUntil([&] { return done.count == 3; }, 1000));
        EXPECT_GE(Ms(done.arrivals[2] - done.arrivals[1]), 100) << "played, not handed back";
        wave->CloseOutput();
    }
}

TEST_F(SdlWaveTest, TitleSoundIsConvertedAndMixedIntoThePlayingClip)
{
    // 0.4 s of stereo at 22050 Hz: 4000 left, 2000 right, heard as 3000.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 8820; ++i) {
        stereo.push_back(4000);
        stereo.push_back(2000);
    }
    const std::string wav = dir.filePath(QStringLiteral("Title.WAV")).toStdString();
    WriteWav(wav, 22050, 2, stereo);
    const std::vector<int16_t> converted = SdlAudio::LoadSound(wav);
    EXPECT_NEAR(static_cast<double>(converted.size()), 4410, 2);
    ASSERT_GT(converted.size(), 2000u);
    EXPECT_NEAR(converted[converted.size() / 2], 3000, 10);

    Load(SampleBytes(std::vector<int16_t>(16538, 1000)));  // 1.5 s
    ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
    ASSERT_EQ(wave->Play(), 1);
    RunFor(200);
    audio->Output().PlaySoundAsync(wav);
    ASSERT_TRUE(RunUntil([&] { return done.count > 0; }, 3000));
    EXPECT_EQ(audio->Output().OutputDeviceOpenCount(), 1) << "no second device for the title sound";
    wave->CloseOutput();

    const std::vector<uint8_t> out = Output();
    const std::vector<int16_t> samples = Samples(out.data(), out.size() / 2);
    size_t longest = 0, run = 0;
    for (int16_t s : samples) {
        run = std::abs(s - 4000) <= 10 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 4000u) << "clip and title sound summed";
}

TEST_F(SdlWaveTest, TitleSoundThatCannotBeReadPlaysTheDefaultChime)
{
    const std::string notWav = dir.filePath(QStringLiteral("NotAWave.WAV")).toStdString();
    WriteFile(notWav, {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
    const std::vector<uint8_t> chime = SampleBytes(SdlAudio::DefaultChime());
    for (const std::string& path : {dir.filePath(QStringLiteral("Missing.WAV")).toStdString(), notWav}) {
        Renew();
        audio->Output().PlaySoundAsync(path);
        // The clip that follows while it sounds uses the same device.
        Load(SampleBytes(AudibleVoice(100)));
        ASSERT_EQ(wave->OpenOutput(&done, 11025, 16, 1), 0u);
        EXPECT_EQ(audio->Output().OutputDeviceOpenCount(), 1);
        RunFor(static_cast<int>(chime.size() * 1000 / 22050) + 150);
        wave->CloseOutput();
        const std::vector<uint8_t> out = Output();
        EXPECT_GE(FindOnce(out, chime), 0) << path;
    }
}

TEST_F(SdlWaveTest, RecordingFillsTheBufferFromTheCaptureDevice)
{
    // The disk driver records from this file.
    const std::vector<uint8_t> input = SampleBytes(AudibleVoice(22050, 9));
    const std::string inPath = dir.filePath(QStringLiteral("capture.raw")).toStdString();
    WriteFile(inPath, input);
    setenv("SDL_DISKAUDIOFILEIN", inPath.c_str(), 1);

    ClipRequest request;
    request.dataLength = 4410;
    ASSERT_NE(wave->Allocate(request), nullptr);
    ASSERT_EQ(wave->OpenInput(&done, 11025, 16, 1), 0u);
    ASSERT_EQ(wave->StartRecording(0.2, 11025, 16, 1), 0);
    EXPECT_EQ(wave->IsLoaded(), 1);
    RunFor(500);
    wave->StopRecording();
    EXPECT_EQ(wave->SampleCount(), 2205);
    wave->CloseInput();
    const std::vector<uint8_t> recorded(wave->GetBuffer(), wave->GetBuffer() + 4410);
    EXPECT_TRUE(recorded == std::vector<uint8_t>(input.begin(), input.begin() + 4410));
    EXPECT_EQ(done.count, 0);
}

TEST_F(SdlWaveTest, CaptureStreamsTheFedInputSampleForSampleInSmallChunks)
{
    // Two seconds fed to the disk driver; silence follows its end.
    const std::vector<int16_t> input = AudibleVoice(22050, 5);
    const std::string inPath = dir.filePath(QStringLiteral("capture.raw")).toStdString();
    WriteFile(inPath, SampleBytes(input));
    setenv("SDL_DISKAUDIOFILEIN", inPath.c_str(), 1);

    CaptureRing ring;
    std::atomic<int> wakes{0};
    ring.SetWake([&] { ++wakes; });
    ASSERT_EQ(wave->StartCapture(ring), 0u);
    std::vector<int16_t> got;
    size_t largestChunk = 0;
    int64_t lastArrival = 0;
    bool inOrder = true;
    RunUntil([&] {
        ring.TakeWake();
        while (const CaptureRing::Chunk* c = ring.Front()) {
            got.insert(got.end(), c->lostBefore, 0);
            got.insert(got.end(), c->samples.begin(), c->samples.begin() + c->count);
            largestChunk = std::max<size_t>(largestChunk, c->count);
            inOrder = inOrder && c->arrivalNs >= lastArrival;
            lastArrival = c->arrivalNs;
            ring.Release();
        }
        return got.size() >= input.size() + 1000;
    }, 10000);
    wave->StopCapture();
    EXPECT_FALSE(wave->Capturing());
    ASSERT_GE(got.size(), input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<ptrdiff_t>(input.size()), got.end(),
                            [](int16_t s) { return s == 0; }));
    EXPECT_LE(largestChunk, static_cast<size_t>(SdlAudio::kCapturePeriodFrames));
    EXPECT_TRUE(inOrder);
    EXPECT_GT(wakes.load(), 0);
    EXPECT_EQ(ring.LostSamples(), 0u);
}

}  // namespace
