// The 記録 window over a generated year of practice: its figures, the
// calendar's cells, months and tooltips, the status of a damaged file, and
// the export. Its picture is saved for looking at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>
#include <random>

#include "record/PracticeCalendar.h"
#include "record/PracticeRecord.h"
#include "record/RecordWindow.h"

namespace {

// Passed to each window as today, so that the figures do not depend on the day the tests run.
// Being a Sunday, it stands alone in the calendar's last column.
const QDate kToday(2025, 6, 15);  // a Sunday

// A year up to kToday: most mornings one or two recitations, a few days
// missed, now and then one stopped early, every few days a passage drilled,
// and the last 12 days unbroken.
void GenerateYear(PracticeDatabase& db)
{
    // The fixed seed and plain remainders give the same year on each platform, which the
    // standard's distributions would not promise. One draw more or less changes all that follows,
    // and the tests below rely on the result, such as a full recitation today.
    std::mt19937 rng(14);
    // ASSERT_TRUE needs a function returning void, and its failure leaves this helper, not the
    // test that called it. The callback returns the first insert's error, or an empty QSqlError
    // when all went in.
    ASSERT_TRUE(db.Write([&rng](QSqlDatabase& c) {
        QSqlQuery q(c);
        q.prepare(QStringLiteral("INSERT INTO recitations (started_at, ended_at, first_phrase, last_phrase,"
                                 " phrases_heard, completed, speed, echo, pause) VALUES (?, ?, ?, ?, ?, ?, 10, 0, 0)"));
        for (int back = 364; back >= 0; --back) {
            const QDate date = kToday.addDays(-back);
            int count = static_cast<int>(rng() % 5);  // 0 .. 4
            // This gives each of the last 12 days a row, but not necessarily a completed one.
            if (back < 12 && count == 0) count = 1;
            for (int i = 0; i < count; ++i) {
                const bool completed = rng() % 6 != 0;
                const bool drill = rng() % 4 == 0;
                // At most four starts, from 06:00 to 06:30, so that none overlaps the next at 92
                // seconds. The fixed offset keeps the dates the same in whatever time zone the
                // test runs.
                const QDateTime start(date, QTime(6, 10 * i), QTimeZone(9 * 3600));
                q.addBindValue(PracticeRecord::Timestamp(start));
                q.addBindValue(PracticeRecord::Timestamp(start.addSecs(completed ? 92 : 40)));
                // A drill covers phrases 48 to 53, so 6 are heard when it is completed, against 54
                // for the whole. A stopped one counts as neither.
                q.addBindValue(drill ? 48 : 0);
                q.addBindValue(53);
                q.addBindValue(completed ? (drill ? 6 : 54) : 3);
                q.addBindValue(completed ? 1 : 0);
                if (!q.exec()) return q.lastError();
            }
        }
        return QSqlError();
    }));
}

int32_t Day(const QDate& d) { return DayNumber({d.year(), d.month(), d.day()}); }

}  // namespace

