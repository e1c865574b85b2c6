#include "platform/DialogUnits.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    // The average width of the Latin alphabet, rounded to whole pixels.
    const int alphabet =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (alphabet / 26 + 1) / 2;
    // The templates were drawn in a gothic face whose character cell is its
    // em square, so the height unit is an eighth of the nominal size in
    // pixels. The installed face's line is far taller (its ascent and
    // descent leave room for accents and its Latin), and taking it would
    // stretch every layout by about two fifths.
    m_baseY = QFontInfo(font).pixelSize();
    if (m_baseX < 1) m_baseX = 1;
    if (m_baseY < 1) m_baseY = 1;
}

static int MulDivRound(int a, int b, int c)
{
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

int DialogUnits::X(int dlu) const { return MulDivRound(dlu, m_baseX, 4); }
int DialogUnits::Y(int dlu) const { return MulDivRound(dlu, m_baseY, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

QFont DialogUnits::TemplateFont(const char* faceName, int pointSize)
{
    QFont font;
    const QString face = QString::fromUtf8(faceName);
    // Every template font of this program is a gothic UI face; fontconfig
    // resolves the family to the installed Japanese sans-serif.
    (void)face;
    font.setFamilies(QStringList{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                                 QStringLiteral("sans-serif")});
    font.setPointSize(pointSize);
    return font;
}
