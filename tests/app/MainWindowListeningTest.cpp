// Listening in the main frame: 録音 and 追唱 as settings, a recorded
// recitation whose recording lies in the recordings folder linked to its
// row, and a recitation that goes on without a microphone, its item saying
// why.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/MainWindow.h"
#include "audio/AudioTestSupport.h"
#include "core/CommandIds.h"
#include "listening/RecordingList.h"
#include "listening/RecordingsFolder.h"
#include "support/LearnerVoice.h"
#include "support/ToneClips.h"

namespace {

void ClearSettings()
{
    QSettings().clear();
    QSettings().sync();
}

void ClearRecordings()
{
    // Tests count the files in this folder, so one left by an earlier test would break the counts.
    QDir(RecordingsFolder()).removeRecursively();
}

// Fresh settings but for the listening options and the passage.
void Settle(bool record, bool follow, int first, int last)
{
    // Clearing comes first, as it would wipe the values written below. Call this before a Frame is
    // built: the window reads its settings as it starts.
    ClearSettings();
    ClearRecordings();
    QSettings settings;
    settings.setValue(QStringLiteral("Listening/Record"), record ? 1 : 0);
    settings.setValue(QStringLiteral("Listening/Follow"), follow ? 1 : 0);
    settings.setValue(QStringLiteral("Practice/FirstPhrase"), first);
    settings.setValue(QStringLiteral("Practice/LastPhrase"), last);
    settings.sync();
}

// The disk driver's capture reads this file while the test lasts.
class Microphone {
public:
    explicit Microphone(const std::vector<int16_t>& samples)
        : m_old(std::getenv("SDL_DISKAUDIOFILEIN"))
    {
        const std::string path = m_dir.filePath(QStringLiteral("microphone.raw")).toStdString();
        audiotest::WriteFile(path, audiotest::SampleBytes(samples));
        setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
    }
    // The body runs before the members are destroyed, so the variable stops naming the file before
    // m_dir deletes it.
    ~Microphone() { setenv("SDL_DISKAUDIOFILEIN", m_old.c_str(), 1); }

private:
    QTemporaryDir m_dir;
    std::string m_old;
};

struct Frame {
    Frame()
    {
        EXPECT_TRUE(frame.LoadFrame());
        frame.show();
        QApplication::processEvents();
    }
    // Runs one recitation from start to end. qWaitFor keeps the event loop turning, which moves
    // the state on; its results are dropped, so a timeout shows only in what the caller checks
    // afterwards.
    void Recite()
    {
        frame.OnCommand(Command::kStart);
        (void)QTest::qWaitFor([&] { return frame.Controller().RecitationState() == RecitationController::Reciting; }, 3000);
        (void)QTest::qWaitFor([&] { return frame.Controller().RecitationState() == RecitationController::Idle; }, 10000);
    }
    MainWindow frame;
};

TEST(ListeningFrame, RecordAndFollowAreCheckedKeptInTheirSectionAndWaitForTheRecitation)
{
    ClearSettings();
    {
        Frame f;
        for (int id : {Command::kToggleRecording, Command::kToggleFollow}) {
            EXPECT_FALSE(f.frame.CommandStateOf(id).checked);
            f.frame.OnCommand(id);
            EXPECT_TRUE(f.frame.CommandStateOf(id).checked);
        }
    }
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Listening/Record")).toInt(), 1);
    EXPECT_EQ(settings.value(QStringLiteral("Listening/Follow")).toInt(), 1);
    {
        Frame f;
        EXPECT_TRUE(f.frame.CommandStateOf(Command::kToggleRecording).checked) << "read back at start-up";
        ToneClips clips(11025);
        f.frame.OnCommand(Command::kStart);
        // No wait separates this from Start, so the recitation is still starting: the options are
        // locked by the command itself, not by the first sound.
        EXPECT_FALSE(f.frame.CommandStateOf(Command::kToggleRecording).enabled);
        EXPECT_FALSE(f.frame.CommandStateOf(Command::kToggleFollow).enabled);
        // clips was declared after f and is destroyed before it, so the frame is closed while the
        // clips still exist.
        f.frame.close();
    }
    ClearSettings();
}

TEST(ListeningFrame, ARecordedRecitationLeavesItsRecordingLinkedToItsRowSampleForSample)
{
    Settle(true, false, 4, 5);
    // Four seconds at 11025 samples a second, far more than two phrases of 0.4 s need. The
    // comparison below walks voice by the recording's length, so voice must not be the shorter of
    // the two.
    const std::vector<int16_t> voice = audiotest::AudibleVoice(11025 * 4, 3);
    Microphone microphone(voice);
    ToneClips clips(4410);  // 0.4 s a phrase
    Frame f;
    f.Recite();

    const std::vector<RecordingEntry> recordings = RecordingList::In(RecordingsFolder().toStdString());
    ASSERT_EQ(recordings.size(), 1u);
    const std::optional<Recording> written = RecordingReader::Read(recordings[0].path);
    ASSERT_TRUE(written);
    ASSERT_GT(written->samples.size(), 11025u / 2) << "the pass and the moment before it";
    EXPECT_TRUE(std::equal(written->samples.begin(), written->samples.end(), voice.begin()))
        << "what the microphone heard, from its first sample";
    EXPECT_EQ(written->tags.first, 4);
    EXPECT_EQ(written->tags.last, 5);
    EXPECT_TRUE(written->tags.voice);

    QSqlQuery q(f.frame.Record().Database().Connection());
    // The inner join yields a row only where the recording's recitation id names an existing
    // recitation, so a row here proves the link; the second next() below shows there is no other.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT r.file, t.started_at, t.completed FROM recordings r"
                                      " JOIN recitations t ON t.id = r.recitation")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().toStdString(), recordings[0].name);
    EXPECT_EQ(q.value(1).toString().toStdString(), written->tags.started) << "named and tagged by its row's start";
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_FALSE(q.next());
    ClearRecordings();
    ClearSettings();
}

