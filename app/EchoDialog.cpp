/*
 * Carries the echo options from the public members into the controls and back. PreInitDialog fills
 * the controls, a click on the switch enables or disables both sliders, and OnOK reads all three
 * before accepting. The click also changes m_nEchoSwitch at once, even if Cancel follows, so the
 * caller may use the members only after OK.
 */
#include "app/EchoDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

EchoDialog::EchoDialog(QWidget* parent)
    : TemplateDialog(QStringLiteral("エコー"), "ＭＳ Ｐゴシック", 9, 269, 113, parent)
{
    setObjectName(QStringLiteral("dialog242"));
    TemplateLayout& t = Layout();
    QPushButton* ok = t.Button(1, QStringLiteral("OK"), 211, 7, 50, 14);
    QPushButton* cancel = t.Button(2, QStringLiteral("ｷｬﾝｾﾙ"), 211, 24, 50, 14);
    m_times = t.Slider(1000, 90, 32, 79, 27);
    t.Label(-1, QStringLiteral("反射回数"), 27, 40, 28, 8);
    t.Label(-1, QStringLiteral("少ない"), 63, 40, 22, 8);
    t.Label(-1, QStringLiteral("多い"), 177, 40, 14, 8);
    m_switch = t.CheckBox(1001, QStringLiteral("読経にエコーをかける"), 9, 11, 79, 10);
    t.Label(-1, QStringLiteral("強さ"), 29, 77, 13, 8);
    t.Label(-1, QStringLiteral("弱い"), 65, 77, 14, 8);
    t.Label(-1, QStringLiteral("強い"), 179, 77, 14, 8);
    m_level = t.Slider(1002, 90, 67, 79, 28);
    t.Finish();

    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked comes from the user and not from setChecked, so filling the box in PreInitDialog
    // does not run the handler.
    connect(m_switch, &QCheckBox::clicked, this, [this] { OnEchoSwitchClicked(); });
}

void EchoDialog::PreInitDialog()
{
    // Any value but 0 counts as on: a stored 2 shows a check mark, and OK turns it into 1.
    m_switch->setChecked(m_nEchoSwitch != 0);
    const bool enabled = m_nEchoSwitch != 0;
    // A stored value outside the range shows at the nearest end.
    SetTrackRange(m_times, Option::kEchoTimes);
    // Must follow the range, since setValue limits the value to the range in force at that moment.
    m_times->setValue(m_nEchoTimes);
    m_times->setEnabled(enabled);
    SetTrackRange(m_level, Option::kEchoLevel);
    m_level->setValue(m_nEchoLevel);
    m_level->setEnabled(enabled);
}

void EchoDialog::OnEchoSwitchClicked()
{
    m_nEchoSwitch = m_switch->isChecked() ? 1 : 0;
    m_times->setEnabled(m_nEchoSwitch == 1);
    m_level->setEnabled(m_nEchoSwitch == 1);
}

void EchoDialog::OnOK()
{
    m_nEchoTimes = m_times->value();
    m_nEchoLevel = m_level->value();
    // What the box shows is what is stored, also for a hand-edited switch
    // that was never clicked.
    m_nEchoSwitch = m_switch->isChecked() ? 1 : 0;
    accept();
}
