// The date a finished sheet is given, as it is written by hand.
#include <gtest/gtest.h>

#include "tracing/KanjiDate.h"

TEST(KanjiDate, YearFigureByFigureMonthAndDayInTens)
{
    struct Case {
        int32_t year, month, day;
        const char16_t* written;
    };
    const Case cases[] = {
        {2026, 12, 18, u"二〇二六年十二月十八日"},
        {2025, 1, 1, u"二〇二五年一月一日"},
        {2030, 10, 20, u"二〇三〇年十月二十日"},
        {2024, 2, 29, u"二〇二四年二月二十九日"},
        {2000, 11, 31, u"二〇〇〇年十一月三十一日"},
        {1999, 9, 10, u"一九九九年九月十日"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KanjiDate(c.year, c.month, c.day), std::u16string(c.written)) << c.year << "-" << c.month << "-" << c.day;
}
