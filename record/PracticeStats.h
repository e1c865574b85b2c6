#pragma once
// The figures of the record window, worked out from the record's totals per
// day: today's count, the total, the current and the longest streak of days
// with at least one completed recitation, and the calendar of the last 53
// weeks. Days are numbered from 1970-01-01 (day 0) in local time; no window
// or database is needed here.
#include <cstdint>
#include <vector>

// What the record holds for one day.
struct DayTotal {
    int32_t day = 0;
    int32_t recitations = 0;  // rows, completed or not
    int32_t completed = 0;
    int64_t seconds = 0;      // time spent reciting, completed or not
    bool operator==(const DayTotal&) const = default;
};

// The figures count the days up to today, as the calendar shows them; days
// after today (the clock set back, or a move to a time zone behind) are
// not counted until they come, only numbered in later.
struct PracticeSummary {
    int32_t today = 0;          // completed recitations today
    int32_t total = 0;          // completed recitations in all
    int64_t totalSeconds = 0;   // time spent reciting in all
    int32_t currentStreak = 0;  // days up to today (or up to yesterday while today has none yet)
    int32_t longestStreak = 0;
    int32_t later = 0;          // recitations dated after today, completed or not
    bool operator==(const PracticeSummary&) const = default;
};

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
// The colour step of a day: 0 for none completed, then 1, 2, 3 and 4 or more.
int32_t Level(int32_t completed);
}  // namespace PracticeCalendarGrid
