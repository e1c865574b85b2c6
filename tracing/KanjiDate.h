#pragma once
// A date as it is written by hand on a sheet: in kanji numerals, the year
// figure by figure (二〇二六), the month and the day counted in tens (十二,
// 十八): 二〇二六年十二月十八日. No window framework.
#include <cstdint>
#include <string>

std::u16string KanjiDate(int32_t year, int32_t month, int32_t day);
