/*
 * Offers the pause as a slider labelled from 0 to 2 seconds; the caller fills m_nPauseValue before
 * the dialog runs and takes it back only on acceptance.
 */
#include "app/PauseDialog.h"

#include <QPushButton>
#include <QSlider>

PauseDialog::PauseDialog(QWidget* parent)
    : TemplateDialog(QStringLiteral("ポーズ"), "MS Shell Dlg", 8, 278, 57, parent)
{
    setObjectName(QStringLiteral("dialog245"));
    TemplateLayout& t = Layout();
    QPushButton* ok = t.Button(1, QStringLiteral("OK"), 221, 7, 50, 14);
    QPushButton* cancel = t.Button(2, QStringLiteral("キャンセル"), 221, 25, 50, 14);
    m_slider = t.Slider(1006, 52, 16, 109, 24);
    t.Label(-1, QStringLiteral("短い(0秒)"), 15, 18, 33, 8);
    t.Label(-1, QStringLiteral("長い(2秒)"), 171, 18, 33, 8);
    t.Finish();

    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PauseDialog::PreInitDialog()
{
    // The range goes first, since QSlider clamps a value to the range in force when it is set.
    SetTrackRange(m_slider, Option::kPauseValue);
    m_slider->setValue(m_nPauseValue);
}

bool PauseDialog::DoDataExchange(bool save)
{
    if (!save) {
        m_slider->setValue(m_nPauseValue);
        return true;
    }
    const int value = m_slider->value();
    // A refused value leaves m_nPauseValue as it was.
    if (!CheckRange(value, Option::kPauseValue, m_slider)) return false;
    m_nPauseValue = value;
    return true;
}