// The first recitation runs with no Microphone object. The second uses the same frame with one in
// place, which shows that the microphone is looked for again at a later start, not once per
// window.
TEST(ListeningFrame, WithoutAMicrophoneTheRecitationGoesOnAndTheItemSaysWhy)
{
    Settle(true, false, 4, 4);
    ToneClips clips(4410);
    Frame f;
    f.Recite();
    QSqlQuery q(f.frame.Record().Database().Connection());
    // The newest row is this recitation's, whatever rows earlier ones left in the record.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT completed FROM recitations ORDER BY id DESC LIMIT 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1) << "recited to its end all the same";
    EXPECT_TRUE(f.frame.ActionOf(Command::kToggleRecording)->text().contains(QStringLiteral("マイクがありません")))
        << f.frame.ActionOf(Command::kToggleRecording)->text().toStdString();
    EXPECT_TRUE(RecordingList::In(RecordingsFolder().toStdString()).empty());

    // A microphone again: the item says nothing more.
    Microphone microphone(audiotest::AudibleVoice(11025 * 3, 4));
    f.Recite();
    EXPECT_EQ(f.frame.ActionOf(Command::kToggleRecording)->text(), QStringLiteral("録音(&N)"));
    EXPECT_EQ(RecordingList::In(RecordingsFolder().toStdString()).size(), 1u);
    ClearRecordings();
    ClearSettings();
}

