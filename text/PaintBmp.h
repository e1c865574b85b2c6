#pragma once
// Paints a packed picture on a Qt surface. The header is read and checked by
// the packed-picture code; Qt's BMP reader only decodes the pixel rows of
// the file rebuilt from it.
#include <QImage>
#include <QRect>

#include "text/PackedBmp.h"

class QPainter;

// The picture decoded to an image; null when it cannot be decoded or does
// not fit its data.
QImage DecodePackedBmp(const PackedBmp& picture);

// Paints the source rectangle of the picture (top-down picture coordinates)
// into the destination rectangle: 1:1 at dest's top-left when both have the
// same size, else stretched without smoothing. On a true-colour surface the
// palette changes nothing: the colours come from the colour table. Returns
// the number of picture rows painted; 0 without a picture or when it cannot
// be decoded.
int PaintBmp(QPainter& painter, const QRect& dest, const PackedBmp* picture, const QRect& src,
             const BmpPalette* palette);
