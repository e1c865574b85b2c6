/*
 * Works out streaks, totals and goal progress from the record's rows per day, using whole day
 * numbers so that neighbouring days differ by one across months and years. A caller turns its date
 * into a number with DayNumber and hands it as today to Summarise and ProgressOf, which each walk
 * the list once. The functions share no state.
 */
#include "record/PracticeStats.h"

#include <algorithm>
#include <chrono>

int32_t DayNumber(const CivilDate& date)
{
    using namespace std::chrono;
    const sys_days d = year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                                      day{static_cast<unsigned>(date.day)}};
    return static_cast<int32_t>(d.time_since_epoch().count());
}

CivilDate DateOfDay(int32_t dayNumber)
{
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{dayNumber}}};
    return {static_cast<int32_t>(int{ymd.year()}), static_cast<int32_t>(unsigned{ymd.month()}),
            static_cast<int32_t>(unsigned{ymd.day()})};
}

// Adding 7 lifts the negative remainder of a day before 1970: day -1 gives (-1 + 7 + 4) % 7 = 3, a
// Wednesday.
int32_t Weekday(int32_t day)
{
    // 1970-01-01 was a Thursday.
    return ((day % 7) + 7 + 4) % 7;
}

PracticeSummary Summarise(const std::vector<DayTotal>& days, int32_t today)
{
    PracticeSummary s;
    int32_t run = 0;
    int32_t previous = 0;
    bool havePrevious = false;
    for (const DayTotal& d : days) {
        if (d.day > today) {
            s.later += d.recitations;
            continue;
        }
        s.total += d.full;
        s.drills += d.drills;
        s.totalSeconds += d.seconds;
        if (d.day == today) {
            s.today = d.full;
            s.drillsToday = d.drills;
        }
        // A completed drill keeps a streak alive too; a day of broken-off recitations adds its
        // seconds above but leaves a gap.
        if (d.completed <= 0) continue;
        // Relies on ascending days: completed days 10, 11 and 13 give runs of 1, 2 and 1.
        run = (havePrevious && d.day == previous + 1) ? run + 1 : 1;
        previous = d.day;
        havePrevious = true;
        s.longestStreak = std::max(s.longestStreak, run);
        // A streak that reaches today, or yesterday while today is not over.
        if (d.day == today || d.day == today - 1) s.currentStreak = run;
    }
    return s;
}

GoalProgress ProgressOf(const PracticeGoal& goal, const std::vector<DayTotal>& days, int32_t today)
{
    GoalProgress p;
    // Leaves the target at 0, so Reached() is false.
    if (goal.target <= 0) return p;
    p.target = goal.target;
    for (const DayTotal& d : days) {
        // Days after today count once they come, as in the figures.
        if (d.day < goal.since || d.day > today || d.full <= 0) continue;
        p.done += goal.kind == PracticeGoal::Kind::Recitations ? d.full : 1;
    }
    return p;
}

namespace PracticeCalendarGrid {

// For day 0, a Thursday, this is 0 - 4 - 364 = -368, a Sunday.
int32_t FirstDay(int32_t today) { return today - Weekday(today) - 7 * (kWeeks - 1); }

int32_t Level(int32_t full) { return std::clamp(full, 0, kLevels - 1); }

}  // namespace PracticeCalendarGrid
