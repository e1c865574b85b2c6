#pragma once
// The finished sheets, newest first: open one to look at it, write it out,
// or delete it (after asking).
#include <QDialog>
#include <functional>
#include <vector>

#include "tracing/SheetStore.h"

class QPushButton;
class QTableWidget;

class FinishedSheetsDialog : public QDialog {
    Q_OBJECT
public:
    using SheetAction = std::function<void(qint64 sheet)>;

    FinishedSheetsDialog(SheetStore& store, SheetAction open, SheetAction exportSheet, QWidget* parent = nullptr);

    // The sheets as listed.
    const std::vector<SheetRecord>& Sheets() const { return m_sheets; }
    QTableWidget* Table() const { return m_table; }
    // Deletes the selected sheet; ask: whether to ask first.
    bool DeleteSelected(bool ask = true);
    void OpenSelected();
    void ExportSelected();

    // "2025年1月2日 14:05" from a stored time.
    static QString ShownTime(const QString& stored);

private:
    void Reload();
    qint64 Selected() const;
    void UpdateButtons();

    SheetStore& m_store;
    SheetAction m_open;
    SheetAction m_export;
    std::vector<SheetRecord> m_sheets;
    QTableWidget* m_table;
    QPushButton* m_openButton;
    QPushButton* m_exportButton;
    QPushButton* m_deleteButton;
};
