#pragma once
// The pace chart of one recorded recitation in a window of its own, with
// the chart written out as a PNG file on request.
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
struct PaceFigures;

class PaceChartWindow : public QDialog {
    Q_OBJECT
public:
    PaceChartWindow(const PaceFigures& figures, const QString& title, QWidget* parent = nullptr);

    const QImage& Chart() const { return m_chart; }
    QPushButton& ExportButton() { return *m_export; }
    // Writes the chart whole or not at all; says on the window how it went.
    bool ExportTo(const QString& path);
    QString ExportedText() const;

private:
    void OnExport();

    QImage m_chart;
    QLabel* m_exported = nullptr;
    QPushButton* m_export = nullptr;
};
