/*
 * Lets the user set the beat's loudness with one slider and a text that follows each move. The
 * slider is loaded from m_nBeatLevel, and only a save that passes the range check writes the
 * member back.
 */
#include "app/BeatLevelDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

BeatLevelDialog::BeatLevelDialog(QWidget* parent)
    : TemplateDialog(QStringLiteral("木魚の音量"), "MS Shell Dlg", 8, 278, 57, parent)
{
    setObjectName(QStringLiteral("beatLevelDialog"));
    TemplateLayout& t = Layout();
    QPushButton* ok = t.Button(1, QStringLiteral("OK"), 221, 7, 50, 14);
    QPushButton* cancel = t.Button(2, QStringLiteral("キャンセル"), 221, 25, 50, 14);
    m_slider = t.Slider(1007, 42, 12, 130, 24);
    t.Label(-1, QStringLiteral("小さい"), 15, 18, 25, 8);
    t.Label(-1, QStringLiteral("大きい"), 175, 18, 25, 8);
    m_value = t.Label(1008, QString(), 42, 38, 130, 8);
    m_value->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    t.Finish();

    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_slider, &QSlider::valueChanged, this, &BeatLevelDialog::ShowValue);
}

QString BeatLevelDialog::ValueText() const { return m_value->text(); }

void BeatLevelDialog::ShowValue(int value)
{
    // 0 reads as 音なし, 35 as "35 %".
    m_value->setText(value == 0 ? QStringLiteral("音なし") : QStringLiteral("%1 %").arg(value));
}

void BeatLevelDialog::PreInitDialog()
{
    SetTrackRange(m_slider, Option::kBeatLevel);
    // A tick every tenth: a hundred and one would run together.
    m_slider->setTickInterval(10);
    m_slider->setValue(m_nBeatLevel);
    // The slider signals only a change of value, so a level equal to the one it already has would
    // leave the text empty without this call.
    ShowValue(m_slider->value());
}

bool BeatLevelDialog::DoDataExchange(bool save)
{
    if (!save) {
        m_slider->setValue(m_nBeatLevel);
        ShowValue(m_slider->value());
        return true;
    }
    const int value = m_slider->value();
    // On a failed check m_nBeatLevel keeps its former value.
    if (!CheckRange(value, Option::kBeatLevel, m_slider)) return false;
    m_nBeatLevel = value;
    return true;
}
