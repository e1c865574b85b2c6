#pragma once
// The 記録 window: today's full recitations and their total, the drills of
// a passage apart from them, the current and the longest streak, the
// finished tracing sheets, the calendar of the last 53 weeks, the goal with
// its progress (set and taken back here), what is wrong with the record's
// file if anything is, and the export of every row as CSV.
#include <QDate>
#include <QDialog>
#include <optional>

#include "record/PracticeStats.h"

class PracticeCalendar;
class PracticeRecord;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

class RecordWindow : public QDialog {
    Q_OBJECT
public:
    explicit RecordWindow(PracticeRecord& record, QWidget* parent = nullptr, QDate today = QDate::currentDate());

    const PracticeSummary& Summary() const { return m_summary; }
    PracticeCalendar& Calendar() { return *m_calendar; }
    // The figures as shown: today, total, drills, current streak, longest
    // streak, finished sheets.
    QStringList Figures() const;
    QString StatusText() const;
    // The calendar's focused day as told under it.
    QString DayText() const;
    // What is said of recitations dated after today; empty when there are none.
    QString LaterText() const;
    QPushButton& ExportButton() { return *m_export; }

    // The goal: its kind and number as chosen, the buttons that set it and
    // take it back, and its progress as shown.
    QComboBox& GoalKind() { return *m_goalKind; }
    QSpinBox& GoalTarget() { return *m_goalTarget; }
    QPushButton& SetGoalButton() { return *m_setGoal; }
    QPushButton& ClearGoalButton() { return *m_clearGoal; }
    QString GoalText() const;
    const QProgressBar& GoalBar() const { return *m_goalBar; }

    // Writes the CSV file; says on the window how it went. True when written.
    bool ExportTo(const QString& path);

private:
    void OnExport();
    void OnSetGoal();
    void OnClearGoal();
    // Shows the stored goal and its progress.
    void ShowGoal();

    PracticeRecord& m_record;
    PracticeSummary m_summary;
    std::vector<DayTotal> m_days;
    QDate m_today;
    PracticeCalendar* m_calendar = nullptr;
    QLabel* m_figures[6] = {};
    QLabel* m_day = nullptr;
    QLabel* m_later = nullptr;
    QComboBox* m_goalKind = nullptr;
    QSpinBox* m_goalTarget = nullptr;
    QPushButton* m_setGoal = nullptr;
    QPushButton* m_clearGoal = nullptr;
    QLabel* m_goalText = nullptr;
    QProgressBar* m_goalBar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_exported = nullptr;
    QPushButton* m_export = nullptr;
};
