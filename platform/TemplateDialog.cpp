#include "platform/TemplateDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <qdrawutil.h>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <algorithm>

namespace {

// A template group box is a frame whose top line runs through the middle of
// its title, the title standing on the dialog's face; the controls inside
// are its siblings.
class TemplateGroupBox : public QGroupBox {
public:
    TemplateGroupBox(const QString& title, int indent, QWidget* parent)
        : QGroupBox(title, parent), m_indent(indent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics fm = fontMetrics();
        // An etched line, as a template's group box has.
        qDrawShadeRect(&painter, rect().adjusted(0, fm.height() / 2, 0, 0), palette(), true, 1, 0);
        if (title().isEmpty()) return;
        const int gap = fm.horizontalAdvance(QLatin1Char(' ')) / 2;
        const QRect text(m_indent, 0, fm.horizontalAdvance(title()) + 2 * gap, fm.height());
        painter.fillRect(text, palette().window());
        style()->drawItemText(&painter, text.adjusted(gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                              palette(), isEnabled(), title(), QPalette::WindowText);
    }

private:
    int m_indent;
};

}  // namespace

TemplateLayout::TemplateLayout(QWidget* host, const char* faceName, int pointSize)
    : m_host(host), m_units(DialogUnits::TemplateFont(faceName, pointSize))
{
    host->setFont(DialogUnits::TemplateFont(faceName, pointSize));
}

QRect TemplateLayout::LineRect(int x, int y, int w, int h) const
{
    QRect r = m_units.Rect(x, y, w, h);
    const int line = QFontMetrics(m_host->font()).height();
    if (line > r.height()) {
        r.moveTop(r.top() - (line - r.height()) / 2);
        r.setHeight(line);
    }
    return r;
}

void TemplateLayout::Place(QWidget* control, int id, int x, int y, int w, int h, Fit fit)
{
    if (id != -1) control->setObjectName(QString::number(id));
    const QRect cell = m_units.Rect(x, y, w, h);
    QRect r = cell;
    const QSize hint = control->sizeHint();
    if (fit == Fit::Text) {
        // The installed gothic face runs a little wider than the template's
        // and its line is taller than the template's character cell: a text
        // control grows to its text rather than cutting it off, its line
        // centred on the cell, so the text stands where the template has it.
        r.setWidth(std::max(r.width(), hint.width()));
        if (hint.height() > r.height()) {
            r.setTop(cell.top() - (hint.height() - cell.height()) / 2);
            r.setHeight(hint.height());
        }
    } else if (fit == Fit::Frame) {
        // The title's line is centred on the template's first text cell,
        // as a text of the dialog is.
        const int shift = (QFontMetrics(m_host->font()).height() - m_units.Y(8)) / 2;
        if (shift > 0) r.setTop(r.top() - shift);
    } else if (fit == Fit::Track && hint.height() > 0 && hint.height() < r.height()) {
        // A track bar's tick rows stand against its channel, as they do
        // however tall the template made it; the rest of the rectangle
        // stays empty, evenly above and below.
        r.setTop(cell.top() + (cell.height() - hint.height()) / 2);
        r.setHeight(hint.height());
    }
    control->setGeometry(r);
    m_placed.push_back({control, cell, fit});
    if (control->focusPolicy() != Qt::NoFocus) m_order.push_back(control);
}

QPushButton* TemplateLayout::Button(int id, const QString& text, int x, int y, int w, int h)
{
    auto* button = new QPushButton(text, m_host);
    Place(button, id, x, y, w, h, Fit::Exact);
    return button;
}

QCheckBox* TemplateLayout::CheckBox(int id, const QString& text, int x, int y, int w, int h)
{
    auto* box = new QCheckBox(text, m_host);
    Place(box, id, x, y, w, h, Fit::Text);
    return box;
}

QSlider* TemplateLayout::Slider(int id, int x, int y, int w, int h)
{
    auto* slider = new QSlider(Qt::Horizontal, m_host);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(1);
    slider->setSingleStep(1);
    slider->setFocusPolicy(Qt::StrongFocus);
    Place(slider, id, x, y, w, h, Fit::Track);
    return slider;
}

QLabel* TemplateLayout::Label(int id, const QString& text, int x, int y, int w, int h)
{
    auto* label = new QLabel(text, m_host);
    // A static text starts at the top left of its rectangle.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    Place(label, id, x, y, w, h, Fit::Text);
    return label;
}

QGroupBox* TemplateLayout::GroupBox(const QString& text, int x, int y, int w, int h)
{
    auto* box = new TemplateGroupBox(text, m_units.X(2), m_host);
    Place(box, -1, x, y, w, h, Fit::Frame);
    // The controls inside it are its siblings, drawn over it.
    box->lower();
    return box;
}

void TemplateLayout::ApplyTabOrder() const
{
    for (size_t i = 1; i < m_order.size(); ++i) QWidget::setTabOrder(m_order[i - 1], m_order[i]);
}

void TemplateLayout::Finish()
{
    // Group boxes are frames around other controls, so they are not run into.
    auto runsInto = [this](const QWidget* self, const QRect& r) {
        for (const Placed& other : m_placed)
            if (other.control != self && !qobject_cast<QGroupBox*>(other.control) &&
                r.intersects(other.control->geometry()))
                return true;
        return false;
    };
    for (const Placed& p : m_placed) {
        if (p.fit != Fit::Text) continue;
        QRect r = p.control->geometry();
        if (r.right() <= p.cell.right() || !runsInto(p.control, r)) continue;
        r.moveRight(p.cell.right());
        if (r.left() < 0) r.moveLeft(0);
        p.control->setGeometry(r);
    }
    ApplyTabOrder();
}

void SetTrackRange(QSlider* slider, const OptionSpec& option)
{
    slider->setRange(option.minimum, option.maximum);
    slider->setPageStep(std::max(1, (option.maximum - option.minimum) / 5));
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

bool TemplateDialog::CheckRange(int value, const OptionSpec& option, QWidget* control)
{
    if (option.Holds(value)) return true;
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QStringLiteral("%1 から %2 までの整数を入力してください。").arg(option.minimum).arg(option.maximum),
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
