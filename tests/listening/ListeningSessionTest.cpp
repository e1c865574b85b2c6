// The microphone through SDL's disk driver, fed a chant that stands in for a
// learner: the recording written, the follower's steps and how soon after
// each syllable its character was lit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "audio/AudioTestSupport.h"
#include "audio/SdlAudio.h"
#include "audio/VoiceBuffer.h"
#include "listening/ListeningSession.h"
#include "listening/ListeningTestSupport.h"
#include "listening/RecordingReader.h"

using namespace listeningtest;

namespace {

// Lighting times and the session's hearing times are subtracted from each other, so both have to
// come from the steady clock.
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class ListeningSessionTest : public ::testing::Test {
protected:
    // The disk driver records from this file.
    void Feed(const std::vector<int16_t>& samples)
    {
        // SDL's disk driver looks the variable up when the device is opened, so Feed has to come
        // before Begin. The last argument of setenv replaces a path left by an earlier test.
        const std::string path = dir.filePath(QStringLiteral("microphone.raw")).toStdString();
        audiotest::WriteFile(path, audiotest::SampleBytes(samples));
        setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
    }
    // Drains as the window does: when the capture wakes it, on the GUI thread.
    void Wire()
    {
        // The queued call returns at once and leaves Drain to the event loop, so the steps come
        // only while the test runs that loop, as RunUntil does.
        session.SetWake([this] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { session.Drain(); }, Qt::QueuedConnection);
        });
        // The time is taken inside the callback, so it includes the wait for the event loop as
        // well as the follower's own delay.
        session.SetOnAdvance([this](int) { session.MarkLit(SteadyNs()); });
    }
    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // The order of the members matters. The voice buffer refers to the profile and the audio, and
    // the session to the voice buffer, so each is built after what it uses and destroyed before
    // it. The folder goes last, once nothing writes there.
    QTemporaryDir dir;
    audiotest::MapProfile profile;
    SdlAudio audio;
    VoiceBuffer voice{profile, &audio.Output(), &audio.Input()};
    ListeningSession session{voice};
};

TEST_F(ListeningSessionTest, ItRecordsWhatTheMicrophoneHearsSampleForSampleAndFollowsTheLearnerSoon)
{
    // The learner chants at 13 while the pass below is set to 10, and one late phrase and one held
    // character break the even pace. The follower cannot pass by counting time alone.
    learner::Plan plan = SyntheticLearner(13, 31);
    plan.first = 12;
    plan.last = 16;
    plan.latePhrase = 14;
    plan.lateMs = 1200;
    plan.holdPhrase = 15;
    plan.holdChar = 2;
    plan.holdMs = 900;
    plan.leadInMs = 300;
    plan.tailMs = 500;
    const learner::Voice chant = learner::Make(plan);
    Feed(chant.samples);
    Wire();
    ListeningSession::Trouble trouble = ListeningSession::Trouble::None;
    ASSERT_TRUE(session.Begin(true, true, &trouble));
    RecordingTags tags;
    tags.first = 12;
    tags.last = 16;
    tags.speed = 10;
    tags.voice = false;
    tags.follow = true;
    // The pass begins a moment after the microphone opened, as after Start.
    audiotest::RunUntil([] { return false; }, 300);
    ASSERT_TRUE(session.PassStarted(Path("pass.flac"), tags, {12, 16, 10, 0}, &trouble));
    // The disk driver goes on with silence once its file is used up, so the count can pass the
    // chant's length. Waiting for more than that length means every fed sample has been taken.
    ASSERT_TRUE(audiotest::RunUntil([&] { return session.SamplesTaken() > static_cast<int64_t>(chant.samples.size()); },
                                    60000));
    EXPECT_EQ(session.Check(SteadyNs()), ListeningSession::Trouble::None);
    EXPECT_EQ(session.PassEnded(), "pass.flac");
    session.End();

    const std::optional<Recording> written = RecordingReader::Read(Path("pass.flac"));
    ASSERT_TRUE(written);
    // This has to stop the test, because the comparison below reads as many recorded samples as
    // the chant has.
    ASSERT_GE(written->samples.size(), chant.samples.size());
    EXPECT_TRUE(std::equal(chant.samples.begin(), chant.samples.end(), written->samples.begin()))
        << "the recording is what was fed, from its first sample";
    // The wait of 300 ms between Begin and PassStarted is what puts sound before the start of the
    // pass.
    EXPECT_GT(written->tags.passStart, 0) << "what was heard before the pass is in it";
    EXPECT_EQ(written->tags.first, 12);

    const auto& steps = session.Steps();
    // One step for each syllable, none missed or doubled. The loop relies on it when it pairs step
    // i with onset i.
    ASSERT_EQ(steps.size(), chant.onsets.size());
    std::vector<double> latencies;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].place, static_cast<int>(i));
        EXPECT_LE(std::llabs(steps[i].onsetSample - chant.onsets[i]), learner::MsToSamples(60)) << i;
        // The latency counts from the true onset in the chant, not from where the follower placed
        // it, so a late detection is not hidden.
        const std::optional<int64_t> heard = session.HeardAtNs(chant.onsets[i]);
        ASSERT_TRUE(heard);
        // A step that was never marked as lit would give a huge negative latency and pull the
        // median down.
        ASSERT_GT(steps[i].litNs, 0);
        latencies.push_back((steps[i].litNs - *heard) / 1e6);
    }
    const double median = Median(latencies);
    std::printf("onset to lit: median %.1f ms, worst %.1f ms over %zu characters\n", median,
                *std::max_element(latencies.begin(), latencies.end()), latencies.size());
    // The bound is on the median, so one delay by a busy machine does not fail the test. The worst
    // case is only printed.
    EXPECT_LT(median, 60.0);
}