TEST(RecordWindow, AYearOfPracticeShowsItsFiguresAndCalendar)
{
    // Declared first and so destroyed last: the window and the record are gone before the folder
    // with the database is removed.
    QTemporaryDir dir;
    PracticeRecord record(dir.filePath(QStringLiteral("practice.sqlite")));
    GenerateYear(record.Database());
    const std::vector<DayTotal> days = record.DayTotals();
    const PracticeSummary expected = Summarise(days, Day(kToday));
    // A day with nothing but stopped recitations would break the streak, so this makes sure the
    // generated rows really hold one of 12 days.
    ASSERT_GE(expected.currentStreak, 12);

    RecordWindow window(record, nullptr, kToday);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("記録"));
    EXPECT_EQ(window.Summary(), expected);
    ASSERT_GT(expected.drills, 20);
    const QStringList figures = window.Figures();
    ASSERT_EQ(figures.size(), 6);
    // The order is today, total with its time, drills, current streak, longest streak and finished
    // tracing sheets. The last is 0 because the generated year has no sheets.
    EXPECT_EQ(figures[0], QStringLiteral("%1回").arg(expected.today));
    EXPECT_TRUE(figures[1].startsWith(QStringLiteral("%1回（").arg(expected.total))) << figures[1].toStdString();
    EXPECT_TRUE(figures[1].contains(QStringLiteral("時間")));
    EXPECT_EQ(figures[2], QStringLiteral("%1回（今日 %2回）").arg(expected.drills).arg(expected.drillsToday));
    EXPECT_EQ(figures[3], QStringLiteral("%1日").arg(expected.currentStreak));
    EXPECT_EQ(figures[4], QStringLiteral("%1日").arg(expected.longestStreak));
    EXPECT_EQ(figures[5], QStringLiteral("0枚"));
    EXPECT_TRUE(window.StatusText().isEmpty());

    // 52 whole weeks and today's Sunday: 365 cells, none overlapping, none
    // after today.
    PracticeCalendar& calendar = window.Calendar();
    std::set<std::pair<int, int>> corners;
    for (int32_t day = calendar.FirstDay(); day <= calendar.Today(); ++day) {
        const QRect cell = calendar.CellRect(day);
        ASSERT_FALSE(cell.isEmpty());
        EXPECT_TRUE(corners.insert({cell.x(), cell.y()}).second);
        EXPECT_EQ(calendar.DayAt(cell.center()), day);
        EXPECT_TRUE(QRect(QPoint(0, 0), calendar.sizeHint()).contains(cell));
    }
    EXPECT_EQ(corners.size(), 365u);
    EXPECT_TRUE(calendar.CellRect(calendar.Today() + 1).isEmpty());
    // A Sunday is at the top of its column, so one kPitch below today is the place of tomorrow,
    // where no day may answer.
    EXPECT_FALSE(calendar.DayAt(calendar.CellRect(calendar.Today()).center() + QPoint(0, PracticeCalendar::kPitch)));

    // The months from July to June, each where its first day's week stands.
    QStringList months;
    for (const auto& [x, name] : calendar.MonthLabels()) months << name;
    // The calendar starts on 16 June 2024, after that month's first day, so the names begin with
    // July and June comes only at the end. That puts May at index 10.
    EXPECT_EQ(months, (QStringList{"7月", "8月", "9月", "10月", "11月", "12月", "1月", "2月", "3月", "4月", "5月", "6月"}));
    const int32_t firstOfMay = Day(QDate(2025, 5, 1));
    EXPECT_EQ(calendar.MonthLabels()[10].first, calendar.CellRect(firstOfMay).x());

    // Tooltips: the date, the full recitations, the drills and the minutes.
    for (const DayTotal& d : days) {
        if (d.day < calendar.FirstDay()) continue;
        const QString tip = calendar.ToolTipOf(d.day);
        // A day with rows names its full recitations even when there are 0, but drills only when
        // there are some. Minutes are rounded to the nearest: 92 seconds give 122 / 60 = 2, and 40
        // give 70 / 60 = 1.
        EXPECT_TRUE(tip.contains(QStringLiteral("通し %1回").arg(d.full))) << tip.toStdString();
        EXPECT_EQ(tip.contains(QStringLiteral("部分練習 %1回").arg(d.drills)), d.drills > 0) << tip.toStdString();
        EXPECT_TRUE(tip.endsWith(QStringLiteral("・%1分").arg((d.seconds + 30) / 60))) << tip.toStdString();
    }
    EXPECT_TRUE(calendar.ToolTipOf(Day(kToday)).startsWith(QStringLiteral("2025年6月15日（日）\n")));
    const QString none = calendar.ToolTipOf(Day(QDate(2025, 6, 15)) - 400);
    EXPECT_TRUE(none.endsWith(QStringLiteral("記録なし")));

    // A cell is coloured by its count.
    window.show();
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    const QImage cal = calendar.grab().toImage();
    for (const DayTotal& d : days) {
        if (d.day < calendar.FirstDay()) continue;
        const QRect cell = calendar.CellRect(d.day);
        // CellRect is in the calendar's logical coordinates, the image in device pixels: at a
        // ratio of 2 a centre at (10, 20) is pixel (20, 40). The colour follows full recitations
        // alone, so a day of drills stays at level 0.
        const QColor shown = cal.pixelColor(cell.center() * cal.devicePixelRatio());
        EXPECT_EQ(shown, PracticeCalendar::LevelColour(PracticeCalendarGrid::Level(d.full))) << d.day;
    }
    // And the tooltip is shown over a cell.
    const QRect cell = calendar.CellRect(Day(kToday) - 1);
    // Sent directly, the event needs neither a mouse pointer nor the delay before a tooltip, and
    // sendEvent returns only after it was handled.
    QHelpEvent help(QEvent::ToolTip, cell.center(), calendar.mapToGlobal(cell.center()));
    QApplication::sendEvent(&calendar, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), calendar.ToolTipOf(Day(kToday) - 1));
    QToolTip::hideText();

    QDir().mkpath(QStringLiteral(PRACTICE_SHOTS_DIR));
    shot.save(QStringLiteral(PRACTICE_SHOTS_DIR "/record-window.png"));

    // The export writes every row and says where.
    const QString csv = dir.filePath(QStringLiteral("record.csv"));
    EXPECT_TRUE(window.ExportTo(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const DayTotal& d : days) rows += d.recitations;
    EXPECT_EQ(file.readAll().count('\n'), rows + 1);
    EXPECT_FALSE(window.ExportTo(dir.filePath(QStringLiteral("missing/record.csv"))));
}

