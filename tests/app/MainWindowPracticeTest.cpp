// Practising in the main frame: reciting from memory and the record window
// in the 読経 menu, a passage chosen on the idle page and kept in the
// settings, Space to start and stop, and a row in the record for each
// recitation, also when it was stopped or the window closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/ToneClips.h"
#include "app/MainWindow.h"
#include "core/CommandIds.h"
#include "platform/ModuleDirectory.h"
#include "record/RecordWindow.h"
#include "recitation/SutraLayout.h"

namespace {

void ClearSettings()
{
    QSettings().clear();
    QSettings().sync();
}

struct Frame {
    Frame()
    {
        EXPECT_TRUE(frame.LoadFrame());
        frame.show();
        frame.activateWindow();
        QApplication::processEvents();
    }
    void WaitForState(int32_t state, int ms = 3000)
    {
        (void)QTest::qWaitFor([&] { return frame.Controller().RecitationState() == state; }, ms);
    }
    // The middle of the first character of phrase n on the idle page.
    QPoint PointOf(int n)
    {
        const int W = frame.View().ClientWidth();
        for (int y = 0; y < 457; y += 27)
            for (int x = W - 1; x >= 0; x -= 29)
                if (SutraLayout::IdlePhraseAt(W, x - 13, y + 13) == n)
                    return QPoint(x - 13 + RecitationView::kEdge, y + 13 + RecitationView::kEdge);
        ADD_FAILURE() << "phrase " << n << " not found";
        return {};
    }
    void ClickPhrase(int n, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(&frame.View(), Qt::LeftButton, modifiers, PointOf(n));
    }
    MainWindow frame;
};

// Every row of the record, as "first last heard completed".
QStringList Rows(MainWindow& frame)
{
    QStringList rows;
    QSqlQuery q(frame.Record().Database().Connection());
    q.exec(QStringLiteral("SELECT first_phrase, last_phrase, phrases_heard, completed, speed, echo, pause,"
                          " started_at <= ended_at FROM recitations ORDER BY id"));
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt()).arg(q.value(3).toInt())
                    .arg(q.value(4).toInt()).arg(q.value(5).toInt()).arg(q.value(6).toInt()).arg(q.value(7).toInt());
    return rows;
}

void ClearRecord(MainWindow& frame)
{
    QSqlQuery q(frame.Record().Database().Connection());
    q.exec(QStringLiteral("DELETE FROM recitations"));
}


}  // namespace

TEST(PracticeFrame, MemoryIsCheckedWrittenAndKeptAndTheRecordWindowIsAlwaysThere)
{
    ClearSettings();
    {
        Frame f;
        QAction* memory = f.frame.ActionOf(Command::kToggleMemory);
        ASSERT_NE(memory, nullptr);
        EXPECT_TRUE(memory->isCheckable());
        EXPECT_FALSE(memory->isChecked());
        f.frame.OnCommand(Command::kToggleMemory);
        EXPECT_TRUE(memory->isChecked());
        EXPECT_TRUE(f.frame.Controller().MemoryMode());
        QSettings file;
        EXPECT_EQ(file.value("Practice/Memory").toInt(), 1);

        // Like the other options, fixed while a recitation starts or runs;
        // the record can be looked at any time.
        f.frame.OnCommand(Command::kStart);
        EXPECT_FALSE(f.frame.CommandStateOf(Command::kToggleMemory).enabled);
        EXPECT_TRUE(f.frame.CommandStateOf(Command::kRecord).enabled);
        f.frame.OnCommand(Command::kToggleMemory);
        EXPECT_TRUE(f.frame.Controller().MemoryMode());
    }
    {
        Frame f;
        EXPECT_TRUE(f.frame.ActionOf(Command::kToggleMemory)->isChecked());
        EXPECT_TRUE(f.frame.Controller().MemoryMode());
    }
    ClearSettings();
}

