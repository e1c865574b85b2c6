#pragma once
// The echo options: the switch and the number and strength of the
// reflections. The sliders can only be moved while the switch is on, but
// keep their positions, and OK takes them either way.
#include <cstdint>

#include "platform/TemplateDialog.h"

class EchoDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit EchoDialog(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs, read back after OK.
    int32_t m_nEchoLevel = 0;
    int32_t m_nEchoTimes = 0;
    int32_t m_nEchoSwitch = 0;

protected:
    void PreInitDialog() override;
    void OnOK() override;

private:
    void OnEchoSwitchClicked();

    QCheckBox* m_switch = nullptr;
    QSlider* m_times = nullptr;
    QSlider* m_level = nullptr;
};
