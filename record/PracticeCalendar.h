#pragma once
// The last 53 weeks of practice, one cell per day: columns of weeks from
// left to right, Sunday on top, each cell coloured by the full recitations
// of its day; the months named above, a legend below, and a tooltip with
// the day's full recitations, its drills of a passage and its minutes. One
// day has the focus (today at first): the arrow keys move it a day (up and
// down) or a week (left and right), Home and End to the first day and
// today, a click puts it on the day clicked; its count is told with
// FocusedDayChanged and as the widget's accessible description.
#include <QColor>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "record/PracticeStats.h"

class PracticeCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 11;
    static constexpr int kPitch = 13;
    static constexpr int kLeft = 26;   // room for the weekday names
    static constexpr int kTop = 18;    // room for the month names
    static constexpr int kLegend = 24;

    explicit PracticeCalendar(QWidget* parent = nullptr);

    // days in day order; only those of the last 53 weeks are kept.
    void SetDays(const std::vector<DayTotal>& days, int32_t today);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    int32_t FirstDay() const { return PracticeCalendarGrid::FirstDay(m_today); }
    int32_t Today() const { return m_today; }
    // The cell of a day of the calendar; empty for any other day.
    QRect CellRect(int32_t day) const;
    std::optional<int32_t> DayAt(const QPoint& point) const;
    QString ToolTipOf(int32_t day) const;
    int32_t FocusedDay() const { return m_focused; }
    void SetFocusedDay(int32_t day);
    // The month names and where they stand (the left edge of their week).
    std::vector<std::pair<int, QString>> MonthLabels() const;

    static QColor LevelColour(int level);

signals:
    // text: the day's date and count, as the tooltip has them, on one line.
    void FocusedDayChanged(int32_t day, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect LegendCell(int level) const;

    std::unordered_map<int32_t, DayTotal> m_days;
    int32_t m_today = 0;
    int32_t m_focused = 0;
};
