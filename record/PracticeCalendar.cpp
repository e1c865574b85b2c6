/*
 * Draws a year-like grid of days from per-day totals and lets mouse and keyboard pick one of them.
 * SetDays fixes the last day shown and fills the map of totals; painting, hit testing and labels
 * then derive everything from that day, so it has to run before the widget shows real data.
 * CellRect and DayAt are inverse mappings between a day and its pixels, and must change together.
 * Keys, clicks and new data all end in SetFocusedDay, which keeps the focus inside the grid,
 * repaints and tells listeners.
 */
#include "record/PracticeCalendar.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// From the paper of an empty day to deep vermilion.
constexpr std::array<QRgb, PracticeCalendarGrid::kLevels> kLevelColours = {
    0xE9E5DE, 0xF5CFA0, 0xEA9B55, 0xD25F28, 0x9E3612,
};

// Sunday first, because the table is indexed both by Weekday() and by the row of the grid; the two
// orders have to agree.
const char* const kWeekdays[] = {"日", "月", "火", "水", "木", "金", "土"};

}  // namespace

PracticeCalendar::PracticeCalendar(QWidget* parent) : QWidget(parent)
{
    // Cells have a constant pixel size, so a layout gains nothing by stretching the widget beyond
    // sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("練習の記録の暦"));
}

QColor PracticeCalendar::LevelColour(int level)
{
    // The clamp keeps a level outside the table from indexing past its ends.
    return QColor::fromRgb(kLevelColours[std::clamp(level, 0, PracticeCalendarGrid::kLevels - 1)]);
}

void PracticeCalendar::SetDays(const std::vector<DayTotal>& days, int32_t today)
{
    // Set before FirstDay() is called below, since the first day is worked out from it.
    m_today = today;
    m_days.clear();
    const int32_t first = FirstDay();
    // Should a day occur twice, the later total replaces the earlier one; they are not added up.
    for (const DayTotal& d : days)
        if (d.day >= first && d.day <= today) m_days[d.day] = d;
    // Without this reset SetFocusedDay would return early when today already had the focus, and
    // the new counts would be neither painted nor announced.
    m_focused = -1;
    SetFocusedDay(today);
}

void PracticeCalendar::SetFocusedDay(int32_t day)
{
    // Callers may pass a day beyond either end: a week left of the fourth day of the grid gives
    // first - 4, which becomes the first day.
    day = std::clamp(day, FirstDay(), m_today);
    if (day == m_focused) return;
    m_focused = day;
    const QString text = ToolTipOf(day).replace(QLatin1Char('\n'), QStringLiteral("　"));
    setAccessibleDescription(text);
    update();
    emit FocusedDayChanged(day, text);
}