TEST_F(ListeningSessionTest, AMicrophoneThatIsNotThereIsSaidAndNothingIsWritten)
{
    // The device number is set before Begin, which has to refuse it with a trouble of its own.
    profile.ints["WAV Config/WavInDevice"] = 7;
    ListeningSession::Trouble trouble = ListeningSession::Trouble::None;
    EXPECT_FALSE(session.Begin(true, false, &trouble));
    EXPECT_EQ(trouble, ListeningSession::Trouble::NoSuchMicrophone);
    EXPECT_FALSE(session.Active());
    // A pass asked for after the failed Begin must be refused as well, leaving no name to report
    // and no file behind.
    EXPECT_FALSE(session.PassStarted(Path("none.flac"), {}, {}, &trouble));
    EXPECT_EQ(session.PassEnded(), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("none.flac"))));
}

TEST_F(ListeningSessionTest, AMicrophoneThatFallsSilentIsLostAndItsRecordingKept)
{
    Feed(std::vector<int16_t>(11025, 1000));
    Wire();
    ASSERT_TRUE(session.Begin(true, false, nullptr));
    ASSERT_TRUE(session.PassStarted(Path("lost.flac"), {}, {}, nullptr));
    // One second of sound at 11025 samples a second has to be in before the loss, so there is
    // something to keep.
    ASSERT_TRUE(audiotest::RunUntil([&] { return session.SamplesTaken() > 11025; }, 10000));
    // As if its last chunk came long ago.
    EXPECT_EQ(session.Check(SteadyNs() + ListeningSession::kSilentDeviceNs * 2), ListeningSession::Trouble::MicrophoneLost);
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(session.PassEnded(), "lost.flac") << "what it holds is still the pass's";
    const std::optional<Recording> kept = RecordingReader::Read(Path("lost.flac"));
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->samples.size(), 11025u);
}

TEST_F(ListeningSessionTest, ARecordingThatCannotBeMadeIsSaidAndThePassGoesOn)
{
    Feed(std::vector<int16_t>(4000, 500));
    ASSERT_TRUE(session.Begin(true, false, nullptr));
    {
        // The stream closes at the end of this block, so the file is complete on disk before the
        // session tries the same path.
        std::ofstream taken(Path("taken.flac"));
        taken << "another file";
    }
    ListeningSession::Trouble trouble = ListeningSession::Trouble::None;
    EXPECT_FALSE(session.PassStarted(Path("taken.flac"), {}, {}, &trouble));
    EXPECT_EQ(trouble, ListeningSession::Trouble::CannotCreate);
    EXPECT_EQ(session.PassEnded(), "");
    EXPECT_TRUE(session.Active()) << "the microphone stays for the next pass";
    session.End();
}

}  // namespace
