#pragma once
// The loudness of the wooden-fish beat and its bells, in per cent of their
// own level; 0 leaves the beat silent.
#include <cstdint>

#include "platform/TemplateDialog.h"

class QLabel;

class BeatLevelDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit BeatLevelDialog(QWidget* parent = nullptr);

    int32_t m_nBeatLevel = Option::kBeatLevel.defaultValue;

    // The value shown beside the slider.
    QString ValueText() const;

protected:
    void PreInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    void ShowValue(int value);

    QSlider* m_slider = nullptr;
    QLabel* m_value = nullptr;
};
