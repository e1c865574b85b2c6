#pragma once
// The 記録 window: today's count, the total, the current and the longest
// streak, the calendar of the last 53 weeks, what is wrong with the record's
// file if anything is, and the export of every row as CSV.
#include <QDate>
#include <QDialog>

#include "record/PracticeStats.h"

class PracticeCalendar;
class PracticeRecord;
class QLabel;
class QPushButton;

class RecordWindow : public QDialog {
    Q_OBJECT
public:
    explicit RecordWindow(PracticeRecord& record, QWidget* parent = nullptr, QDate today = QDate::currentDate());

    const PracticeSummary& Summary() const { return m_summary; }
    PracticeCalendar& Calendar() { return *m_calendar; }
    // The figures as shown: today, total, current streak, longest streak.
    QStringList Figures() const;
    QString StatusText() const;
    // The calendar's focused day as told under it.
    QString DayText() const;
    // What is said of recitations dated after today; empty when there are none.
    QString LaterText() const;
    QPushButton& ExportButton() { return *m_export; }

    // Writes the CSV file; says on the window how it went. True when written.
    bool ExportTo(const QString& path);
    // A part of the record that another feature shows (the recordings),
    // below the calendar.
    void AddSection(QWidget* section);

private:
    void OnExport();

    PracticeRecord& m_record;
    PracticeSummary m_summary;
    PracticeCalendar* m_calendar = nullptr;
    QLabel* m_figures[4] = {};
    QLabel* m_day = nullptr;
    QLabel* m_later = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_exported = nullptr;
    QPushButton* m_export = nullptr;
};
