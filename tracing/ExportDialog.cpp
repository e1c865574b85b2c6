/*
 * Builds a form whose starting state comes from the options passed in, and reads the answers back
 * out of the widgets when asked. No answer is kept apart from the widgets, so the reading methods
 * give what is set at that moment, whether the dialog was accepted or cancelled; callers must
 * check its result themselves. Writing the sheet is left to them too.
 */
#include "tracing/ExportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ExportDialog::ExportDialog(const ExportOptions& options, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("書き出し"));
    m_pdf = new QRadioButton(QStringLiteral("PDF(&D)"), this);
    m_png = new QRadioButton(QStringLiteral("PNG 画像 (300 dpi)(&G)"), this);
    // The options passed in do not set the format: each new dialog starts at PDF.
    m_pdf->setChecked(true);
    auto* formats = new QButtonGroup(this);
    formats->addButton(m_pdf);
    formats->addButton(m_png);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_pdf);
    formatRow->addWidget(m_png);
    formatRow->addStretch();

    m_paper = new QComboBox(this);
    m_paper->addItem(QStringLiteral("A4"));
    m_paper->addItem(QStringLiteral("B4"));
    // List positions carry the meaning here and in Options(): B4 is 1 and any other paper shows as
    // A4 at 0, so reordering the items means changing both places.
    m_paper->setCurrentIndex(options.paper == ExportOptions::Paper::B4 ? 1 : 0);
    m_orientation = new QComboBox(this);
    m_orientation->addItem(QStringLiteral("横"));
    m_orientation->addItem(QStringLiteral("縦"));
    m_orientation->setCurrentIndex(options.landscape ? 0 : 1);
    m_models = new QCheckBox(QStringLiteral("手本も書き出す(&M)"), this);
    m_models->setChecked(options.models);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("形式:"), formatRow);
    form->addRow(QStringLiteral("用紙(&P):"), m_paper);
    form->addRow(QStringLiteral("向き(&O):"), m_orientation);
    form->addRow(QString(), m_models);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("書き出す..."));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ExportOptions ExportDialog::Options() const
{
    ExportOptions o;
    o.paper = m_paper->currentIndex() == 1 ? ExportOptions::Paper::B4 : ExportOptions::Paper::A4;
    o.landscape = m_orientation->currentIndex() == 0;
    o.models = m_models->isChecked();
    return o;
}

// The button group lets only one format be checked, so testing one button is enough.
ExportDialog::Format ExportDialog::ChosenFormat() const { return m_png->isChecked() ? Format::Png : Format::Pdf; }
