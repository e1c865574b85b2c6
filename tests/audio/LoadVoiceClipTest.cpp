// The main frame's clip loader and a recitation that sounds, with clip
// files of the test's own in the module directory.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "core/CommandIds.h"
#include "audio/AudioTestSupport.h"
#include "platform/ModuleDirectory.h"
#include "support/HostileFiles.h"

using namespace audiotest;

namespace {


ptrdiff_t Find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, ptrdiff_t from = 0)
{
    auto at = std::search(hay.begin() + from, hay.end(), needle.begin(), needle.end());
    return at == hay.end() ? -1 : at - hay.begin();
}

class MainFrameAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetModuleDirectoryForTesting(dir.path().toStdString());
        frame = std::make_unique<MainWindow>();
    }
    void TearDown() override { SetModuleDirectoryForTesting(""); }

    std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    // The device's file is complete once the frame and its audio are gone.
    std::vector<uint8_t> Output()
    {
        frame.reset();
        return ReadFile(std::getenv("SDL_DISKAUDIOFILE"));
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> frame;
};

TEST_F(MainFrameAudioTest, LoadVoiceClipReadsTheClipWithTheFramesOptions)
{
    std::vector<uint8_t> voice = SampleBytes(AudibleVoice(1000));
    std::vector<uint8_t> file = ClipBytes(2000, voice);
    file.insert(file.end(), 20, 0xEE);
    WriteFile(Path("V07.KVV"), file);

    struct Case {
        const char* what;
        std::function<void(RecitationOptions&)> set;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"defaults", [](RecitationOptions&) {}, 2000},
        {"speed 20", [](RecitationOptions& o) { o.speedSwitch = 1; o.speedValue = 20; }, 4000},
        {"speed value without its switch", [](RecitationOptions& o) { o.speedValue = 20; }, 2000},
        {"pause 3", [](RecitationOptions& o) { o.pauseValue = 3; }, 2000 + 6615},
        {"echo 2 times", [](RecitationOptions& o) { o.echoSwitch = 1; o.echoTimes = 2; }, 2000 + 5286},
    };
    for (const Case& c : cases) {
        frame->Controller().Options() = RecitationOptions{};
        c.set(frame->Controller().Options());
        ASSERT_EQ(frame->LoadVoiceClip(Path("V07.KVV")), 1) << c.what;
        EXPECT_EQ(frame->Voice().GetByteLength(), c.bytes) << c.what;
    }
    frame->Controller().Options() = RecitationOptions{};
    ASSERT_EQ(frame->LoadVoiceClip(Path("V07.KVV")), 1);
    const uint8_t* data = frame->Voice().GetBuffer();
    EXPECT_TRUE(std::equal(voice.begin(), voice.end(), data)) << "exactly the file's data";
}

TEST_F(MainFrameAudioTest, LoadVoiceClipFailsOnMissingShortAndTruncatedFiles)
{
    WriteFile(Path("empty.KVV"), ClipBytes(0, {}));
    WriteFile(Path("three.KVV"), {1, 0, 0});
    WriteFile(Path("short.KVV"), ClipBytes(1000, SampleBytes(AudibleVoice(499))));
    WriteFile(Path("huge.KVV"), ClipBytes(0xFFFFFFFFu, SampleBytes(AudibleVoice(10))));
    EXPECT_EQ(frame->LoadVoiceClip(Path("empty.KVV")), 1);
    EXPECT_EQ(frame->Voice().GetByteLength(), 0u);
    EXPECT_EQ(frame->LoadVoiceClip(Path("missing.KVV")), 0);
    EXPECT_EQ(frame->LoadVoiceClip(Path("three.KVV")), 0);
    EXPECT_EQ(frame->LoadVoiceClip(Path("short.KVV")), 0);
    EXPECT_EQ(frame->LoadVoiceClip(Path("huge.KVV")), 0);
    EXPECT_EQ(frame->LoadVoiceClip(dir.path().toStdString()), 0) << "a folder";
}

// A FIFO without a writer or a device in place of a clip fails at once, as
// a missing clip does, instead of holding the GUI thread in open().
TEST_F(MainFrameAudioTest, LoadVoiceClipRefusesSpecialFilesAtOnce)
{
    ASSERT_TRUE(hostile::MakeFifo(Path("V00.KVV")));
    for (const std::string& path : {Path("V00.KVV"), std::string("/dev/zero")}) {
        int32_t loaded = -1;
        // The frame is only read here, while the test's thread waits.
        EXPECT_TRUE(hostile::FinishesWithin(2000, [&] { loaded = frame->LoadVoiceClip(path); }, {Path("V00.KVV")}))
            << path;
        EXPECT_EQ(loaded, 0) << path;
    }
}

