#pragma once
// The pause after each phrase, in tenths of a second; 0 is no pause.
#include <cstdint>

#include "platform/TemplateDialog.h"

class PauseDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit PauseDialog(QWidget* parent = nullptr);

    int32_t m_nPauseValue = 0;

protected:
    void PreInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QSlider* m_slider = nullptr;
};
