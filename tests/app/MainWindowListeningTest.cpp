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
#include <cstdlib>

#include "app/MainWindow.h"
#include "audio/AudioTestSupport.h"
#include "core/CommandIds.h"
#include "listening/RecordingList.h"
#include "listening/RecordingsFolder.h"
#include "support/ToneClips.h"

namespace {

void ClearSettings()
{
    QSettings().clear();
    QSettings().sync();
}

void ClearRecordings()
{
    QDir(RecordingsFolder()).removeRecursively();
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
        EXPECT_FALSE(f.frame.CommandStateOf(Command::kToggleRecording).enabled);
        EXPECT_FALSE(f.frame.CommandStateOf(Command::kToggleFollow).enabled);
        f.frame.close();
    }
    ClearSettings();
}

TEST(ListeningFrame, ARecordedRecitationLeavesItsRecordingLinkedToItsRowSampleForSample)
{
    ClearSettings();
    ClearRecordings();
    QSettings().setValue(QStringLiteral("Listening/Record"), 1);
    QSettings().setValue(QStringLiteral("Practice/FirstPhrase"), 4);
    QSettings().setValue(QStringLiteral("Practice/LastPhrase"), 5);
    QSettings().sync();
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

TEST(ListeningFrame, WithoutAMicrophoneTheRecitationGoesOnAndTheItemSaysWhy)
{
    ClearSettings();
    ClearRecordings();
    QSettings().setValue(QStringLiteral("Listening/Record"), 1);
    QSettings().setValue(QStringLiteral("Practice/FirstPhrase"), 4);
    QSettings().setValue(QStringLiteral("Practice/LastPhrase"), 4);
    QSettings().sync();
    ToneClips clips(4410);
    Frame f;
    f.Recite();
    QSqlQuery q(f.frame.Record().Database().Connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT completed FROM recitations ORDER BY id DESC LIMIT 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1) << "recited to its end all the same";
    EXPECT_TRUE(f.frame.ActionOf(Command::kToggleRecording)->text().contains(QStringLiteral("マイクがありません")))
        << f.frame.ActionOf(Command::kToggleRecording)->text().toStdString();
    EXPECT_TRUE(RecordingList::In(RecordingsFolder().toStdString()).empty());

    // A microphone again: the item says nothing more.
    Microphone microphone(audiotest::AudibleVoice(11025 * 3, 4));
    f.Recite();
    EXPECT_EQ(f.frame.ActionOf(Command::kToggleRecording)->text(), QStringLiteral("録音(&C)"));
    EXPECT_EQ(RecordingList::In(RecordingsFolder().toStdString()).size(), 1u);
    ClearRecordings();
    ClearSettings();
}

}  // namespace
