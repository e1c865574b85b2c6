/*
 * Builds the record dialog from one reading of the record and lets the learner set a goal, take it
 * back or export the rows. The constructor reads the totals per day, has Summarise turn them into
 * figures, and fills the widgets from top to bottom. Goal changes go to the record first and are
 * then read back by ShowGoal, so the window shows what is stored. The totals and the date stay as
 * they were at construction, and goal progress is worked out from them.
 */
#include "record/RecordWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "record/PracticeCalendar.h"
#include "record/PracticeRecord.h"
#include "platform/StoreErrorText.h"

namespace {

// Rounds to the nearest minute before splitting off the hours, so the minutes never show as 60:
// 3570 seconds become 60 minutes and read as 1 hour 0 minutes, while 29 seconds read as 0 minutes.
QString Duration(int64_t seconds)
{
    const int64_t minutes = (seconds + 30) / 60;
    if (minutes < 60) return QStringLiteral("%1分").arg(minutes);
    return QStringLiteral("%1時間%2分").arg(minutes / 60).arg(minutes % 60);
}

// What is wrong with the record's file, and the rows of this run not yet in it.
QString StatusOf(PracticeRecord& record)
{
    // The two messages can appear together, one per line. An empty result means there is nothing
    // to report, and the constructor hides the status label on it.
    QString status = StoreErrorText(record.Error());
    if (record.PendingCount() > 0) {
        if (!status.isEmpty()) status += QLatin1Char('\n');
        status += QStringLiteral("この回の記録のうち %1 件はまだ書き込めていません。").arg(record.PendingCount());
    }
    return status;
}

}  // namespace