// The chanting toggles stand in the 読経 menu, checkable, each written to
// its key of "Practice" at once and kept for the next start; like the other
// options they are fixed while a recitation runs. A hand-edited value is
// taken at the nearest end of 0 and 1.
TEST(PracticeFrame, TheChantingTogglesAreCheckedWrittenAndKept)
{
    struct Case {
        int command;
        const char* key;
        int32_t RecitationOptions::* field;
    };
    const Case cases[] = {
        {Command::kToggleCallAndResponse, "Practice/CallAndResponse", &RecitationOptions::callAndResponseOption},
        {Command::kToggleVoiceOff, "Practice/VoiceOff", &RecitationOptions::voiceOffOption},
        {Command::kToggleBeat, "Practice/Beat", &RecitationOptions::beatOption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ClearSettings();
        {
            Frame f;
            QAction* action = f.frame.ActionOf(c.command);
            ASSERT_NE(action, nullptr);
            EXPECT_TRUE(action->isCheckable());
            EXPECT_FALSE(action->isChecked());
            EXPECT_FALSE(f.frame.Controller().Chanting());
            f.frame.OnCommand(c.command);
            EXPECT_TRUE(action->isChecked());
            EXPECT_EQ(f.frame.Controller().Options().*c.field, 1);
            EXPECT_TRUE(f.frame.Controller().Chanting());
            EXPECT_EQ(QSettings().value(c.key).toInt(), 1);
            f.frame.OnCommand(Command::kStart);
            EXPECT_FALSE(f.frame.CommandStateOf(c.command).enabled);
            EXPECT_FALSE(f.frame.CommandStateOf(Command::kBeatLevel).enabled);
            f.frame.OnCommand(c.command);
            EXPECT_EQ(f.frame.Controller().Options().*c.field, 1);
        }
        {
            Frame f;
            EXPECT_TRUE(f.frame.ActionOf(c.command)->isChecked());
            f.frame.OnCommand(c.command);
            EXPECT_EQ(QSettings().value(c.key).toInt(), 0);
        }
        QSettings().setValue(c.key, 5);
        {
            Frame f;
            EXPECT_EQ(f.frame.Controller().Options().*c.field, 1);
        }
    }
    ClearSettings();
}

TEST(PracticeFrame, TheRecordCommandOpensTheRecordWindow)
{
    ClearSettings();
    Frame f;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<RecordWindow*>(QApplication::activeModalWidget());
        if (window) {
            title = window->windowTitle();
            window->reject();
        }
    });
    f.frame.OnCommand(Command::kRecord);
    EXPECT_EQ(title, QStringLiteral("記録"));
}

TEST(PracticeFrame, APassageChosenOnTheIdlePageIsKeptAndShownAtTheNextStart)
{
    ClearSettings();
    {
        Frame f;
        f.ClickPhrase(3);
        EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{3, 53}));
        f.ClickPhrase(7, Qt::ShiftModifier);
        EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{3, 7}));
        QSettings file;
        EXPECT_EQ(file.value("Practice/FirstPhrase").toInt(), 3);
        EXPECT_EQ(file.value("Practice/LastPhrase").toInt(), 7);
    }
    {
        Frame f;
        EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{3, 7}));
        // Marked again: phrase 3 (second in idle column 1) on the passage's band.
        const QImage& page = f.frame.View().ClientImage();
        const int W = f.frame.View().ClientWidth();
        int marked = 0;
        for (int y = 27 * 7; y < 27 * 12; ++y)
            for (int x = W - 58; x < W - 58 + 27; ++x) {
                const uint32_t c = page.pixel(x, y) & 0xFFFFFF;
                marked += c == SutraLayout::kPassagePaper || c == SutraLayout::kPassageInk;
            }
        EXPECT_EQ(marked, 27 * 27 * 5);

        // Esc: the whole sutra again, stored as such.
        QTest::keyClick(&f.frame, Qt::Key_Escape);
        EXPECT_TRUE(f.frame.Controller().CurrentPassage().IsWholeSutra());
        QSettings file;
        EXPECT_EQ(file.value("Practice/FirstPhrase").toInt(), 0);
        EXPECT_EQ(file.value("Practice/LastPhrase").toInt(), 53);

        // A click on the first phrase of the passage also returns to it.
        f.ClickPhrase(7);
        EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{7, 53}));
        f.ClickPhrase(7);
        EXPECT_TRUE(f.frame.Controller().CurrentPassage().IsWholeSutra());
    }
    ClearSettings();
}

// Without the mouse: the arrow keys move the phrase cursor of the view the
// frame gives its focus to, Enter chooses the start, Shift+Enter the end,
// Esc the whole sutra. With it, a Shift+click before the start extends the
// passage and a double-click chooses one phrase.
TEST(PracticeFrame, APassageIsChosenWithTheKeysAloneOrExtendedAndNarrowedWithTheMouse)
{
    ClearSettings();
    Frame f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.frame));
    ASSERT_EQ(QApplication::focusWidget(), &f.frame.View());
    auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), m);
    };
    for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{3, 53}));
    for (int i = 0; i < 4; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{3, 7}));
    EXPECT_EQ(QSettings().value("Practice/LastPhrase").toInt(), 7);
    key(Qt::Key_Escape);
    EXPECT_TRUE(f.frame.Controller().CurrentPassage().IsWholeSutra());

    f.ClickPhrase(20);
    f.ClickPhrase(30, Qt::ShiftModifier);
    f.ClickPhrase(10, Qt::ShiftModifier);
    EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{10, 30}));
    f.ClickPhrase(10);
    QTest::mouseDClick(&f.frame.View(), Qt::LeftButton, Qt::NoModifier, f.PointOf(10));
    EXPECT_EQ(f.frame.Controller().CurrentPassage(), (Passage{10, 10}));
    EXPECT_EQ(QSettings().value("Practice/FirstPhrase").toInt(), 10);
    EXPECT_EQ(QSettings().value("Practice/LastPhrase").toInt(), 10);
    ClearSettings();
}