void PracticeCalendar::keyPressEvent(QKeyEvent* e)
{
    // Weeks are columns: left and right are a week, up and down a day.
    switch (e->key()) {
    case Qt::Key_Left: SetFocusedDay(m_focused - 7); break;
    case Qt::Key_Right: SetFocusedDay(m_focused + 7); break;
    case Qt::Key_Up: SetFocusedDay(m_focused - 1); break;
    case Qt::Key_Down: SetFocusedDay(m_focused + 1); break;
    case Qt::Key_Home: SetFocusedDay(FirstDay()); break;
    case Qt::Key_End: SetFocusedDay(m_today); break;
    // Returns before accept(), so that keys not used here can still reach the parent widget.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void PracticeCalendar::mousePressEvent(QMouseEvent* e)
{
    // A click in a gap or past today yields no day and leaves the focus where it was.
    if (const std::optional<int32_t> day = DayAt(e->position().toPoint())) SetFocusedDay(*day);
    QWidget::mousePressEvent(e);
}

// The focus frame is painted only while the widget has the keyboard focus, so gaining or losing it
// needs a repaint.
void PracticeCalendar::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void PracticeCalendar::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

QSize PracticeCalendar::sizeHint() const
{
    // A month that begins in the last week is named over it: room for the
    // widest name there.
    const int lastWeek = kLeft + (PracticeCalendarGrid::kWeeks - 1) * kPitch;
    // Month names are drawn from the left edge of their week and may be wider than one column,
    // hence the larger of the two widths.
    const int name = fontMetrics().horizontalAdvance(QStringLiteral("12月")) + 2;
    return {std::max(lastWeek + kPitch, lastWeek + name), kTop + 7 * kPitch + kLegend};
}

QRect PracticeCalendar::CellRect(int32_t day) const
{
    const int32_t first = FirstDay();
    if (day < first || day > m_today) return {};
    // Days run down a column first: offset 10 is column 1, row 3, so its cell starts at x = 26 +
    // 13 = 39, y = 18 + 39 = 57.
    const int32_t offset = day - first;
    return QRect(kLeft + (offset / 7) * kPitch, kTop + (offset % 7) * kPitch, kCell, kCell);
}

std::optional<int32_t> PracticeCalendar::DayAt(const QPoint& p) const
{
    // Tested before dividing, because integer division rounds towards zero: x = 20 would give -6 /
    // 13 = 0 and pass for column 0.
    if (p.x() < kLeft || p.y() < kTop) return std::nullopt;
    const int column = (p.x() - kLeft) / kPitch, row = (p.y() - kTop) / kPitch;
    if (column >= PracticeCalendarGrid::kWeeks || row >= 7) return std::nullopt;
    // The gaps between cells belong to no day.
    if ((p.x() - kLeft) % kPitch >= kCell || (p.y() - kTop) % kPitch >= kCell) return std::nullopt;
    const int32_t day = FirstDay() + column * 7 + row;
    // The last column can reach beyond today; those places hold no day.
    if (day > m_today) return std::nullopt;
    return day;
}

QString PracticeCalendar::ToolTipOf(int32_t day) const
{
    const CivilDate date = DateOfDay(day);
    QString text = QStringLiteral("%1年%2月%3日（%4）\n")
                       .arg(date.year)
                       .arg(date.month)
                       .arg(date.day)
                       .arg(QString::fromUtf8(kWeekdays[Weekday(day)]));
    const auto it = m_days.find(day);
    if (it == m_days.end() || it->second.recitations == 0) return text + QStringLiteral("記録なし");
    const DayTotal& d = it->second;
    // Rounded to the nearest minute: 89 seconds give 1, 90 give 2, and less than 30 give 0.
    const int64_t minutes = (d.seconds + 30) / 60;
    // Full recitations first, then the drills of a passage, then those
    // stopped on the way.
    text += QStringLiteral("通し %1回").arg(d.full);
    if (d.drills > 0) text += QStringLiteral("・部分練習 %1回").arg(d.drills);
    if (d.recitations != d.completed) text += QStringLiteral("（途中まで %1回）").arg(d.recitations - d.completed);
    return text + QStringLiteral("・%1分").arg(minutes);
}

std::vector<std::pair<int, QString>> PracticeCalendar::MonthLabels() const
{
    // The week in which a month begins carries its name.
    std::vector<std::pair<int, QString>> labels;
    const int32_t first = FirstDay();
    // Starts past the last column, so that any month start found lowers it.
    int firstStart = PracticeCalendarGrid::kWeeks;
    for (int column = 0; column < PracticeCalendarGrid::kWeeks; ++column)
        for (int row = 0; row < 7; ++row) {
            const int32_t day = first + column * 7 + row;
            // Leaves only the inner loop; the remaining columns stop at their first row in the
            // same way.
            if (day > m_today) break;
            const CivilDate date = DateOfDay(day);
            // If the first day is itself the 1st, firstStart becomes 0 and the opening month is
            // not named twice below.
            if (date.day != 1) continue;
            labels.emplace_back(kLeft + column * kPitch, QStringLiteral("%1月").arg(date.month));
            firstStart = std::min(firstStart, column);
        }
    // The month the calendar opens in, where its name does not crowd the next.
    if (firstStart >= 3)
        labels.insert(labels.begin(), {kLeft, QStringLiteral("%1月").arg(DateOfDay(first).month)});
    return labels;
}

QRect PracticeCalendar::LegendCell(int level) const
{
    // The left edge of the last week's column. From there x is set back so that the word after the
    // highest level ends flush with the right edge of that column's cells.
    const int right = kLeft + PracticeCalendarGrid::kWeeks * kPitch - kPitch;
    const int x = right - (PracticeCalendarGrid::kLevels - 1 - level) * kPitch - fontMetrics().horizontalAdvance(QStringLiteral("多")) - 4;
    return QRect(x, kTop + 7 * kPitch + 8, kCell, kCell);
}

void PracticeCalendar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm = fontMetrics();

    for (const auto& [x, text] : MonthLabels()) painter.drawText(QPoint(x, kTop - 5), text);
    for (int row : {1, 3, 5})
        painter.drawText(QRect(0, kTop + row * kPitch - 2, kLeft - 6, kCell + 4), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromUtf8(kWeekdays[row]));

    for (int32_t day = FirstDay(); day <= m_today; ++day) {
        const auto it = m_days.find(day);
        // Only full recitations choose the colour; drills and recitations stopped on the way show
        // in the tooltip alone.
        const int level = it == m_days.end() ? 0 : PracticeCalendarGrid::Level(it->second.full);
        painter.fillRect(CellRect(day), LevelColour(level));
    }
    // Today framed, so the end of the calendar can be found at a glance.
    painter.setPen(QColor(0x5A5048));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so it is
    // shrunk to stay within the cell.
    painter.drawRect(CellRect(m_today).adjusted(0, 0, -1, -1));
    // The focused day, while the keyboard is here.
    if (hasFocus()) {
        // Painted after the cells and today's frame, so that it stays visible when today has the
        // focus.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(CellRect(m_focused).adjusted(-1, -1, 0, 0));
    }

    // The legend: few to many.
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect lowest = LegendCell(0), highest = LegendCell(PracticeCalendarGrid::kLevels - 1);
    const QString few = QStringLiteral("少"), many = QStringLiteral("多");
    painter.drawText(QRect(lowest.left() - fm.horizontalAdvance(few) - 4, lowest.top() - 3, fm.horizontalAdvance(few),
                           kCell + 6),
                     Qt::AlignCenter, few);
    for (int level = 0; level < PracticeCalendarGrid::kLevels; ++level)
        painter.fillRect(LegendCell(level), LevelColour(level));
    painter.drawText(QRect(highest.right() + 5, highest.top() - 3, fm.horizontalAdvance(many), kCell + 6),
                     Qt::AlignCenter, many);
    painter.drawText(QRect(kLeft, lowest.top() - 3, lowest.left() - kLeft - 40, kCell + 6),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("色は通しで読経した回数"));
}

bool PracticeCalendar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (const std::optional<int32_t> day = DayAt(help->pos())) {
            // Passing the cell's rectangle makes Qt hide the tip once the mouse leaves that cell,
            // so the next day gets its own.
            QToolTip::showText(help->globalPos(), ToolTipOf(*day), this, CellRect(*day));
        } else {
            QToolTip::hideText();
            // Ignored so that a parent may offer its own tooltip where there is no day.
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}