RecordWindow::RecordWindow(PracticeRecord& record, QWidget* parent, QDate today)
    : QDialog(parent), m_record(record), m_today(today)
{
    setWindowTitle(QStringLiteral("記録"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    // The figures, the calendar and the goal's progress share this one list, so they agree with
    // each other. A recitation added while the window is open does not change it.
    m_days = m_record.DayTotals();
    const int32_t todayNumber = DayNumber({today.year(), today.month(), today.day()});
    m_summary = Summarise(m_days, todayNumber);

    auto* layout = new QVBoxLayout(this);
    auto* figures = new QGridLayout;
    const QString captions[6] = {QStringLiteral("今日"),       QStringLiteral("合計"),
                                 QStringLiteral("部分練習"),   QStringLiteral("いまの連続"),
                                 QStringLiteral("最長の連続"), QStringLiteral("なぞり書き")};
    // The order must match the captions above, and Figures() returns the texts in this order too.
    const QString values[6] = {
        QStringLiteral("%1回").arg(m_summary.today),
        QStringLiteral("%1回（%2）").arg(m_summary.total).arg(Duration(m_summary.totalSeconds)),
        QStringLiteral("%1回（今日 %2回）").arg(m_summary.drills).arg(m_summary.drillsToday),
        QStringLiteral("%1日").arg(m_summary.currentStreak),
        QStringLiteral("%1日").arg(m_summary.longestStreak),
        QStringLiteral("%1枚").arg(m_record.FinishedSheets()),
    };
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    for (int i = 0; i < 6; ++i) {
        auto* caption = new QLabel(captions[i], this);
        m_figures[i] = new QLabel(values[i], this);
        m_figures[i]->setFont(big);
        figures->addWidget(caption, 0, i);
        figures->addWidget(m_figures[i], 1, i);
        figures->setColumnStretch(i, 1);
    }
    layout->addLayout(figures);
    layout->addSpacing(8);

    m_calendar = new PracticeCalendar(this);
    // The focused day's count in words under the calendar, for the
    // keyboard as the tooltip is for the mouse.
    m_day = new QLabel(this);
    // Connected before SetDays below, so a focus change signalled while the days are being set
    // still reaches the label.
    connect(m_calendar, &PracticeCalendar::FocusedDayChanged, m_day,
            [this](int32_t, const QString& text) { m_day->setText(text); });
    m_calendar->SetDays(m_days, todayNumber);
    layout->addWidget(m_calendar);
    layout->addWidget(m_day);

    // Rows dated after today wait for their day; say so, or they would seem lost.
    m_later = new QLabel(this);
    m_later->setWordWrap(true);
    if (m_summary.later > 0)
        m_later->setText(QStringLiteral("今日より後の日付の記録が %1 回分あります（時計が合っていないのかもしれません）。"
                                        "その日が来てから数えます。")
                             .arg(m_summary.later));
    // Hidden, the label takes no room in the layout; its text then stays empty, which LaterText()
    // relies on.
    m_later->setVisible(m_summary.later > 0);
    layout->addWidget(m_later);

    // The goal: a number of full recitations, such as 108, or of days.
    auto* goal = new QGroupBox(QStringLiteral("目標"), this);
    auto* goalLayout = new QVBoxLayout(goal);
    auto* choose = new QHBoxLayout;
    m_goalKind = new QComboBox(goal);
    // The position carries the meaning: index 0 is recitations and index 1 is days in the handler
    // below, in ShowGoal and in OnSetGoal. A new kind or another order has to change all three.
    m_goalKind->addItem(QStringLiteral("通しの読経の回数"));
    m_goalKind->addItem(QStringLiteral("通しで読経した日数"));
    m_goalTarget = new QSpinBox(goal);
    // The range comes before the value: a spin box stops at 99 by default and would cut 108 down
    // to that.
    m_goalTarget->setRange(1, PracticeGoal::kMaxRecitations);
    m_goalTarget->setValue(108);
    m_goalTarget->setAccelerated(true);
    m_setGoal = new QPushButton(QStringLiteral("目標にする(&G)"), goal);
    m_clearGoal = new QPushButton(QStringLiteral("取り消す"), goal);
    choose->addWidget(m_goalKind);
    choose->addWidget(m_goalTarget);
    choose->addWidget(m_setGoal);
    choose->addWidget(m_clearGoal);
    choose->addStretch(1);
    goalLayout->addLayout(choose);
    m_goalBar = new QProgressBar(goal);
    m_goalBar->setTextVisible(false);
    goalLayout->addWidget(m_goalBar);
    m_goalText = new QLabel(goal);
    goalLayout->addWidget(m_goalText);
    layout->addWidget(goal);
    // Lowering the maximum also lowers a larger number already entered: 50000 recitations become
    // 10000 when days are chosen, and stay 10000 on switching back. It is connected before the
    // first ShowGoal, which counts on it to fit the range to the stored kind.
    connect(m_goalKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_goalTarget->setMaximum(PracticeGoal::MaxTarget(index == 0 ? PracticeGoal::Kind::Recitations
                                                                    : PracticeGoal::Kind::Days));
    });
    connect(m_setGoal, &QPushButton::clicked, this, &RecordWindow::OnSetGoal);
    connect(m_clearGoal, &QPushButton::clicked, this, &RecordWindow::OnClearGoal);
    ShowGoal();

    // Asked after the figures and the goal have been read, so trouble met while reading them can
    // show here. The text is set once and not refreshed by later goal changes or exports.
    m_status = new QLabel(StatusOf(m_record), this);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: #a02010;"));
    m_status->setVisible(!m_status->text().isEmpty());
    layout->addWidget(m_status);
    m_exported = new QLabel(this);
    m_exported->setWordWrap(true);
    m_exported->hide();
    layout->addWidget(m_exported);

    auto* buttons = new QDialogButtonBox(this);
    m_export = buttons->addButton(QStringLiteral("CSVに書き出す(&E)..."), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &RecordWindow::OnExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog keeps to the size its layout asks for: the user cannot resize it, and it grows by
    // itself when the export message appears or a section is added.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RecordWindow::ShowGoal()
{
    const std::optional<PracticeGoal> goal = m_record.Goal();
    m_clearGoal->setEnabled(goal.has_value());
    m_goalBar->setVisible(goal.has_value());
    // The chooser keeps its present kind and number when there is no goal, so after taking one
    // back the same goal can be set again at once.
    if (!goal) {
        m_goalText->setText(QStringLiteral("目標はまだありません。回数か日数を選んで「目標にする」を押してください。"));
        return;
    }
    const bool recitations = goal->kind == PracticeGoal::Kind::Recitations;
    // The kind goes first, since changing it adjusts the spin box's maximum. With days still
    // selected, a stored target of 50000 recitations would be cut to 10000.
    m_goalKind->setCurrentIndex(recitations ? 0 : 1);
    m_goalTarget->setValue(goal->target);
    const GoalProgress p = ProgressOf(*goal, m_days, DayNumber({m_today.year(), m_today.month(), m_today.day()}));
    m_goalBar->setRange(0, p.target);
    // A progress bar ignores a value above its maximum, so 120 done of 108 is shown as a full bar;
    // the text below still gives 120.
    m_goalBar->setValue(std::min(p.done, p.target));
    const CivilDate since = DateOfDay(goal->since);
    const QString unit = recitations ? QStringLiteral("回") : QStringLiteral("日");
    // The unit's marker stands twice and one arg call fills both. With 30 of 108 recitations done,
    // the line gives 108 and 30, and the ending adds the 78 still to go.
    QString text = QStringLiteral("%1月%2日から %3%4のうち %5%4").arg(since.month).arg(since.day).arg(p.target).arg(unit).arg(p.done);
    text += p.Reached() ? QStringLiteral("：達成しました。")
                        : QStringLiteral("（あと %1%2）").arg(p.target - p.done).arg(unit);
    m_goalText->setText(text);
}

void RecordWindow::OnSetGoal()
{
    // The starting day is not filled in here: it reaches the record through the time passed to
    // SetGoal.
    PracticeGoal goal;
    goal.kind = m_goalKind->currentIndex() == 0 ? PracticeGoal::Kind::Recitations : PracticeGoal::Kind::Days;
    goal.target = m_goalTarget->value();
    // Counted from today, as the window sees it.
    if (!m_record.SetGoal(goal, QDateTime(m_today, QTime::currentTime()))) {
        // Returning before ShowGoal keeps this message on the window and the learner's choice in
        // the chooser, ready for another try.
        m_goalText->setText(QStringLiteral("目標を記録に書き込めませんでした。"));
        return;
    }
    ShowGoal();
}

void RecordWindow::OnClearGoal()
{
    // The day is the window's own here as well, even if midnight has passed since it was opened.
    if (!m_record.SetGoal(std::nullopt, QDateTime(m_today, QTime::currentTime()))) {
        m_goalText->setText(QStringLiteral("目標の取り消しを記録に書き込めませんでした。"));
        return;
    }
    ShowGoal();
}

QString RecordWindow::GoalText() const { return m_goalText->text(); }

QStringList RecordWindow::Figures() const
{
    QStringList texts;
    for (const QLabel* label : m_figures) texts << label->text();
    return texts;
}

QString RecordWindow::StatusText() const { return m_status->text(); }

QString RecordWindow::DayText() const { return m_day->text(); }

QString RecordWindow::LaterText() const { return m_later->text(); }

// Puts the widget directly above the status line, so several sections stay in the order they were
// added. The window becomes its parent and deletes it along with itself. The cast holds because
// the constructor installs a QVBoxLayout; another kind of layout there would break it.
void RecordWindow::AddSection(QWidget* section)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    section->setParent(this);
    box->insertWidget(box->indexOf(m_status), section);
}

void RecordWindow::OnExport()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("CSVに書き出す"),
                                                      QDir::home().filePath(QStringLiteral("velmora-record.csv")),
                                                      QStringLiteral("CSV (*.csv)"));
    // The path is empty when the file dialog is cancelled; an earlier export message then stays as
    // it was.
    if (!path.isEmpty()) ExportTo(path);
}

bool RecordWindow::ExportTo(const QString& path)
{
    QString error;
    const bool written = m_record.ExportCsv(path, &error);
    // ExportCsv leaves the error empty when the database is not open, so the reason is taken from
    // the record and the brackets in the message are not left blank.
    if (!written && error.isEmpty()) error = StoreErrorText(m_record.Error());
    m_exported->setText(written ? QStringLiteral("「%1」に書き出しました。").arg(QDir::toNativeSeparators(path))
                                : QStringLiteral("CSVを書き出せませんでした（%1）。").arg(error));
    m_exported->show();
    return written;
}
