#include "tracing/KanjiDate.h"

namespace {

constexpr char16_t kDigits[] = u"〇一二三四五六七八九";

// Figure by figure, as a year is written: 二〇二六.
std::u16string Figures(int64_t n)
{
    if (n < 0) return u'-' + Figures(-n);
    std::u16string out;
    do {
        out.insert(out.begin(), kDigits[n % 10]);
        n /= 10;
    } while (n > 0);
    return out;
}

// Counted in tens, as a month or a day is written: 十, 十八, 二十, 三十一.
std::u16string Counted(int32_t n)
{
    if (n < 1 || n > 99) return Figures(n);
    std::u16string out;
    if (n >= 20) out += kDigits[n / 10];
    if (n >= 10) out += u'十';
    if (n % 10) out += kDigits[n % 10];
    return out;
}

}  // namespace

std::u16string KanjiDate(int32_t year, int32_t month, int32_t day)
{
    return Figures(year) + u'年' + Counted(month) + u'月' + Counted(day) + u'日';
}