// A goal set in the window is kept in the record and shows its progress
// from the day it was set, in full recitations or in days; reached, it says
// so; taken back, the window offers to set one again.
TEST(RecordWindow, AGoalIsSetHereAndShowsItsProgress)
{
    QTemporaryDir dir;
    PracticeRecord record(dir.filePath(QStringLiteral("practice.sqlite")));
    GenerateYear(record.Database());
    const std::vector<DayTotal> days = record.DayTotals();
    {
        RecordWindow window(record, nullptr, kToday);
        EXPECT_FALSE(window.ClearGoalButton().isEnabled());
        // isVisible would be false for everything in a window not yet shown; isVisibleTo asks
        // whether the bar would appear along with it.
        EXPECT_FALSE(window.GoalBar().isVisibleTo(&window));
        EXPECT_EQ(window.GoalTarget().value(), 108);
        // Sets the goal with the values the window opened with. This window then goes out of
        // scope, so the next one can know the goal only from the record.
        window.SetGoalButton().click();
    }
    RecordWindow window(record, nullptr, kToday);
    // Set today, the goal counts today's full recitations and none of the earlier ones. With 0 of
    // them the text and the bar would show no progress to check.
    const GoalProgress today = ProgressOf({PracticeGoal::Kind::Recitations, 108, Day(kToday)}, days, Day(kToday));
    ASSERT_GT(today.done, 0) << "today has full recitations";
    EXPECT_EQ(window.GoalText(), QStringLiteral("6月15日から 108回のうち %1回（あと %2回）").arg(today.done).arg(108 - today.done));
    EXPECT_EQ(window.GoalBar().maximum(), 108);
    EXPECT_EQ(window.GoalBar().value(), today.done);
    EXPECT_TRUE(window.ClearGoalButton().isEnabled());
    // The README's picture of the record: a goal on its way.
    window.show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(PRACTICE_SHOTS_DIR));
    window.grab().toImage().save(QStringLiteral(PRACTICE_SHOTS_DIR "/record-window-goal.png"));

    // Days, reached.
    window.GoalKind().setCurrentIndex(1);
    window.GoalTarget().setValue(1);
    window.SetGoalButton().click();
    EXPECT_EQ(window.GoalText(), QStringLiteral("6月15日から 1日のうち 1日：達成しました。"));
    EXPECT_EQ(record.Goal(), (PracticeGoal{PracticeGoal::Kind::Days, 1, Day(kToday)}));
    // The spin box stops at its maximum, so the window cannot ask for a number of days that
    // SetGoal refuses.
    window.GoalTarget().setValue(PracticeGoal::kMaxDays + 5);
    EXPECT_EQ(window.GoalTarget().value(), PracticeGoal::kMaxDays);

    window.ClearGoalButton().click();
    EXPECT_EQ(record.Goal(), std::nullopt);
    EXPECT_FALSE(window.ClearGoalButton().isEnabled());
    EXPECT_TRUE(window.GoalText().contains(QStringLiteral("目標はまだありません")));
}

