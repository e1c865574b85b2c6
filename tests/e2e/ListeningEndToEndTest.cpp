// Listening as a learner meets it, in the real program: with 録音 on, Space
// starts a recitation while SDL's disk driver feeds the microphone a chant
// made here; the recording lies in the recordings folder, the fed input
// sample for sample, linked to its recitation's row; a program killed while
// recording leaves a recording that reads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include "audio/AudioTestSupport.h"
#include "e2e/DesktopSession.h"
#include "listening/RecordingList.h"
#include "support/LearnerVoice.h"

namespace {

// A fresh session with the given settings and the chant as its microphone.
struct ListeningRun {
    ListeningRun(const QString& settings, const std::vector<int16_t>& microphone)
    {
        QDir().mkpath(s.ConfigDir() + QStringLiteral("/Talvix"));
        QFile conf(s.ConfigDir() + QStringLiteral("/Talvix/Velmora.conf"));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(settings.toUtf8());
        conf.close();
        microphonePath = s.ConfigDir() + QStringLiteral("/microphone.raw");
        audiotest::WriteFile(microphonePath.toStdString(), audiotest::SampleBytes(microphone));
    }
    // Starts the program and, once its window has the keys, presses Space.
    bool StartReciting()
    {
        if (!s.Start(QStringLiteral(VELMORA_EXECUTABLE), {QStringLiteral("SDL_DISKAUDIOFILEIN=") + microphonePath}))
            return false;
        if (!DesktopSession::WaitFor([&] { return !s.MainWindowId().isEmpty(); }, 15000)) return false;
        // The title comes and goes; then the main window has the keys.
        QThread::msleep(6800);
        if (!DesktopSession::WaitFor([&] { return DesktopSession::ActiveWindow() == s.MainWindowId(); }, 5000))
            return false;
        DesktopSession::Key(QStringLiteral("space"));
        return true;
    }
    QString Recordings() const { return s.ConfigDir() + QStringLiteral("/data/Talvix/Velmora/recordings"); }

    DesktopSession s;
    QString microphonePath;
};

// Runs read on the record the program wrote, opened read-only.
void ReadRecord(const QString& dataHome, const std::function<void(QSqlQuery&)>& read)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-listening"));
        db.setDatabaseName(dataHome + QStringLiteral("/Talvix/Velmora/practice.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            read(q);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-listening"));
}

// Each recording's file and whether its recitation was completed.
std::map<QString, int> Links(const QString& dataHome)
{
    std::map<QString, int> links;
    ReadRecord(dataHome, [&](QSqlQuery& q) {
        q.exec(QStringLiteral("SELECT r.file, t.completed FROM recordings r JOIN recitations t ON t.id = r.recitation"));
        while (q.next()) links[q.value(0).toString()] = q.value(1).toInt();
    });
    return links;
}

learner::Voice Chant(int first, int last, int leadInMs = 700)
{
    learner::Plan p;
    p.first = first;
    p.last = last;
    p.speed = 13;
    p.clipDir = QFileInfo(QStringLiteral(VELMORA_EXECUTABLE)).path().toStdString();
    p.leadInMs = leadInMs;
    return learner::Make(p);
}

// Green pixels of the highlight in the main window.
int Green(const QRect& window)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0x00FF00) ++n;
    return n;
}

}  // namespace