TEST(PracticeFrame, SpaceStartsAndStopsAndEachRecitationLeavesARow)
{
    ClearSettings();
    ToneClips clips(11025);  // a second per phrase
    Frame f;
    ClearRecord(f.frame);
    f.ClickPhrase(3);
    f.ClickPhrase(4, Qt::ShiftModifier);

    QTest::keyClick(&f.frame, Qt::Key_Space);
    EXPECT_EQ(f.frame.Controller().RecitationState(), RecitationController::Starting);
    // Before the first clip neither Start nor Stop is enabled: Space does nothing.
    QTest::keyClick(&f.frame, Qt::Key_Space);
    EXPECT_EQ(f.frame.Controller().RecitationState(), RecitationController::Starting);
    f.WaitForState(RecitationController::Reciting);
    ASSERT_EQ(f.frame.Controller().CurrentPhrase(), 3);
    // Stopped with Space in the middle of phrase 3, once it sounds: nothing
    // heard to its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.frame.Controller().CharIndex() >= 0; }, 3000));
    QTest::keyClick(&f.frame, Qt::Key_Space);
    f.WaitForState(RecitationController::Idle);
    ASSERT_EQ(f.frame.Controller().RecitationState(), RecitationController::Idle);
    EXPECT_EQ(Rows(f.frame), (QStringList{"3 4 0 0 10 0 0 1"}));

    // Through to the end of the passage: completed.
    QTest::keyClick(&f.frame, Qt::Key_Space);
    f.WaitForState(RecitationController::Reciting);
    f.WaitForState(RecitationController::Idle, 6000);
    EXPECT_EQ(Rows(f.frame), (QStringList{"3 4 0 0 10 0 0 1", "3 4 2 1 10 0 0 1"}));
    EXPECT_TRUE(f.frame.Record().Error().Ok()) << f.frame.Record().Error().Describe();

    // Closed in the middle: still a row, not completed.
    QTest::keyClick(&f.frame, Qt::Key_Space);
    f.WaitForState(RecitationController::Reciting);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.frame.Controller().CharIndex() >= 0; }, 3000));
    f.frame.close();
    EXPECT_EQ(Rows(f.frame).size(), 3);
    EXPECT_EQ(Rows(f.frame).back(), QStringLiteral("3 4 0 0 10 0 0 1"));
    ClearRecord(f.frame);
    ClearSettings();
}

// Without a sound output (here a device number that names none) Start shows
// the page and goes back, as ever; the user is told once that no sound
// output could be opened, and a recitation that never sounded is no row of
// the record.
TEST(PracticeFrame, AStartWithoutSoundIsSaidOnceAndLeavesNoRow)
{
    ClearSettings();
    QSettings().setValue(QStringLiteral("WAV Config/WavOutDevice"), 5);
    ToneClips clips(11025);
    Frame f;
    ClearRecord(f.frame);
    const auto boxes = [&] {
        int shown = 0;
        for (QMessageBox* box : f.frame.findChildren<QMessageBox*>(QStringLiteral("soundTrouble")))
            if (box->isVisible()) ++shown;
        return shown;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(testing::Message() << "Start " << attempt + 1);
        f.frame.OnCommand(Command::kStart);
        EXPECT_EQ(f.frame.Controller().RecitationState(), RecitationController::Starting);
        f.WaitForState(RecitationController::Idle);
        ASSERT_EQ(f.frame.Controller().RecitationState(), RecitationController::Idle);
        QApplication::processEvents();
        EXPECT_EQ(boxes(), 1) << "told once, and only once";
    }
    const QList<QMessageBox*> all = f.frame.findChildren<QMessageBox*>(QStringLiteral("soundTrouble"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0]->text().contains(QStringLiteral("音声を出力できません")));
    EXPECT_TRUE(Rows(f.frame).isEmpty()) << Rows(f.frame).join(QLatin1Char(',')).toStdString();
    all[0]->close();
    ClearRecord(f.frame);
    ClearSettings();
}
