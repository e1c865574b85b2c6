#pragma once
// The speed option: the switch and the duration in tenths of the recorded
// one. The switch does not lock the slider: the value can be set while the
// switch is off.
#include <cstdint>

#include "platform/TemplateDialog.h"

class SpeedDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit SpeedDialog(QWidget* parent = nullptr);

    int32_t m_nSpeedSwitch = 0;
    int32_t m_nSpeedValue = 0;

protected:
    void PreInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QSlider* m_slider = nullptr;
    QCheckBox* m_switch = nullptr;
};
