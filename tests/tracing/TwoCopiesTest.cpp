// Two copies of the program on one data folder, each a real process with
// the tracing window open on the same practice database, driven a command
// at a time: nothing one writes may replace or delete what the other wrote,
// and a sheet finished by one is not written into by the other.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "store/PracticeDatabase.h"
#include "tracing/SheetStore.h"

namespace {

struct Answer {
    qint64 sheet = 0;
    int shown = 0;
    bool stored = false;
    QString warning;
};

class Copy {
public:
    Copy(const QString& path, int column)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TRACING_TWO_COPIES_CHILD), {path, QString::number(column)});
        m_started = m_process.waitForStarted(10000);
    }
    ~Copy()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Started() const { return m_started; }
    // Sends one command and waits for its answer; a loaded machine can take
    // seconds to start a window, so the wait is long.
    Answer Do(const char* command)
    {
        Answer a;
        m_process.write(command);
        m_process.write("\n");
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000)) {
                ADD_FAILURE() << "no answer to " << command;
                return a;
            }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() != 5 || words[0] != "ok") {
            ADD_FAILURE() << "a strange answer to " << command;
            return a;
        }
        a.sheet = words[1].toLongLong();
        a.shown = words[2].toInt();
        a.stored = words[3] == "1";
        a.warning = words[4] == "-" ? QString() : QString::fromUtf8(words[4]);
        return a;
    }

private:
    QProcess m_process;
    bool m_started = false;
};

// Each copy draws in a column of its own: the strokes on the sheet by
// column (the x where each starts, rounded to the column).
std::map<int, int> StrokesByColumn(const QString& path, qint64 sheet)
{
    PracticeDatabase db(path);
    SheetStore store(db);
    std::map<int, int> out;
    const LoadedStrokes loaded = store.LoadStrokes(sheet);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.unreadable, 0);
    for (const NumberedStroke& s : loaded.strokes)
        ++out[static_cast<int>(std::lround((900 - s.stroke.points.front().x) / 54))];
    return out;
}

}  // namespace

TEST(TwoCopies, StrokesDrawnAlternatelyAreAllKeptAndEachUndoTakesOnlyItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("practice.sqlite"));
    // The second starts once the first has made the file.
    Copy a(path, 0);
    ASSERT_TRUE(a.Started());
    const qint64 sheet = a.Do("state").sheet;
    ASSERT_NE(sheet, 0);
    Copy b(path, 1);
    ASSERT_TRUE(b.Started());
    ASSERT_EQ(b.Do("state").sheet, sheet) << "both write the one sheet being written";
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(a.Do("draw").stored) << i;
        EXPECT_TRUE(b.Do("draw").stored) << i;
    }
    EXPECT_EQ(StrokesByColumn(path, sheet), (std::map<int, int>{{0, 6}, {1, 6}})) << "12 drawn, 12 kept";

    // Each undo takes the stroke its own copy drew last, in either order of
    // the copies, and a redo puts it back beside the other's.
    EXPECT_TRUE(a.Do("undo").stored);
    EXPECT_EQ(StrokesByColumn(path, sheet), (std::map<int, int>{{0, 5}, {1, 6}}));
    EXPECT_TRUE(b.Do("draw").stored);
    EXPECT_TRUE(b.Do("undo").stored);
    EXPECT_TRUE(b.Do("undo").stored);
    EXPECT_EQ(StrokesByColumn(path, sheet), (std::map<int, int>{{0, 5}, {1, 5}}));
    EXPECT_TRUE(a.Do("draw").stored);
    EXPECT_EQ(StrokesByColumn(path, sheet), (std::map<int, int>{{0, 6}, {1, 5}}));
}

TEST(TwoCopies, ASheetFinishedInOneCopyIsNotWrittenIntoByTheOther)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("practice.sqlite"));
    Copy a(path, 0);
    ASSERT_TRUE(a.Started());
    EXPECT_TRUE(a.Do("draw").stored);
    Copy b(path, 1);
    ASSERT_TRUE(b.Started());
    const Answer drawn = b.Do("draw");
    EXPECT_TRUE(drawn.stored);
    const qint64 sheet = drawn.sheet;
    const Answer finished = a.Do("finish");
    ASSERT_NE(finished.sheet, sheet) << "finished, a fresh sheet started";
    EXPECT_EQ(finished.shown, 0);

    // The other copy still shows the finished sheet; what it draws now does
    // not go onto it, but onto the sheet being written, and it says so.
    const Answer late = b.Do("draw");
    EXPECT_EQ(late.sheet, finished.sheet);
    EXPECT_TRUE(late.stored);
    EXPECT_FALSE(late.warning.isEmpty());
    EXPECT_EQ(StrokesByColumn(path, sheet), (std::map<int, int>{{0, 1}, {1, 1}})) << "the finished sheet as finished";
    EXPECT_EQ(StrokesByColumn(path, finished.sheet), (std::map<int, int>{{1, 1}}));
    // An undo in the other copy after that takes nothing off the finished sheet.
    EXPECT_TRUE(b.Do("undo").stored);
    EXPECT_EQ(StrokesByColumn(path, sheet), (std::map<int, int>{{0, 1}, {1, 1}}));
    EXPECT_TRUE(StrokesByColumn(path, finished.sheet).empty());
}
