#pragma once
// Dialog templates are laid out in dialog units: a quarter of the dialog
// font's average character width horizontally and an eighth of its nominal
// size in pixels vertically (the height of the character cell the templates
// were drawn for), so a layout keeps its proportions whatever font is
// installed.
#include <QFont>
#include <QRect>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int width, int height) const;

    // The installed font that stands for a template's font name and size;
    // Japanese template fonts map to the Japanese gothic face.
    static QFont TemplateFont(const char* faceName, int pointSize);

private:
    int m_baseX = 0;
    int m_baseY = 0;
};
