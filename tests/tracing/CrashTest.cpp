// A power cut or a crash loses at most the stroke being drawn: a child
// process writes strokes and is killed with SIGKILL in the middle of its
// work; every stroke it had reported stored is in the file, whole.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <csignal>
#include <map>

#include "store/PracticeDatabase.h"
#include "tracing/SheetStore.h"
#include "tracing/StrokeBlob.h"

TEST(TracingCrash, EveryStoredStrokeSurvivesASigkill)
{
    for (int killAfter : {1, 7, 20}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("practice.sqlite"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TRACING_CRASH_CHILD), {path});
        ASSERT_TRUE(child.waitForStarted(5000));
        qint64 sheet = 0;
        std::map<int, QByteArray> reported;
        while (static_cast<int>(reported.size()) < killAfter) {
            if (!child.canReadLine() && !child.waitForReadyRead(10000)) break;
            while (child.canReadLine()) {
                const QList<QByteArray> words = child.readLine().trimmed().split(' ');
                if (words.size() == 2 && words[0] == "sheet") sheet = words[1].toLongLong();
                if (words.size() == 3 && words[0] == "stroke") reported[words[1].toInt()] = QByteArray::fromHex(words[2]);
            }
        }
        // The child goes on writing while its lines are read, so there may be
        // a few more than asked for.
        ASSERT_GE(static_cast<int>(reported.size()), killAfter) << "the child stopped early";
        // No warning, no chance to tidy up: it may be in the middle of a
        // stroke or of storing one.
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        PracticeDatabase db(path);
        ASSERT_TRUE(db.IsOpen()) << db.Error().Describe();
        EXPECT_TRUE(db.SetAsidePath().isEmpty()) << "the file was found damaged";
        {
            QSqlQuery q(db.Connection());
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
        }
        SheetStore store(db);
        EXPECT_EQ(store.CurrentSheet(), sheet) << "the sheet being written is the one reopened";
        const LoadedStrokes loaded = store.LoadStrokes(sheet);
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.unreadable, 0);
        std::map<int, InkStroke> stored;
        for (const NumberedStroke& s : loaded.strokes) stored[s.order] = s.stroke;
        for (const auto& [order, blob] : reported) {
            ASSERT_TRUE(stored.count(order)) << "stroke " << order << " of " << killAfter << " is lost";
            const std::optional<InkStroke> expected =
                StrokeBlob::Decode(reinterpret_cast<const uint8_t*>(blob.constData()), static_cast<size_t>(blob.size()));
            ASSERT_TRUE(expected);
            EXPECT_EQ(stored[order], *expected) << "stroke " << order;
        }
        // What it stored after its last report is whole too, with no stroke
        // missing in between: the orders run without a hole.
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.rbegin()->first - stored.begin()->first + 1, static_cast<int>(stored.size()))
            << "after " << killAfter;
    }
}
