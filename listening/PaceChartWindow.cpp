/*
 * Draws the chart once, while the dialog is being built, and uses that one image for both the
 * label on screen and the PNG. The export button asks for a path and hands it to ExportTo, which
 * callers may also use directly. Either way the outcome goes into a label under the chart, hidden
 * until the first export.
 */
#include "listening/PaceChartWindow.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include "listening/PaceChart.h"

PaceChartWindow::PaceChartWindow(const PaceFigures& figures, const QString& title, QWidget* parent)
    : QDialog(parent), m_chart(PaceChart::Draw(figures, title))
{
    setWindowTitle(QStringLiteral("ペース"));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(m_chart));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(picture);
    // A chart wider than 996 pixels scrolls sideways: at 1500 the minimum width is min(1504, 1000)
    // = 1000. The height is not capped.
    scroll->setMinimumSize(std::min(m_chart.width() + 4, 1000), m_chart.height() + 4 + 18);
    layout->addWidget(scroll);
    m_exported = new QLabel(this);
    m_exported->setWordWrap(true);
    m_exported->hide();
    layout->addWidget(m_exported);
    auto* buttons = new QDialogButtonBox(this);
    m_export = buttons->addButton(QStringLiteral("PNGに書き出す(&E)..."), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &PaceChartWindow::OnExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void PaceChartWindow::OnExport()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("PNGに書き出す"),
                                                      QDir::home().filePath(QStringLiteral("velmora-pace.png")),
                                                      QStringLiteral("PNG (*.png)"));
    // Cancelling gives an empty path, and the label keeps what it said before.
    if (!path.isEmpty()) ExportTo(path);
}

bool PaceChartWindow::ExportTo(const QString& path)
{
    // Encoded first, then a temporary file renamed over the target.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    bool written = m_chart.save(&buffer, "PNG");
    QSaveFile file(path);
    QString error;
    // The chain stops at the first step that fails. Without a successful commit the target is not
    // replaced, so a short write leaves an existing PNG as it was.
    if (written) written = file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
    if (!written) error = file.errorString();
    m_exported->setText(written ? QStringLiteral("「%1」に書き出しました。").arg(QDir::toNativeSeparators(path))
                                : QStringLiteral("PNGを書き出せませんでした（%1）。").arg(error));
    m_exported->show();
    return written;
}

QString PaceChartWindow::ExportedText() const { return m_exported->text(); }
