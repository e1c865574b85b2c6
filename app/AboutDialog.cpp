/*
 * Builds the whole version box in its constructor: the items are placed in dialog units through a
 * TemplateLayout, the picture comes from bitmap 240, and the window is then fixed at 151 by 205
 * units.
 */
#include "app/AboutDialog.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/BitmapResources.h"
#include "platform/TemplateDialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog100"));
    setWindowTitle(QStringLiteral("Velmoraのﾊﾞｰｼﾞｮﾝ情報"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    TemplateLayout t(this, "ＭＳ Ｐゴシック", 9);
    const DialogUnits& du = t.Units();

    t.Label(-1, QStringLiteral("Velmora Version 4.1.1.1"), 6, 5, 119, 8);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("1014"));
    const QImage statue = LoadBitmapImage(240);
    // Without the bitmap the label stays empty and keeps its 141 by 164 unit frame, so the box
    // still opens.
    if (!statue.isNull()) picture->setPixmap(QPixmap::fromImage(statue));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A static picture takes the size of its bitmap at its template origin.
    const QRect frame = du.Rect(3, 29, 141, 164);
    picture->setGeometry(frame.x(), frame.y(), statue.isNull() ? frame.width() : statue.width(),
                         statue.isNull() ? frame.height() : statue.height());

    QPushButton* ok = t.Button(1, QStringLiteral("OK"), 94, 182, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    t.Finish();

    // The picture is sized in pixels and the button in dialog units, so they can overlap; on top,
    // the button stays visible and clickable.
    ok->raise();
    setFixedSize(du.X(151), du.Y(205));
    ok->setFocus();
}
