// Recordings written and read back, whole, cut short by a kill, and
// refused where they are not ours.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>

#include "listening/RecordingReader.h"
#include "listening/RecordingSignal.h"
#include "listening/RecordingWriter.h"

namespace {

// Each test gets a fresh temporary folder, removed with the fixture, so the same file name can be
// used in several tests without one finding another's file.
class RecordingFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QTemporaryDir dir;
};

// The numbers all differ from one another and the two flags are opposite, so a field read back
// into the wrong place shows up.
RecordingTags SomeTags()
{
    RecordingTags t;
    t.first = 3;
    t.last = 7;
    t.speed = 13;
    t.pause = 5;
    t.voice = false;
    t.follow = true;
    t.passStart = 3308;
    t.started = "2025-04-01T06:30:00+09:00";
    return t;
}

TEST_F(RecordingFileTest, WhatIsWrittenReadsBackSampleForSampleWithWhatItSaysOfItself)
{
    const std::vector<int16_t> signal = recordingtest::Signal(11025 * 3 + 17);
    RecordingWriter writer;
    ASSERT_TRUE(writer.Open(Path("a.flac"), SomeTags()));
    // Pieces of every size, as a capture and its ring hand them over.
    size_t at = 0;
    // The sizes go 1, 4, 13, 40, 121, 364, 93 and so on. The remainder keeps them between 1 and
    // 1000, so the loop always advances, and the last piece is cut to what is left.
    for (size_t n = 1; at < signal.size(); n = n * 3 % 1000 + 1) {
        const size_t take = std::min(n, signal.size() - at);
        writer.Append(signal.data() + at, take);
        at += take;
    }
    // Closing comes before reading, since the summary below expects the full length, which a
    // writer that never closed does not leave in the file.
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(writer.Written(), static_cast<int64_t>(signal.size()));

    const std::optional<Recording> back = RecordingReader::Read(Path("a.flac"));
    ASSERT_TRUE(back);
    // Compared inside EXPECT_TRUE so that a failure does not print the samples, of which there are
    // 33092.
    EXPECT_TRUE(back->samples == signal);
    const RecordingTags& t = back->tags;
    EXPECT_EQ(t.first, 3);
    EXPECT_EQ(t.last, 7);
    EXPECT_EQ(t.speed, 13);
    EXPECT_EQ(t.pause, 5);
    EXPECT_FALSE(t.voice);
    EXPECT_TRUE(t.follow);
    EXPECT_EQ(t.passStart, 3308);
    EXPECT_EQ(t.started, "2025-04-01T06:30:00+09:00");
    const auto summary = RecordingReader::ReadSummary(Path("a.flac"));
    ASSERT_TRUE(summary);
    // The length is optional. An empty one is unequal to any number, so this also checks that it
    // is there.
    EXPECT_EQ(summary->samples, static_cast<int64_t>(signal.size()));

    struct stat st {};
    ASSERT_EQ(::stat(Path("a.flac").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, where 0600 is reading and
    // writing for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the learner's voice is theirs alone";
}

TEST_F(RecordingFileTest, AFileThatIsThereAlreadyIsNeverWrittenOver)
{
    {
        // The inner block closes the stream, so the text is on disk before the writer tries the
        // same path.
        std::ofstream f(Path("b.flac"));
        f << "someone else's";
    }
    RecordingWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open(Path("b.flac"), SomeTags(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(writer.IsOpen());
    // Refusing is not enough. The text is read back because an open that truncated first and
    // failed afterwards would have lost it.
    std::ifstream f(Path("b.flac"));
    std::string text;
    std::getline(f, text);
    EXPECT_EQ(text, "someone else's");
    // A missing folder is an error and is not created. The error text may be left out by the
    // caller.
    EXPECT_FALSE(writer.Open(Path("no/such/folder/c.flac"), SomeTags()));
}

TEST_F(RecordingFileTest, AWriterKilledMidWayLeavesAFileThatReadsToWithinAFrameOfTheEnd)
{
    // One length is very short, the other is 44177 samples, a little over four seconds. The signal
    // is made again here from the same length to compare with what the child left.
    for (size_t total : {size_t{500}, size_t{11025 * 4 + 77}}) {
        const std::string path = Path(total < 1000 ? "short.flac" : "killed.flac");
        QProcess child;
        child.start(QStringLiteral(VELMORA_KILLED_WRITER),
                    {QString::fromStdString(path), QString::number(total)});
        ASSERT_TRUE(child.waitForFinished(30000));
        // QProcess reports death by a signal as CrashExit. A child that returned normally would
        // not have been cut short, and the checks below would prove nothing about a kill.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "killed, not ended";

        const std::optional<Recording> back = RecordingReader::Read(path);
        ASSERT_TRUE(back) << "readable as it was left, nothing mended";
        const std::vector<int16_t> signal = recordingtest::Signal(total);
        // This has to come first and has to stop the test. With more samples than the signal, the
        // comparison would read past the signal's end and the unsigned subtraction after it would
        // wrap round.
        ASSERT_LE(back->samples.size(), total);
        EXPECT_TRUE(std::equal(back->samples.begin(), back->samples.end(), signal.begin()));
        EXPECT_LE(total - back->samples.size(), static_cast<size_t>(RecordingWriter::kFrameSamples))
            << "at most the last frame is lost";
        EXPECT_EQ(back->tags.started, "2025-04-01T06:30:00+09:00");
        const auto summary = RecordingReader::ReadSummary(path);
        ASSERT_TRUE(summary);
        // The samples can be read although the length is unknown, so callers must take an empty
        // length as possible in a readable recording.
        EXPECT_FALSE(summary->samples) << "its length was never written";
    }
}

TEST_F(RecordingFileTest, WhatIsNotARecordingOfOursIsRefusedWithoutWaiting)
{
    auto write = [&](const char* name, int format, int rate, int channels, const char* comment) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << name;
        // The comment is set before any audio is written, because FLAC keeps its metadata ahead of
        // the audio.
        if (comment) sf_set_string(f, SF_STR_COMMENT, comment);
        const std::vector<int16_t> s = recordingtest::Signal(2000 * static_cast<size_t>(channels));
        // Counts frames, not samples, so the stereo file needs the 4000 samples made above for its
        // 2000 frames.
        sf_writef_short(f, s.data(), 2000);
        sf_close(f);
    };
    // The first three files carry a proper tag text, so each can be refused only for its one
    // fault, which is container, rate or channel count.
    const std::string ours = RecordingTags{}.Text();
    write("wav.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, ours.c_str());
    write("fast.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, ours.c_str());
    write("stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 2, ours.c_str());
    write("untagged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 1, nullptr);
    write("foreign.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 1, "a song");
    RecordingTags wrong;
    // The text is well formed and each number is a phrase that exists. Only the order of first and
    // last is wrong.
    wrong.first = 40;
    wrong.last = 30;
    write("backwards.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 1, wrong.Text().c_str());
    {
        // These are the four bytes a FLAC file begins with, so a look at the beginning alone would
        // let this file through.
        std::ofstream f(Path("text.flac"));
        f << "fLaC, but no more";
    }
    // Opening a fifo for reading normally blocks until someone opens it for writing, and nobody
    // does here. A reader that did not guard against that would hang the test.
    ASSERT_EQ(::mkfifo(Path("fifo.flac").c_str(), 0600), 0);
    for (const char* name : {"wav.wav", "fast.flac", "stereo.flac", "untagged.flac", "foreign.flac",
                             "backwards.flac", "text.flac", "fifo.flac", "missing.flac"}) {
        std::string error;
        EXPECT_FALSE(RecordingReader::Read(Path(name), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_FALSE(RecordingReader::ReadSummary(Path(name))) << name;
    }
}

TEST(RecordingTagsTest, ValuesTheOptionsCannotTakeMakeTheTextNoRecordings)
{
    const RecordingTags tags;
    EXPECT_TRUE(RecordingTags::FromText(tags.Text(), ""));
    EXPECT_TRUE(RecordingTags::FromText(tags.Text() + " later=7 note", "")) << "fields of a later version";
    // Each value is added after a complete valid text, so the bad one must be noticed even there.
    // Speeds 9 and 21 lie just outside 10 to 20, phrase 54 just past the last one, 53, and 1x
    // begins as a number but does not end as one.
    for (const char* bad : {"speed=9", "speed=21", "pause=-1", "first=54", "last=-1", "passStart=-5", "speed=1x"}) {
        EXPECT_FALSE(RecordingTags::FromText(tags.Text() + " " + bad, "")) << bad;
    }
    EXPECT_FALSE(RecordingTags::FromText("first=0 last=53", "")) << "without the mark";
}

}  // namespace
