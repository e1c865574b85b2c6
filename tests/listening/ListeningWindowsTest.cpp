// The listening windows on Qt's offscreen platform: the pace chart and its
// PNG, the recordings in the record window, and a recording played with its
// text through SDL's disk driver.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "audio/AudioTestSupport.h"
#include "audio/SdlAudio.h"
#include "listening/ListeningTestSupport.h"
#include "listening/PaceChart.h"
#include "listening/PaceChartWindow.h"
#include "listening/PlaybackWindow.h"
#include "listening/RecordingSignal.h"
#include "listening/RecordingWriter.h"
#include "listening/RecordingsPanel.h"
#include "recitation/RecitationView.h"
#include "record/PracticeRecord.h"
#include "platform/DescriptorWatch.h"

using namespace listeningtest;

namespace {

// The pace of a whole sutra chanted a third slower than the voice.
PaceFigures SomeFigures()
{
    // The lambda runs on the first call only, since a static local is initialised once. Later
    // calls in the same process get a copy of the same figures, and the fixed seed 41 asks for the
    // same chant in each run.
    static const PaceFigures figures = [] {
        const learner::Voice voice = learner::Make(LearnerOfClips(13, 41));
        return PaceFigures::Of(FollowAnalysis::Of(voice.samples, {0, 53, 10, 0}));
    }();
    return figures;
}

// Counts pixels of exactly this colour, with the alpha byte masked off on both sides. Blended edge
// pixels do not match, so the callers compare against loose lower bounds rather than exact areas.
int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

TEST(PaceChartTest, TheChartShowsBothPacesAndTheSpreadAndIsWrittenAsPngWholeOrNotAtAll)
{
    const PaceFigures figures = SomeFigures();
    const QImage chart = PaceChart::Draw(figures, QStringLiteral("2025-04-01 06:30 ・第0〜53句"));
    // Phrases 0 to 53 make 54 columns of at least 16 pixels each, so the chart must be 864 pixels
    // wide or more.
    EXPECT_GE(chart.width(), 54 * 16);
    EXPECT_LE(chart.width(), 1200);
    EXPECT_GT(CountColour(chart, qRgb(0xB8, 0xB8, 0xB8)), 2000) << "the voice's bars";
    EXPECT_GT(CountColour(chart, qRgb(0xC0, 0x30, 0x1C)), 500) << "the learner's line";
    EXPECT_GT(CountColour(chart, qRgb(0x2A, 0x7F, 0x86)), 100) << "the spread";
    EXPECT_TRUE(PaceChart::Summary(figures).contains(QStringLiteral("字/分")));

    QTemporaryDir dir;
    PaceChartWindow window(figures, QStringLiteral("title"));
    const QString path = dir.filePath(QStringLiteral("pace.png"));
    ASSERT_TRUE(window.ExportTo(path));
    EXPECT_TRUE(window.ExportedText().contains(QStringLiteral("書き出しました")));
    // The reader gives the size stored in the file, so this checks what reached the disk and not
    // the image the window holds.
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), window.Chart().size());

    // A folder that is not there: nothing is written and the window says so.
    EXPECT_FALSE(window.ExportTo(dir.filePath(QStringLiteral("none/pace.png"))));
    EXPECT_TRUE(window.ExportedText().contains(QStringLiteral("書き出せませんでした")));
    // A file that was there is replaced whole.
    QFile old(path);
    // Opening with WriteOnly truncates the PNG, and the 14 bytes written next are no image. The
    // size read at the end can therefore only come from the second export.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older chart");
    old.close();
    ASSERT_TRUE(window.ExportTo(path));
    EXPECT_EQ(QImageReader(path).size(), window.Chart().size());
}

TEST(PaceChartTest, APassageOfAFewPhrasesGetsWideColumnsAndAnUnheardOneNoLine)
{
    PaceFigures few;
    // Phrase 3 has 4 intervals, phrase 4 was not heard and has none, and phrase 5 has 3. The
    // unheard one still carries the voice's pace of 171, so its column has a bar but no learner's
    // point.
    few.phrases = {{3, 4, 150, 171, 5}, {4, 0, 0, 171, 0}, {5, 3, 160, 171, 8}};
    // The whole passage belongs to no single phrase, hence -1, and its 7 intervals are the 4 and 3
    // of the heard phrases.
    few.whole = {-1, 7, 155, 171, 6};
    const QImage chart = PaceChart::Draw(few, QStringLiteral("title"));
    // Three columns at the 16 pixels of the full chart would come to 48, so a short passage needs
    // this minimum width.
    EXPECT_GE(chart.width(), 640);
    EXPECT_GT(CountColour(chart, qRgb(0xC0, 0x30, 0x1C)), 20);
    PaceFigures none;
    // With no interval anywhere there is no pace of the learner's to sum up. The summary must say
    // so in words, and drawing must still give an image rather than a null one.
    none.phrases = {{3, 0, 0, 171, 0}};
    EXPECT_TRUE(PaceChart::Summary(none).contains(QStringLiteral("聞き取れません")));
    EXPECT_FALSE(PaceChart::Draw(none, QStringLiteral("title")).isNull());
}

class RecordingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before Write is called, because the writer does not create
        // missing folders. The database lies beside it, not in it, so it is not among the files
        // the panel looks through.
        ASSERT_TRUE(QDir().mkpath(Folder()));
        record = std::make_unique<PracticeRecord>(dir.filePath(QStringLiteral("practice.sqlite")));
    }
    QString Folder() const { return dir.filePath(QStringLiteral("recordings")); }
    // A recording of the given length, closed (or left as a kill leaves it).
    void Write(const char* name, size_t samples, bool follow)
    {
        RecordingWriter w;
        RecordingTags tags;
        tags.first = 2;
        tags.last = 4;
        tags.follow = follow;
        // The voice is on exactly when the learner is not following, so the one argument yields
        // both kinds of row the panel names.
        tags.voice = !follow;
        tags.started = "2025-04-01T06:30:00+09:00";
        // A failed ASSERT leaves only this helper, and the test that called it runs on.
        ASSERT_TRUE(w.Open((Folder() + QLatin1Char('/') + QString::fromUtf8(name)).toStdString(), tags));
        const std::vector<int16_t> s = recordingtest::Signal(samples);
        w.Append(s.data(), s.size());
        w.Close();
    }
    // Adds a recitation that refers to the recording by bare file name, without the folder. The
    // recitation starts and ends now, which has nothing to do with the date in the file's name.
    void Link(const char* name, bool completed)
    {
        RecitationEntry e;
        e.startedAt = QDateTime::currentDateTime();
        e.endedAt = e.startedAt;
        e.completed = completed;
        e.phrasesHeard = 2;
        e.recording = QString::fromUtf8(name);
        ASSERT_TRUE(record->Add(e));
    }
    QStringList Row(RecordingsPanel& panel, int row)
    {
        QStringList texts;
        const QTreeWidgetItem* item = panel.List().topLevelItem(row);
        // A row that does not exist gives a null item and so an empty list. Callers that index the
        // result must check the panel's count first.
        for (int c = 0; item && c < item->columnCount(); ++c) texts << item->text(c);
        return texts;
    }

    // Members are destroyed in reverse order, so the record is gone before the temporary folder
    // that holds its database is removed. The panels are locals of the tests and go before either.
    QTemporaryDir dir;
    std::unique_ptr<PracticeRecord> record;
    audiotest::MapProfile profile;
    SdlAudio audio;
};

TEST_F(RecordingsPanelTest, EveryRecordingIsListedNewestFirstWithItsSizeAndRecitationAndNothingElse)
{
    // At 11025 samples a second these are 65 and 3 seconds, shown below as 1:05 and 0:03. Both
    // files carry the same start tag, so their order cannot come from that tag.
    Write("2025-04-01_06-30-00.flac", 11025 * 65, false);
    Write("2025-04-02_07-00-00.flac", 11025 * 3, true);
    Link("2025-04-01_06-30-00.flac", true);
    // Not recordings of ours, or not files in the folder.
    QFile other(Folder() + QStringLiteral("/notes.flac"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a recording");
    other.close();
    // The link leads to a good recording and the folder has the right ending, yet neither may add
    // a row to the two expected.
    ASSERT_TRUE(QFile::link(Folder() + QStringLiteral("/2025-04-01_06-30-00.flac"), Folder() + QStringLiteral("/link.flac")));
    ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/folder.flac")));

    RecordingsPanel panel(record->Database(), Folder(), profile, audio.Output());
    ASSERT_EQ(panel.Count(), 2);
    const QStringList newest = Row(panel, 0), older = Row(panel, 1);
    EXPECT_EQ(newest[1], "第2〜4句");
    EXPECT_EQ(newest[2], "0:03");
    EXPECT_EQ(newest[4], "追唱");
    EXPECT_EQ(newest[5], "記録なし");
    EXPECT_EQ(older[0], "2025-04-01 06:30");
    EXPECT_EQ(older[2], "1:05");
    // The size depends on how well the signal compresses, so only the unit is checked.
    EXPECT_TRUE(older[3].endsWith(QStringLiteral("MB"))) << older[3].toStdString();
    EXPECT_EQ(older[4], "声あり");
    EXPECT_EQ(older[5], "完了");
    EXPECT_TRUE(panel.NoteText().contains(QDir::toNativeSeparators(Folder())));
    EXPECT_TRUE(panel.NoteText().contains(QStringLiteral("ほかへ送られることはありません")));
}

TEST_F(RecordingsPanelTest, ARecordingIsDeletedOnlyAfterTheLearnerSaysSoAndItsLinkGoesWithIt)
{
    Write("2025-04-01_06-30-00.flac", 2000, false);
    Link("2025-04-01_06-30-00.flac", false);
    RecordingsPanel panel(record->Database(), Folder(), profile, audio.Output());
    ASSERT_EQ(panel.Count(), 1);
    QString asked;
    // The answer is given by the callback instead of a dialog, which would wait for a click. It
    // writes to a local by reference, so that local must outlive the panel's use of it.
    panel.SetAsk([&](const QString& question) {
        asked = question;
        return false;
    });
    // Nothing was selected by the test, so this relies on the panel having selected its only row
    // itself.
    EXPECT_FALSE(panel.DeleteSelected());
    EXPECT_TRUE(asked.contains(QStringLiteral("削除しますか")));
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("/2025-04-01_06-30-00.flac")));

    panel.SetAsk([](const QString&) { return true; });
    EXPECT_TRUE(panel.DeleteSelected());
    EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("/2025-04-01_06-30-00.flac")));
    EXPECT_EQ(panel.Count(), 0);
    QSqlQuery q(record->Database().Connection());
    // Both counts come back as columns of a single row, so one call of next is enough.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM recordings), (SELECT count(*) FROM recitations)")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "the link went with the file";
    EXPECT_EQ(q.value(1).toInt(), 1) << "the practice itself stays in the record";
    EXPECT_FALSE(panel.DeleteSelected()) << "nothing left to delete";
}