TEST(RecordWindow, WithTheClockSetBackTheFiguresAreThoseOfTheCalendar)
{
    // Eight mornings in a row, the last two after the day the clock now says.
    QTemporaryDir dir;
    PracticeRecord record(dir.filePath(QStringLiteral("practice.sqlite")));
    // Eight rows of 90 seconds, from five days before kToday to two days after it. The phrase
    // range stays at the entry's defaults, which count as a full recitation.
    for (int back = 5; back >= -2; --back) {
        RecitationEntry e;
        e.startedAt = QDateTime(kToday.addDays(-back), QTime(6, 0));
        e.endedAt = e.startedAt.addSecs(90);
        e.phrasesHeard = 54;
        e.completed = true;
        ASSERT_TRUE(record.Add(e));
    }
    RecordWindow window(record, nullptr, kToday);
    PracticeCalendar& calendar = window.Calendar();
    int shown = 0;
    for (int32_t day = calendar.FirstDay(); day <= calendar.Today(); ++day)
        if (calendar.ToolTipOf(day).contains(QStringLiteral("通し 1回"))) ++shown;
    EXPECT_EQ(shown, 6) << "the calendar ends today";
    // Six of the eight rows count: 6 times 90 seconds is 540, or 9 minutes, and both streaks are
    // 6. The two later rows are told in LaterText instead.
    EXPECT_EQ(window.Figures(), (QStringList{"1回", "6回（9分）", "0回（今日 0回）", "6日", "6日", "0枚"}))
        << window.Figures().join(' ').toStdString();
    EXPECT_TRUE(window.LaterText().contains(QStringLiteral("2 回分"))) << window.LaterText().toStdString();

    // Without such rows nothing is said.
    QTemporaryDir other;
    PracticeRecord plain(other.filePath(QStringLiteral("practice.sqlite")));
    EXPECT_TRUE(RecordWindow(plain, nullptr, kToday).LaterText().isEmpty());
}

TEST(RecordWindow, ADamagedFileIsToldInTheStatusAndTheWindowStillOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("practice.sqlite"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // No SQLite database begins like this, so the file cannot be opened as one. It is closed
    // before the record is made, so that the buffered bytes are written out first.
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    PracticeRecord record(path);
    RecordWindow window(record, nullptr, kToday);
    EXPECT_TRUE(window.StatusText().contains(QStringLiteral("壊れていた"))) << window.StatusText().toStdString();
    // The bad file is set aside under a new name and the record starts empty, which gives the
    // figures of a default summary.
    EXPECT_EQ(window.Summary(), PracticeSummary{});
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("practice-damaged-1.sqlite"))));
}

TEST(RecordWindow, EveryMonthBeginningInTheCalendarIsNamedWithoutCrowding)
{
    PracticeCalendar calendar;
    for (int32_t today = Day(QDate(2026, 12, 1)); today < Day(QDate(2027, 2, 1)); ++today) {
        calendar.SetDays({}, today);
        const auto labels = calendar.MonthLabels();
        std::set<int> starts;
        for (int32_t day = calendar.FirstDay(); day <= today; ++day)
            if (DateOfDay(day).day == 1) starts.insert(calendar.CellRect(day).x());
        // Counts the labels standing where a month begins. A label in another column adds 0, so
        // the sum falls short only if a month is left out. The start of -1000 lets the first label
        // pass the spacing check.
        int named = 0, previous = -1000;
        for (const auto& [x, name] : labels) {
            EXPECT_GE(x - previous, 3 * PracticeCalendar::kPitch) << today;
            previous = x;
            named += starts.count(x);
        }
        EXPECT_EQ(named, static_cast<int>(starts.size())) << today;
        EXPECT_GE(labels.size(), 12u);
    }
}

