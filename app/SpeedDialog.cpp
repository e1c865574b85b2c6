/*
 * Lays out the controls for the speed option and moves its two values between the public members
 * and those controls. DoDataExchange(false) shows m_nSpeedSwitch and m_nSpeedValue, and
 * DoDataExchange(true) reads them back. On the way back both members are written or neither: a
 * slider value that fails its range check ends the exchange first.
 */
#include "app/SpeedDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

SpeedDialog::SpeedDialog(QWidget* parent)
    : TemplateDialog(QStringLiteral("速さ"), "MS Shell Dlg", 8, 262, 76, parent)
{
    setObjectName(QStringLiteral("dialog244"));
    TemplateLayout& t = Layout();
    QPushButton* ok = t.Button(1, QStringLiteral("OK"), 205, 7, 50, 14);
    QPushButton* cancel = t.Button(2, QStringLiteral("キャンセル"), 205, 22, 50, 14);
    m_slider = t.Slider(1004, 48, 36, 132, 26);
    t.Label(-1, QStringLiteral("遅い(２倍の時間)"), 185, 45, 70, 8);
    t.Label(-1, QStringLiteral("ノーマル"), 19, 47, 26, 8);
    m_switch = t.CheckBox(1005, QStringLiteral("読経する速さを変える"), 14, 16, 84, 10);
    t.Finish();

    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // An undecided box becomes a plain two-state one once the user clicks it.
    connect(m_switch, &QCheckBox::clicked, m_switch, [box = m_switch] { box->setTristate(false); });
}

void SpeedDialog::PreInitDialog()
{
    // The range goes in before the value, since a QSlider clamps setValue to the range it has at
    // that moment.
    SetTrackRange(m_slider, Option::kSpeedValue);
    m_slider->setValue(m_nSpeedValue);
}

bool SpeedDialog::DoDataExchange(bool save)
{
    if (!save) {
        // The box knows unchecked, checked and undecided; anything else
        // starts unchecked.
        if (m_nSpeedSwitch != 0 && m_nSpeedSwitch != 1 && m_nSpeedSwitch != 2) m_nSpeedSwitch = 0;
        // Setting PartiallyChecked switches the box to three states by itself, while the other
        // branch has to turn the third state off.
        if (m_nSpeedSwitch == 2) {
            m_switch->setCheckState(Qt::PartiallyChecked);
        } else {
            m_switch->setTristate(false);
            m_switch->setChecked(m_nSpeedSwitch == 1);
        }
        m_slider->setValue(m_nSpeedValue);
        return true;
    }
    const int value = m_slider->value();
    // Tested before either member is written, so a refusal leaves the old pair intact.
    if (!CheckRange(value, Option::kSpeedValue, m_slider)) return false;
    m_nSpeedSwitch = static_cast<int32_t>(m_switch->checkState() == Qt::Checked          ? 1
                                          : m_switch->checkState() == Qt::PartiallyChecked ? 2
                                                                                           : 0);
    m_nSpeedValue = value;
    return true;
}
