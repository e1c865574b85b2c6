#include "platform/TemplateDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <algorithm>

TemplateLayout::TemplateLayout(QWidget* host, const char* faceName, int pointSize)
    : m_host(host), m_units(DialogUnits::TemplateFont(faceName, pointSize))
{
    host->setFont(DialogUnits::TemplateFont(faceName, pointSize));
}

void TemplateLayout::Place(QWidget* control, int id, int x, int y, int w, int h)
{
    if (id != -1) control->setObjectName(QString::number(id));
    QRect r = m_units.Rect(x, y, w, h);
    // The installed gothic face runs a little wider than the template's, so
    // a text control is widened to its text rather than cut off; it keeps
    // its place, and the layout keeps the template's proportions.
    if (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control))
        r.setWidth(std::max(r.width(), control->sizeHint().width()));
    control->setGeometry(r);
    if (control->focusPolicy() != Qt::NoFocus) m_order.push_back(control);
}

QPushButton* TemplateLayout::Button(int id, const QString& text, int x, int y, int w, int h)
{
    auto* button = new QPushButton(text, m_host);
    Place(button, id, x, y, w, h);
    return button;
}

QCheckBox* TemplateLayout::CheckBox(int id, const QString& text, int x, int y, int w, int h)
{
    auto* box = new QCheckBox(text, m_host);
    Place(box, id, x, y, w, h);
    return box;
}

QSlider* TemplateLayout::Slider(int id, int x, int y, int w, int h)
{
    auto* slider = new QSlider(Qt::Horizontal, m_host);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(1);
    slider->setSingleStep(1);
    slider->setFocusPolicy(Qt::StrongFocus);
    Place(slider, id, x, y, w, h);
    return slider;
}

QLabel* TemplateLayout::Label(int id, const QString& text, int x, int y, int w, int h)
{
    auto* label = new QLabel(text, m_host);
    // A static text starts at the top left of its rectangle.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    Place(label, id, x, y, w, h);
    return label;
}

QGroupBox* TemplateLayout::GroupBox(const QString& text, int x, int y, int w, int h)
{
    auto* box = new QGroupBox(text, m_host);
    Place(box, -1, x, y, w, h);
    // A template group box is only a frame: the controls inside it are its
    // siblings, drawn over it.
    box->lower();
    return box;
}

void TemplateLayout::ApplyTabOrder() const
{
    for (size_t i = 1; i < m_order.size(); ++i) QWidget::setTabOrder(m_order[i - 1], m_order[i]);
}

void SetTrackRange(QSlider* slider, int lo, int hi)
{
    slider->setRange(lo, hi);
    slider->setPageStep(std::max(1, (hi - lo) / 5));
}

TemplateDialog::TemplateDialog(const QString& caption, const char* faceName, int pointSize,
                               int width, int height, QWidget* parent)
    : QDialog(parent), m_layout(this, faceName, pointSize)
{
    setWindowTitle(caption);
    // A modal frame with a caption and a system menu, no sizing border.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(m_layout.Units().X(width), m_layout.Units().Y(height));
}

void TemplateDialog::SetOkButton(QPushButton* ok)
{
    m_ok = ok;
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool TemplateDialog::DoDataExchange(bool) { return true; }

void TemplateDialog::OnOK()
{
    if (!DoDataExchange(true)) return;
    accept();
}

bool TemplateDialog::CheckRange(int value, int lo, int hi, QWidget* control)
{
    if (value >= lo && value <= hi) return true;
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QStringLiteral("%1 から %2 までの整数を入力してください。").arg(lo).arg(hi),
                    QMessageBox::Ok, this);
    box.exec();
    if (control) control->setFocus();
    return false;
}

void TemplateDialog::showEvent(QShowEvent* event)
{
    // Every opening starts from the fields, as a freshly created dialog does.
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

void TemplateDialog::OnInitDialog()
{
    PreInitDialog();
    DoDataExchange(false);
    if (m_ok) m_ok->setFocus(Qt::OtherFocusReason);
}