TEST(ListeningEndToEnd, ARecitationRecordsTheMicrophoneIntoItsFolderSampleForSampleLinkedToItsRow)
{
    const learner::Voice chant = Chant(4, 5);
    ListeningRun run(QStringLiteral("[Listening]\nRecord=1\n[Practice]\nFirstPhrase=4\nLastPhrase=5\n"), chant.samples);
    ASSERT_TRUE(run.StartReciting());
    const QString data = run.s.ConfigDir() + QStringLiteral("/data");
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !Links(data).empty(); }, 20000, 200))
        << "no recitation with a recording in the record";
    run.s.Stop();

    const std::vector<RecordingEntry> recordings = RecordingList::In(run.Recordings().toStdString());
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(Links(data), (std::map<QString, int>{{QString::fromStdString(recordings[0].name), 1}}));
    const std::optional<Recording> written = RecordingReader::Read(recordings[0].path);
    ASSERT_TRUE(written);
    const size_t compared = std::min(written->samples.size(), chant.samples.size());
    EXPECT_GT(compared, static_cast<size_t>(learner::kRate)) << "the recitation and the moment before it";
    EXPECT_TRUE(std::equal(written->samples.begin(), written->samples.begin() + compared, chant.samples.begin()))
        << "the recording is the microphone's input from its first sample";
    EXPECT_EQ(written->tags.first, 4);
    EXPECT_EQ(written->tags.last, 5);
    // Nothing of it anywhere else in the user's folders.
    int flacs = 0;
    for (const QFileInfo& f : QDir(run.s.ConfigDir()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        if (f.suffix() == QLatin1String("flac")) ++flacs;
    EXPECT_EQ(flacs, 0);
}

TEST(ListeningEndToEnd, AProgramKilledWhileRecordingLeavesARecordingThatReadsToItsLastSecond)
{
    const learner::Voice chant = Chant(0, 9);
    ListeningRun run(QStringLiteral("[Listening]\nRecord=1\n"), chant.samples);
    ASSERT_TRUE(run.StartReciting());
    const auto pressed = std::chrono::steady_clock::now();
    QThread::msleep(4000);
    ASSERT_TRUE(run.s.SendSignal(SIGKILL));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    run.s.WaitForExit(5000);

    const std::vector<RecordingEntry> recordings = RecordingList::In(run.Recordings().toStdString());
    ASSERT_EQ(recordings.size(), 1u);
    const std::optional<Recording> left = RecordingReader::Read(recordings[0].path);
    ASSERT_TRUE(left) << "readable as it was left";
    ASSERT_LE(left->samples.size(), chant.samples.size());
    EXPECT_TRUE(std::equal(left->samples.begin(), left->samples.end(), chant.samples.begin()));
    // Heard from Start on (a moment after the key press) until the kill;
    // at most the last second of it may be missing.
    EXPECT_GE(static_cast<double>(left->samples.size()) / learner::kRate, seconds - 0.5 - 1.0);
    EXPECT_TRUE(Links(run.s.ConfigDir() + QStringLiteral("/data")).empty()) << "killed before its row was written";
}

TEST(ListeningEndToEnd, WithFollowTheHighlightWaitsForTheLearnerAndGoesWithThemWithoutAVoice)
{
    // Two seconds of quiet before the learner begins phrase 0.
    const learner::Voice chant = Chant(0, 0, 2500);
    ListeningRun run(QStringLiteral("[Listening]\nFollow=1\n[Practice]\nFirstPhrase=0\nLastPhrase=0\n"), chant.samples);
    ASSERT_TRUE(run.StartReciting());
    const auto pressed = std::chrono::steady_clock::now();
    const size_t soundBefore = run.s.Sound().size();
    const QRect window = run.s.MainWindowRect();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(); };
    // The page shows, and nothing lights while the learner is quiet.
    QThread::msleep(1500);
    EXPECT_EQ(Green(window), 0) << "lit before the learner began";
    // Once they chant, it lights; half way through the phrase part of it is.
    const double first = static_cast<double>(chant.onsets.front()) / learner::kRate;
    const double third = static_cast<double>(chant.onsets[2]) / learner::kRate;
    while (since() < third + 0.25) QThread::msleep(20);
    const int partly = Green(window);
    EXPECT_GT(partly, 0) << "nothing lit " << since() - first << " s after the learner began";
    QDir().mkpath(QStringLiteral(VELMORA_SHOTS_DIR));
    DesktopSession::Screenshot().copy(window).save(QStringLiteral(VELMORA_SHOTS_DIR "/follow.png"));
    // At its end the pass is complete, and no voice has sounded.
    const QString data = run.s.ConfigDir() + QStringLiteral("/data");
    ASSERT_TRUE(DesktopSession::WaitFor([&] {
        bool completed = false;
        ReadRecord(data, [&](QSqlQuery& q) {
            completed = q.exec(QStringLiteral("SELECT completed FROM recitations")) && q.next() && q.value(0).toInt() == 1;
        });
        return completed;
    }, 20000, 200)) << "the followed pass was not recorded as completed";
    const std::vector<uint8_t> sound = run.s.Sound();
    EXPECT_TRUE(std::all_of(sound.begin() + static_cast<ptrdiff_t>(std::min(soundBefore, sound.size())), sound.end(),
                            [](uint8_t b) { return b == 0; }))
        << "a voice sounded";
    run.s.Stop();
}
