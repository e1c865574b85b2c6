#pragma once
// The figures of the record window, worked out from the record's totals per
// day: today's and all full recitations of the sutra, the drills of a
// passage apart from them, the current and the longest streak of days with
// at least one completed recitation, the calendar of the last 53 weeks and
// the progress towards a goal. Days are numbered from 1970-01-01 (day 0) in
// local time; no window or database is needed here.
#include <cstdint>
#include <vector>

// What the record holds for one day.
struct DayTotal {
    int32_t day = 0;
    int32_t recitations = 0;  // rows, completed or not
    int32_t completed = 0;
    int64_t seconds = 0;      // time spent reciting, completed or not
    // Of the completed ones: over the whole sutra, and over a passage.
    int32_t full = 0;
    int32_t drills = 0;
    bool operator==(const DayTotal&) const = default;
};

// The figures count the days up to today, as the calendar shows them; days
// after today (the clock set back, or a move to a time zone behind) are
// not counted until they come, only numbered in later.
struct PracticeSummary {
    int32_t today = 0;          // full recitations today
    int32_t total = 0;          // full recitations in all
    int64_t totalSeconds = 0;   // time spent reciting in all
    int32_t currentStreak = 0;  // days up to today (or up to yesterday while today has none yet)
    int32_t longestStreak = 0;
    int32_t later = 0;          // recitations dated after today, completed or not
    int32_t drillsToday = 0;    // completed passages
    int32_t drills = 0;
    bool operator==(const PracticeSummary&) const = default;
};

// A goal the learner has set: a number of full recitations, or of days with
// one, counted from the day it was set.
struct PracticeGoal {
    enum class Kind { Recitations, Days };
    Kind kind = Kind::Recitations;
    int32_t target = 0;
    int32_t since = 0;  // the day it was set
    // The largest goals the record window offers.
    static constexpr int32_t kMaxRecitations = 100000;
    static constexpr int32_t kMaxDays = 10000;
    static int32_t MaxTarget(Kind kind) { return kind == Kind::Recitations ? kMaxRecitations : kMaxDays; }
    bool operator==(const PracticeGoal&) const = default;
};

struct GoalProgress {
    int32_t done = 0;
    int32_t target = 0;
    bool Reached() const { return target > 0 && done >= target; }
    bool operator==(const GoalProgress&) const = default;
};

// days in ascending order of day; those after today do not count yet.
GoalProgress ProgressOf(const PracticeGoal& goal, const std::vector<DayTotal>& days, int32_t today);

struct CivilDate {
    int32_t year;
    int32_t month;  // 1..12
    int32_t day;    // 1..31
    bool operator==(const CivilDate&) const = default;
};

int32_t DayNumber(const CivilDate& date);
CivilDate DateOfDay(int32_t day);
// 0 for Sunday to 6 for Saturday.
int32_t Weekday(int32_t day);

// days in ascending order of day, at most one entry per day.
PracticeSummary Summarise(const std::vector<DayTotal>& days, int32_t today);

// The calendar: 53 columns of weeks, Sunday on top, the last column the week
// of today; a cell per day up to today.
namespace PracticeCalendarGrid {
inline constexpr int32_t kWeeks = 53;
inline constexpr int32_t kLevels = 5;
// The Sunday that opens the first column.
int32_t FirstDay(int32_t today);
// The colour step of a day by its full recitations: 0 for none, then 1, 2,
// 3 and 4 or more.
int32_t Level(int32_t full);
}  // namespace PracticeCalendarGrid