TEST(ListeningFrame, FollowWithoutAMicrophoneIsTheVoiceOffAndItsItemSaysWhy)
{
    Settle(false, true, 4, 4);
    ToneClips clips(4410);
    Frame f;
    f.frame.OnCommand(Command::kStart);
    // Checked with no wait after Start: the fallback from following to voice off is settled within
    // the command.
    EXPECT_FALSE(f.frame.Controller().Following());
    EXPECT_TRUE(f.frame.Controller().VoiceOff()) << "the characters light at the voice's times, without it";
    (void)QTest::qWaitFor([&] { return f.frame.Controller().RecitationState() == RecitationController::Idle; }, 10000);
    QSqlQuery q(f.frame.Record().Database().Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT completed FROM recitations ORDER BY id DESC LIMIT 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_TRUE(f.frame.ActionOf(Command::kToggleFollow)->text().contains(QStringLiteral("マイクがありません")));
    EXPECT_EQ(f.frame.ActionOf(Command::kToggleRecording)->text(), QStringLiteral("録音(&N)")) << "it was not asked to record";
    ClearSettings();
}

// How the highlight stood against a learner fed to the microphone.
struct Followed {
    double withinOne = 0;      // share of the onsets at which it was within one character
    // -1000 lies below any real lead, so the first step replaces it. With no steps it stays, and
    // the latencies stay 0; withinOne is then the figure that fails, as lit() gives -1 throughout,
    // which is within one of character 0 alone.
    int mostAhead = -1000;     // characters ahead of the learner, at worst
    // Time from hearing a character to lighting it; negative where the highlight came first.
    double medianLatencyMs = 0;
    double worstLatencyMs = 0;
    size_t steps = 0;
};

// Feeds the chant to the microphone, lets the application follow it to the end, then holds the
// session's steps against the chant's true onsets. Both are compared on the steady clock, and a
// character's index counts from the start of the passage.
Followed FollowThrough(const learner::Plan& plan, int voiceSpeed)
{
    Settle(false, true, plan.first, plan.last);
    QSettings settings;
    settings.setValue(QStringLiteral("Speed/Enable"), voiceSpeed == 10 ? 0 : 1);
    settings.setValue(QStringLiteral("Speed/val"), voiceSpeed);
    settings.sync();
    const learner::Voice chant = learner::Make(plan);
    Microphone microphone(chant.samples);
    Frame f;
    f.frame.OnCommand(Command::kStart);
    EXPECT_TRUE(f.frame.Controller().Following()) << "the microphone hears the learner";
    (void)QTest::qWaitFor([&] { return f.frame.Controller().RecitationState() == RecitationController::Idle; },
                          static_cast<int>(chant.samples.size() * 1000 / learner::kRate) + 10000);
    const ListeningSession& session = f.frame.Listener().Session();
    const auto& steps = session.Steps();
    Followed r;
    r.steps = steps.size();
    // Where the learner truly was, and where the highlight was, at a moment
    // of the steady clock.
    std::vector<int64_t> heard;
    for (int64_t onset : chant.onsets) heard.push_back(session.HeardAtNs(onset).value_or(INT64_MAX));
    // The last onset at or before ns, or -1 before the first. With onsets at 100, 200 and 300, ns
    // = 200 makes upper_bound stop at index 2 and gives 1. The search needs heard in ascending
    // order.
    auto truth = [&](int64_t ns) {
        return static_cast<int>(std::upper_bound(heard.begin(), heard.end(), ns) - heard.begin()) - 1;
    };
    // Later steps overwrite earlier ones, so the result is the place of the last step lit by ns,
    // even if it moved back; -1 means nothing was lit yet.
    auto lit = [&](int64_t ns) {
        int at = -1;
        for (const auto& s : steps)
            if (s.litNs <= ns) at = s.place;
        return at;
    };
    int within = 0;
    // The highlight gets 60 ms after the onset to respond. For character 5 a highlight on 4, 5 or
    // 6 counts.
    for (size_t i = 0; i < heard.size(); ++i)
        if (std::abs(lit(heard[i] + 60000000) - static_cast<int>(i)) <= 1) ++within;
    r.withinOne = static_cast<double>(within) / static_cast<double>(heard.size());
    std::vector<double> latencies;
    for (const auto& s : steps) {
        // Measured at the moment of lighting: place 7 lit while the learner is at 5 gives 2, and a
        // negative value means behind.
        r.mostAhead = std::max(r.mostAhead, s.place - truth(s.litNs));
        // A place past the last onset has no time to compare with, so it gives no latency, though
        // it still counts in mostAhead.
        if (s.place < static_cast<int>(heard.size())) latencies.push_back((s.litNs - heard[static_cast<size_t>(s.place)]) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        r.medianLatencyMs = latencies[latencies.size() / 2];
        r.worstLatencyMs = latencies.back();
    }
    ClearSettings();
    return r;
}

TEST(ListeningFrame, TheHighlightFollowsALearnerFedToTheMicrophoneAtAnotherPace)
{
    // speed is the learner's pace, voiceSpeed the application's own setting. They differ in both
    // cases, so a highlight that merely kept the voice's times would drift away from the learner.
    struct Case {
        const char* what;
        int speed, first, last, voiceSpeed;
        char clips;  // V: the clips with their knock; W: the voice alone
    };
    for (const Case& c : {Case{"learner at 13, voice at 10", 13, 0, 7, 10, 'V'},
                          Case{"learner at 17 without a knock, voice at 13", 17, 22, 27, 13, 'W'}}) {
        SCOPED_TRACE(c.what);
        learner::Plan plan;
        plan.speed = c.speed;
        plan.first = c.first;
        plan.last = c.last;
        plan.clipDir = VELMORA_CLIPS_DIR;
        plan.clipLetter = c.clips;
        plan.leadInMs = 500;
        // The late phrase and the held one fall inside both passages: 2 and 4 of 0 to 7, 24 and 26
        // of 22 to 27.
        plan.latePhrase = c.first + 2;  // a phrase started late
        plan.lateMs = 1800;
        plan.holdPhrase = c.first + 4;  // a character held long
        plan.holdChar = 1;
        plan.holdMs = 1400;
        const Followed r = FollowThrough(plan, c.voiceSpeed);
        std::printf("%s: %zu steps, within one at %.1f %% of the onsets, at most %d ahead; onset to lit median %.1f ms, worst %.1f ms\n",
                    c.what, r.steps, 100 * r.withinOne, r.mostAhead, r.medianLatencyMs, r.worstLatencyMs);
        EXPECT_GE(r.withinOne, 0.95);
        EXPECT_LE(r.mostAhead, 2);
        EXPECT_LT(r.medianLatencyMs, 60.0);
    }
}

}  // namespace
