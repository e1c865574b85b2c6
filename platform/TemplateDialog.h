#pragma once
// A modal dialog laid out from a dialog template: controls placed in dialog
// units of the template's font, named by their ids, in template order (which
// is the tab order). The hooks follow the order of a dialog's opening:
// PreInitDialog with the controls in place, then the data exchange into the
// controls, then the focus on the first control in the tab order.
#include <QDialog>
#include <QRect>
#include <QString>
#include <vector>

#include "core/OptionTable.h"
#include "platform/DialogUnits.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QSlider;

// Places template controls on a widget. The widget gets the template font.
class TemplateLayout {
public:
    TemplateLayout(QWidget* host, const char* faceName, int pointSize);

    const DialogUnits& Units() const { return m_units; }

    QPushButton* Button(int id, const QString& text, int x, int y, int w, int h);
    QCheckBox* CheckBox(int id, const QString& text, int x, int y, int w, int h);
    // A track bar with a tick at every position on both sides.
    QSlider* Slider(int id, int x, int y, int w, int h);
    // A static text; id -1 leaves it unnamed.
    QLabel* Label(int id, const QString& text, int x, int y, int w, int h);
    // A frame with its title in its top line, as the template draws it.
    QGroupBox* GroupBox(const QString& text, int x, int y, int w, int h);

    // The rectangle of a one-line text control: the template's, with its
    // height grown to the font's line, centred on the template's cell.
    QRect LineRect(int x, int y, int w, int h) const;

    // The tab order is the order the focusable controls were placed in.
    void ApplyTabOrder() const;
    // Once every control is placed: a text that had to grow past its
    // rectangle and so runs into another control grows leftwards instead,
    // ending where the template ends it; then the tab order.
    void Finish();

private:
    // How a control fills its template rectangle: exactly; as a text, which
    // is never cut off; as a track bar, at its own height in the middle.
    enum class Fit { Exact, Text, Track, Frame };
    void Place(QWidget* control, int id, int x, int y, int w, int h, Fit fit);

    struct Placed {
        QWidget* control;
        QRect cell;  // the template rectangle in pixels
        Fit fit;
    };

    QWidget* m_host;
    DialogUnits m_units;
    std::vector<QWidget*> m_order;
    std::vector<Placed> m_placed;
};

// A track bar over an option's range; the page keys move it by a fifth of
// the range.
void SetTrackRange(QSlider* slider, const OptionSpec& option);

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(const QString& caption, const char* faceName, int pointSize, int width,
                   int height, QWidget* parent);

    // Runs the dialog modally: QDialog::Accepted for OK, Rejected otherwise.
    int DoModal() { return exec(); }

protected:
    TemplateLayout& Layout() { return m_layout; }

    // The controls exist; set ranges and states the data exchange relies on.
    virtual void PreInitDialog() {}
    // save false: fields into the controls; save true: controls into the
    // fields, false when a value fails its check (the dialog then stays open).
    virtual bool DoDataExchange(bool save);
    // The OK button: take the values and close with OK.
    virtual void OnOK();

    // A range check of the data exchange: tells the user the option's bounds
    // and puts the focus on the control when the value lies outside them.
    bool CheckRange(int value, const OptionSpec& option, QWidget* control);

    // The template's OK button, which gets the focus on opening.
    void SetOkButton(QPushButton* ok);

    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    TemplateLayout m_layout;
    QPushButton* m_ok = nullptr;
};