TEST_F(MainFrameAudioTest, RecitationSoundsEveryClipInTurnAndAMissingClipEndsItQuietly)
{
    std::vector<std::vector<uint8_t>> clips;
    for (int n = 0; n < 3; ++n) {
        clips.push_back(SampleBytes(AudibleVoice(1600, 20 + static_cast<uint32_t>(n))));
        char name[16];
        std::snprintf(name, sizeof name, "V%02d.KVV", n);
        WriteFile(Path(name), ClipBytes(static_cast<uint32_t>(clips.back().size()), clips.back()));
    }
    frame->OnCommand(Command::kStart);
    // The output opens with Start, before the first clip is due.
    EXPECT_TRUE(frame->Sound().Current().OutputDeviceOpen());
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Reciting; }, 2000));
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Idle; }, 5000));
    EXPECT_EQ(frame->Controller().CurrentPhrase(), 3) << "ended at the missing clip";
    EXPECT_FALSE(frame->Sound().Current().OutputDeviceOpen()) << "no sound stream held while idle";

    const std::vector<uint8_t> out = Output();
    ptrdiff_t at = 0;
    for (size_t n = 0; n < clips.size(); ++n) {
        at = Find(out, clips[n], at);
        ASSERT_GE(at, 0) << "clip " << n << " in order";
        at += static_cast<ptrdiff_t>(clips[n].size());
    }
}

// The device goes away under a recitation (here: paused behind its back):
// the recitation ends quietly within a second, and Start works again.
TEST_F(MainFrameAudioTest, ALostDeviceEndsTheRecitationWithinASecond)
{
    for (int n = 0; n < 4; ++n) {
        const std::vector<uint8_t> clip = SampleBytes(AudibleVoice(22050, 40 + static_cast<uint32_t>(n)));
        char name[16];
        std::snprintf(name, sizeof name, "V%02d.KVV", n);
        WriteFile(Path(name), ClipBytes(static_cast<uint32_t>(clip.size()), clip));
    }
    frame->OnCommand(Command::kStart);
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Reciting; }, 2000));
    RunUntil([] { return false; }, 500);
    QElapsedTimer sinceLost;
    sinceLost.start();
    SDL_PauseAudioDevice(frame->Sound().Sdl().OutputDeviceId(), 1);
    // The watch gives up after 500 ms without a callback; without it the
    // recitation would never end. The bound leaves a loaded machine room to
    // schedule the watch and the GUI thread.
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Idle; }, 3000));
    EXPECT_LT(sinceLost.elapsed(), 1500);
    EXPECT_EQ(frame->Controller().CurrentPhrase(), 0) << "ends with the phrase that was sounding";
    EXPECT_TRUE(frame->CommandStateOf(Command::kStart).enabled);

    frame->OnCommand(Command::kStart);
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Reciting; }, 2000));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(frame->Controller().CurrentPhrase(), 0);
    EXPECT_EQ(frame->Controller().RecitationState(), RecitationController::Reciting);
}

TEST_F(MainFrameAudioTest, StopCutsTheClipAtOnce)
{
    const std::vector<uint8_t> clip = SampleBytes(AudibleVoice(33075, 30));  // 3 s
    WriteFile(Path("V00.KVV"), ClipBytes(static_cast<uint32_t>(clip.size()), clip));
    frame->OnCommand(Command::kStart);
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Reciting; }, 2000));
    RunUntil([] { return false; }, 300);
    QElapsedTimer sinceStop;
    sinceStop.start();
    frame->OnCommand(Command::kStop);
    // The clip still had 2.7 s to play: a stop that waited for it would take
    // that long. A second leaves a loaded machine room to schedule the
    // threads; that no more of the clip sounded is checked in the output.
    ASSERT_TRUE(RunUntil([&] { return frame->Controller().RecitationState() == RecitationController::Idle; }, 1000));
    EXPECT_LT(sinceStop.elapsed(), 1000);
    RunUntil([] { return false; }, 200);

    const std::vector<uint8_t> out = Output();
    const std::vector<uint8_t> head(clip.begin(), clip.begin() + 4000);
    EXPECT_GE(Find(out, head), 0);
    const std::vector<uint8_t> tail(clip.end() - 20000, clip.end());
    EXPECT_LT(Find(out, tail), 0) << "the rest of the clip never sounded";
}

}  // namespace
