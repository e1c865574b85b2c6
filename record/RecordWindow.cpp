#include "record/RecordWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "record/PracticeCalendar.h"
#include "record/PracticeRecord.h"

namespace {

QString Duration(int64_t seconds)
{
    const int64_t minutes = (seconds + 30) / 60;
    if (minutes < 60) return QStringLiteral("%1分").arg(minutes);
    return QStringLiteral("%1時間%2分").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace

RecordWindow::RecordWindow(PracticeRecord& record, QWidget* parent, QDate today)
    : QDialog(parent), m_record(record)
{
    setWindowTitle(QStringLiteral("記録"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    const std::vector<DayTotal> days = m_record.DayTotals();
    const int32_t todayNumber = DayNumber({today.year(), today.month(), today.day()});
    m_summary = Summarise(days, todayNumber);

    auto* layout = new QVBoxLayout(this);
    auto* figures = new QGridLayout;
    const QString captions[4] = {QStringLiteral("今日"), QStringLiteral("合計"), QStringLiteral("いまの連続"),
                                 QStringLiteral("最長の連続")};
    const QString values[4] = {
        QStringLiteral("%1回").arg(m_summary.today),
        QStringLiteral("%1回（%2）").arg(m_summary.total).arg(Duration(m_summary.totalSeconds)),
        QStringLiteral("%1日").arg(m_summary.currentStreak),
        QStringLiteral("%1日").arg(m_summary.longestStreak),
    };
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    for (int i = 0; i < 4; ++i) {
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
    connect(m_calendar, &PracticeCalendar::FocusedDayChanged, m_day,
            [this](int32_t, const QString& text) { m_day->setText(text); });
    m_calendar->SetDays(days, todayNumber);
    layout->addWidget(m_calendar);
    layout->addWidget(m_day);

    // Rows dated after today wait for their day; say so, or they would seem lost.
    m_later = new QLabel(this);
    m_later->setWordWrap(true);
    if (m_summary.later > 0)
        m_later->setText(QStringLiteral("今日より後の日付の記録が %1 回分あります（時計が合っていないのかもしれません）。"
                                        "その日が来てから数えます。")
                             .arg(m_summary.later));
    m_later->setVisible(m_summary.later > 0);
    layout->addWidget(m_later);

    m_status = new QLabel(m_record.Status(), this);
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QStringList RecordWindow::Figures() const
{
    QStringList texts;
    for (const QLabel* label : m_figures) texts << label->text();
    return texts;
}

QString RecordWindow::StatusText() const { return m_status->text(); }

QString RecordWindow::DayText() const { return m_day->text(); }

QString RecordWindow::LaterText() const { return m_later->text(); }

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
    if (!path.isEmpty()) ExportTo(path);
}

bool RecordWindow::ExportTo(const QString& path)
{
    QString error;
    const bool written = m_record.ExportCsv(path, &error);
    m_exported->setText(written ? QStringLiteral("「%1」に書き出しました。").arg(QDir::toNativeSeparators(path))
                                : QStringLiteral("CSVを書き出せませんでした（%1）。").arg(error));
    m_exported->show();
    return written;
}
