/*
 * Checks the arithmetic behind the practice figures on hand-made day totals, without a database:
 * day numbers, streaks and sums, the progress of a goal, and the calendar's first day and colour
 * levels. Summarise and ProgressOf get a list of days in ascending order together with the number
 * of the day that is today. Day 20254, Sunday 15 June 2025, serves as today, and the other days
 * are written as offsets from it.
 */
#include <gtest/gtest.h>

#include "record/PracticeStats.h"

TEST(PracticeStats, DaysAreCountedFrom1970InTheCivilCalendar)
{
    struct Case {
        CivilDate date;
        int32_t day;
        int32_t weekday;
    };
    // Day 0 was a Thursday, 4, as weekdays run from 0 for Sunday; the day before it is -1 and a
    // Wednesday. The two days of 2024 check that 29 February has a number of its own.
    for (const Case c : {Case{{1970, 1, 1}, 0, 4}, Case{{1969, 12, 31}, -1, 3}, Case{{2000, 1, 1}, 10957, 6},
                         Case{{2024, 2, 29}, 19782, 4}, Case{{2024, 3, 1}, 19783, 5}, Case{{2025, 6, 15}, 20254, 0}}) {
        EXPECT_EQ(DayNumber(c.date), c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(DateOfDay(c.day), c.date);
        EXPECT_EQ(Weekday(c.day), c.weekday);
    }
}

TEST(PracticeStats, TodayTotalAndStreaksCountCompletedRecitationsOnly)
{
    const int32_t T = 20254;
    auto d = [](int32_t day, int32_t completed, int32_t stopped = 0) {
        // Each recitation lasts 60 seconds, a stopped one too, so d(T, 0, 3) has 180 seconds and
        // nothing completed.
        return DayTotal{day, completed + stopped, completed, 60 * (completed + stopped), completed, 0};
    };
    struct Case {
        const char* what;
        std::vector<DayTotal> days;
        PracticeSummary expected;  // today, total, seconds, current, longest, later
    };
    // Stopped recitations count for the time but not for the total: one yesterday and three
    // stopped today give 1 and 60 + 180 = 240 seconds. In the last case the days after T go into
    // later with their stopped ones, 1 + 2 = 3.
    const Case cases[] = {
        {"nothing yet", {}, {0, 0, 0, 0, 0}},
        {"today alone", {d(T, 2)}, {2, 2, 120, 1, 1}},
        {"up to yesterday: today is not over yet", {d(T - 2, 1), d(T - 1, 1)}, {0, 2, 120, 2, 2}},
        {"today without a completed one keeps yesterday's streak", {d(T - 1, 1), d(T, 0, 3)}, {0, 1, 240, 1, 1}},
        {"the day before yesterday: broken", {d(T - 3, 1), d(T - 2, 1)}, {0, 2, 120, 0, 2}},
        {"a stopped recitation keeps no streak", {d(T - 2, 1), d(T - 1, 0, 1), d(T, 1)}, {1, 2, 180, 1, 1}},
        {"the longest lies in the past",
         {d(T - 20, 1), d(T - 19, 2), d(T - 18, 1), d(T - 17, 1), d(T - 1, 1), d(T, 4)},
         {4, 10, 600, 2, 4}},
        // The clock set back: days after today are not counted until they
        // come, so that the figures are those of the calendar.
        {"days after today wait for their day",
         {d(T - 5, 1), d(T - 4, 1), d(T - 3, 1), d(T - 2, 1), d(T - 1, 1), d(T, 1), d(T + 1, 1), d(T + 2, 1, 1)},
         {1, 6, 360, 6, 6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PracticeSummary s = Summarise(c.days, T);
        EXPECT_EQ(s.today, c.expected.today);
        EXPECT_EQ(s.total, c.expected.total);
        EXPECT_EQ(s.totalSeconds, c.expected.totalSeconds);
        EXPECT_EQ(s.currentStreak, c.expected.currentStreak);
        EXPECT_EQ(s.longestStreak, c.expected.longestStreak);
        EXPECT_EQ(s.later, c.expected.later);
    }
    // Ten years without a gap.
    std::vector<DayTotal> years;
    // Both ends count, so this is 3653 days: ten times 365 and three leap days.
    for (int32_t day = T - 3652; day <= T; ++day) years.push_back(d(day, 1));
    const PracticeSummary s = Summarise(years, T);
    EXPECT_EQ(s.currentStreak, 3653);
    EXPECT_EQ(s.longestStreak, 3653);
}

// Drills of a passage are counted apart: today and the total are full
// recitations of the sutra alone, but a day of drills is a day of practice
// and keeps the streak.
TEST(PracticeStats, DrillsAreCountedApartAndKeepTheStreak)
{
    const int32_t T = 20254;
    const std::vector<DayTotal> days = {
        {T - 2, 1, 1, 100, 1, 0},
        {T - 1, 32, 32, 900, 0, 32},  // one phrase drilled 32 times
        {T, 3, 3, 300, 1, 2},
    };
    // The total is 1 + 0 + 1 full recitations, the drills 32 + 2. The streak follows completed,
    // not full, so the middle day joins the other two.
    const PracticeSummary s = Summarise(days, T);
    EXPECT_EQ(s.today, 1);
    EXPECT_EQ(s.total, 2);
    EXPECT_EQ(s.drillsToday, 2);
    EXPECT_EQ(s.drills, 34);
    EXPECT_EQ(s.currentStreak, 3);
    EXPECT_EQ(PracticeCalendarGrid::Level(days[1].full), 0) << "drills leave the calendar pale";
}

// A goal counts full recitations, or days with one, from the day it was set;
// drills and earlier days count for nothing.
TEST(PracticeStats, AGoalCountsFullRecitationsOrTheirDaysFromTheDayItWasSet)
{
    const int32_t T = 20254;
    const std::vector<DayTotal> days = {
        {T - 10, 5, 5, 0, 5, 0}, {T - 3, 2, 2, 0, 2, 0}, {T - 2, 4, 4, 0, 0, 4}, {T - 1, 1, 1, 0, 1, 0}, {T, 3, 3, 0, 3, 0},
    };
    struct Case {
        PracticeGoal goal;
        GoalProgress expected;
        bool reached;
    };
    using Kind = PracticeGoal::Kind;
    // From T - 3 on there are 2 + 0 + 1 + 3 = 6 full recitations on three days, as T - 2 has
    // drills only. A target of 0 gives no progress and is not reached, though four days since T -
    // 20 would count.
    for (const Case& c : {Case{{Kind::Recitations, 108, T - 3}, {6, 108}, false},
                          Case{{Kind::Recitations, 6, T - 3}, {6, 6}, true},
                          Case{{Kind::Days, 3, T - 3}, {3, 3}, true},
                          Case{{Kind::Days, 30, T - 20}, {4, 30}, false},
                          Case{{Kind::Recitations, 1, T + 1}, {0, 1}, false},
                          Case{{Kind::Days, 0, T - 20}, {0, 0}, false}}) {
        const GoalProgress p = ProgressOf(c.goal, days, T);
        EXPECT_EQ(p, c.expected) << c.goal.target << " since " << c.goal.since - T;
        EXPECT_EQ(p.Reached(), c.reached);
    }
}

TEST(PracticeStats, TheCalendarOpensOnASundayFiftyTwoWeeksBeforeTodaysWeek)
{
    // The seven days of one week share the first day 19890: Sunday is 364 days after it, Saturday
    // 370, both 52 whole weeks.
    for (int32_t today = 20254; today < 20254 + 7; ++today) {
        const int32_t first = PracticeCalendarGrid::FirstDay(today);
        EXPECT_EQ(Weekday(first), 0);
        EXPECT_EQ((today - first) / 7, PracticeCalendarGrid::kWeeks - 1);
        EXPECT_EQ((today - first) % 7, Weekday(today));
    }
    const int32_t levels[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 4}, {-1, 0}};
    for (const auto& l : levels) EXPECT_EQ(PracticeCalendarGrid::Level(l[0]), l[1]) << l[0];
}
