#pragma once
// Asks how a sheet is to be written out: PDF or PNG, the paper, which way
// up, and whether the models go with the ink.
#include <QDialog>

#include "tracing/SheetExport.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Format { Pdf, Png };

    explicit ExportDialog(const ExportOptions& options, QWidget* parent = nullptr);

    ExportOptions Options() const;
    Format ChosenFormat() const;

private:
    QRadioButton* m_pdf;
    QRadioButton* m_png;
    QComboBox* m_paper;
    QComboBox* m_orientation;
    QCheckBox* m_models;
};
