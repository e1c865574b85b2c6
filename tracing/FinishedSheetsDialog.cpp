/*
 * Lists the store's finished sheets in a table and hands the chosen one's id to the callbacks for
 * opening and exporting; deletion is done here, through the store. A table row is also the index
 * into m_sheets, so Reload() fills both in the same order, and sorting the table alone would make
 * the actions hit the wrong sheet. The actions and the buttons' state all rest on Selected(),
 * where 0 means no choice. The store is held by reference and must outlive the dialog.
 */
#include "tracing/FinishedSheetsDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/StoreErrorText.h"

FinishedSheetsDialog::FinishedSheetsDialog(SheetStore& store, SheetAction open, SheetAction exportSheet,
                                           QWidget* parent)
    : QDialog(parent), m_store(store), m_open(std::move(open)), m_export(std::move(exportSheet))
{
    setWindowTitle(QStringLiteral("完成したシート"));
    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("完成"), QStringLiteral("願意"), QStringLiteral("氏名"), QStringLiteral("画数")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setMinimumSize(520, 280);

    m_openButton = new QPushButton(QStringLiteral("開く(&O)"), this);
    m_exportButton = new QPushButton(QStringLiteral("書き出す(&E)..."), this);
    m_deleteButton = new QPushButton(QStringLiteral("削除(&D)..."), this);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    connect(m_openButton, &QPushButton::clicked, this, &FinishedSheetsDialog::OpenSelected);
    connect(m_exportButton, &QPushButton::clicked, this, &FinishedSheetsDialog::ExportSelected);
    // clicked carries a checked flag, false for these buttons; connected directly, it would arrive
    // as ask and delete without the question.
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &FinishedSheetsDialog::UpdateButtons);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { OpenSelected(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_openButton);
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    Reload();
}

QString FinishedSheetsDialog::ShownTime(const QString& stored)
{
    const QDateTime t = QDateTime::fromString(stored, Qt::ISODate);
    // Text that does not parse is shown as stored. A time marked UTC moves to the local zone:
    // 2025-01-02T05:05:00Z reads 14:05 in Japan.
    if (!t.isValid()) return stored;
    const QDateTime local = t.toLocalTime();
    return QStringLiteral("%1年%2月%3日 %4")
        .arg(local.date().year())
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

void FinishedSheetsDialog::Reload()
{
    m_sheets = m_store.FinishedSheets();
    m_table->setRowCount(static_cast<int>(m_sheets.size()));
    for (int row = 0; row < static_cast<int>(m_sheets.size()); ++row) {
        const SheetRecord& s = m_sheets[row];
        m_table->setItem(row, 0, new QTableWidgetItem(ShownTime(s.finishedAt)));
        m_table->setItem(row, 1, new QTableWidgetItem(s.wish));
        m_table->setItem(row, 2, new QTableWidgetItem(s.name));
        auto* count = new QTableWidgetItem(QString::number(s.strokes));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, 3, count);
    }
    m_table->resizeColumnToContents(0);
    if (!m_sheets.empty()) m_table->selectRow(0);
    // Called outright, since an empty list selects no row and so may send no selection signal.
    UpdateButtons();
}

qint64 FinishedSheetsDialog::Selected() const
{
    const int row = m_table->currentRow();
    // A current row can remain with nothing selected, and during Reload() the table may briefly
    // differ from m_sheets, hence both checks.
    if (row < 0 || row >= static_cast<int>(m_sheets.size()) || m_table->selectedItems().isEmpty()) return 0;
    return m_sheets[row].id;
}

void FinishedSheetsDialog::UpdateButtons()
{
    const bool any = Selected() != 0;
    m_openButton->setEnabled(any);
    m_exportButton->setEnabled(any);
    m_deleteButton->setEnabled(any);
}

void FinishedSheetsDialog::OpenSelected()
{
    const qint64 id = Selected();
    if (!id) return;
    // The callback runs before the dialog closes; exporting, by contrast, leaves it open.
    if (m_open) m_open(id);
    accept();
}

void FinishedSheetsDialog::ExportSelected()
{
    const qint64 id = Selected();
    if (id && m_export) m_export(id);
}

bool FinishedSheetsDialog::DeleteSelected(bool ask)
{
    const qint64 id = Selected();
    if (!id) return false;
    if (ask && QMessageBox::question(this, windowTitle(),
                                     QStringLiteral("このシートを削除しますか？削除したシートは元に戻せません。"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // A failed delete leaves the list as it was. The caller gets false for this, for a refusal and
    // for no selection alike.
    if (!m_store.DeleteSheet(id)) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("シートを削除できませんでした。%1").arg(StoreErrorText(m_store.Error())));
        return false;
    }
    Reload();
    return true;
}
