#pragma once
// Paints a packed picture on a Qt surface. The header is read and checked by
// the packed-picture code; Qt's BMP reader only decodes the pixel rows of
// the file rebuilt from it, into an image that holds every pixel's colour.
#include <QImage>
#include <QRect>
#include <cstdint>

#include "title/PackedBmp.h"

class QPainter;

// The picture decoded once into a true-colour image (RGB32): each pixel's
// own colour, looked up in the colour table for indexed pictures, with
// Bmp::kMissingColour for a value the table has no entry for or a pixel the
// file gives no value (run-length rows that skip it). Null when it
// cannot be decoded, does not fit its data, or claims more than
// Bmp::kMaxDecodedPixels.
QImage DecodePackedBmp(const PackedBmp& picture);

// Paints the source rectangle of a decoded picture (top-down picture
// coordinates) into the destination rectangle: 1:1 at dest's top-left when
// both have the same size, else stretched without smoothing. Returns the
// number of picture rows painted; 0 for a null image.
int PaintBmp(QPainter& painter, const QRect& dest, const QImage& decoded, const QRect& src);

// The same for a packed picture, decoded for this one call. On a true-colour
// surface the palette changes nothing: the colours come from the colour
// table. Returns 0 without a picture or when it cannot be decoded.
int PaintBmp(QPainter& painter, const QRect& dest, const PackedBmp* picture, const QRect& src,
             const BmpPalette* palette);