TEST(RecordWindow, AMonthBeginningInTodaysWeekIsNamedWhole)
{
    // Today on 2028-03-01: March begins in the calendar's last column.
    PracticeCalendar calendar;
    // That day is a Wednesday and its week began on 27 February, so the name starts in the last
    // column and must still fit within the calendar's width.
    calendar.SetDays({}, Day(QDate(2028, 3, 1)));
    const auto labels = calendar.MonthLabels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back().second, QStringLiteral("3月"));
    // Every day of two years: no name runs past the calendar's edge.
    for (int32_t today = Day(QDate(2027, 1, 1)); today < Day(QDate(2029, 1, 1)); ++today) {
        calendar.SetDays({}, today);
        for (const auto& [x, name] : calendar.MonthLabels())
            EXPECT_LE(x + calendar.fontMetrics().horizontalAdvance(name), calendar.sizeHint().width())
                << name.toStdString() << " on " << DateOfDay(today).year << "-" << DateOfDay(today).month << "-"
                << DateOfDay(today).day;
    }
}

TEST(RecordWindow, TheFocusedDaysCountIsReadFromTheKeyboard)
{
    QTemporaryDir dir;
    PracticeRecord record(dir.filePath(QStringLiteral("practice.sqlite")));
    GenerateYear(record.Database());
    RecordWindow window(record, nullptr, kToday);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PracticeCalendar& calendar = window.Calendar();
    // Tab reaches the calendar; today has the focus first.
    for (int i = 0; i < 4 && !calendar.hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(calendar.hasFocus()) << "the calendar takes the keyboard";
    const int32_t today = Day(kToday);
    // The window's line is the tooltip with its line break turned into a full-width space.
    auto told = [&](int32_t day) {
        QString line = calendar.ToolTipOf(day);
        line.replace(QLatin1Char('\n'), QStringLiteral("　"));
        return line;
    };
    EXPECT_EQ(calendar.FocusedDay(), today);
    EXPECT_EQ(window.DayText(), told(today));
    struct Step {
        Qt::Key key;
        int32_t day;  // where the focus is after it
    };
    const int32_t first = calendar.FirstDay();
    // Each step starts where the one before ended. Up and Down move by a day, Left and Right by a
    // week, so Up and then Left is 1 + 7 = 8 days back. At today and at the first day, a key
    // leading further out changes nothing.
    const Step steps[] = {
        {Qt::Key_Up, today - 1},   {Qt::Key_Left, today - 8}, {Qt::Key_Right, today - 1},
        {Qt::Key_Down, today},     {Qt::Key_Down, today},     // nothing after today
        {Qt::Key_Right, today},    {Qt::Key_Home, first},     {Qt::Key_Up, first},
        {Qt::Key_Left, first},     {Qt::Key_End, today},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&calendar, s.key);
        EXPECT_EQ(calendar.FocusedDay(), s.day) << "after key " << s.key;
        EXPECT_EQ(window.DayText(), told(s.day));
        EXPECT_EQ(calendar.accessibleDescription(), told(s.day)) << "and told to a screen reader";
    }
    EXPECT_TRUE(window.DayText().contains(QStringLiteral("通し"))) << window.DayText().toStdString();
    // A click puts the focus on the day clicked.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(today - 30).center());
    EXPECT_EQ(calendar.FocusedDay(), today - 30);
    EXPECT_EQ(window.DayText(), told(today - 30));
}