TEST_F(RecordingsPanelTest, NothingIsPlayedWhileARecitationRuns)
{
    Write("2025-04-01_06-30-00.flac", 2000, false);
    RecordingsPanel panel(record->Database(), Folder(), profile, audio.Output());
    panel.SetReciting([] { return true; });
    EXPECT_FALSE(panel.PlaySelected());
    EXPECT_TRUE(panel.TroubleText().contains(QStringLiteral("読経の間")));
}

TEST(PlaybackWindowTest, EachCharacterLightsAsTheLearnerBeganItInTheSoundPlayed)
{
    learner::Plan plan = SyntheticLearner(13, 51);
    // Two phrases keep the playing short, and -1 matches no phrase, which switches off the late
    // start and the held character.
    plan.first = 0;
    plan.last = 1;
    plan.leadInMs = 200;
    plan.tailMs = 300;
    plan.latePhrase = -1;
    plan.holdPhrase = -1;
    const learner::Voice voice = learner::Make(plan);
    Recording recording;
    recording.tags.first = 0;
    recording.tags.last = 1;
    recording.samples = voice.samples;
    FollowAnalysis analysis = FollowAnalysis::Of(recording);
    // Lit characters are compared with true onsets below, which only makes sense if the analysis
    // has one place for each onset.
    ASSERT_EQ(analysis.places.size(), voice.onsets.size());

    audiotest::MapProfile profile;
    SdlAudio audio;
    // Done notifications reach the window on this thread, as the main window
    // delivers them.
    DescriptorWatch watch(audio.Output().NotifyFd(), [&] { audio.Output().Deliver(); });
    PlaybackWindow window(recording, analysis, QStringLiteral("title"), profile, audio.Output());
    window.show();
    ASSERT_TRUE(window.Play());
    // Halfway through the sound, the characters begun by then are lit, and
    // no more. Compared in microseconds: before the stream starts the
    // position is the lowest number there is, which a product would overflow.
    const int64_t half = static_cast<int64_t>(voice.samples.size() / 2);
    // For example, 11025 samples become 1000000 microseconds. The 64-bit type matters, as the
    // product passes the 32-bit range once half exceeds 2147 samples.
    const int64_t halfUs = half * 1000000 / 11025;
    ASSERT_TRUE(audiotest::RunUntil([&] { return audio.Output().HeardUs() >= halfUs; }, 20000));
    const int begun = static_cast<int>(std::count_if(voice.onsets.begin(), voice.onsets.end(),
                                                     [&](int64_t s) { return s <= half; }));
    // The sound plays on between the end of the wait and this reading, so one character either way
    // is allowed.
    EXPECT_NEAR(window.Lit(), begun, 1);
    ASSERT_TRUE(audiotest::RunUntil([&] { return !window.Playing(); }, 20000));
    EXPECT_EQ(window.Lit(), static_cast<int>(voice.onsets.size()));
    EXPECT_GT(CountColour(window.View().ClientImage(), qRgb(0, 0xFF, 0)), 100) << "green characters";

    // The sound held by a recitation: it says so, and plays nothing.
    WaveFormat format{1, 1, 11025, 22050, 2, 16, 0};
    // The test takes the output itself, standing in for a recitation, with 16-bit mono at 11025
    // samples and so 22050 bytes a second. Having opened it directly, it also closes it at the
    // end.
    ASSERT_EQ(audio.Output().Open(-1, format, nullptr), WaveResult::kOk);
    EXPECT_FALSE(window.Play());
    EXPECT_TRUE(window.StatusText().contains(QStringLiteral("読経の間")));
    audio.Output().Close();
}

}  // namespace
