#pragma once
// Making a 1-bit picture (a black-and-white scan, a two-colour palette)
// smaller: each pixel of the result the average of the colours of the
// picture's pixels it covers. Qt's own scaling turns the smoothed result
// back into two colours with dithering, which shows a scan's fine detail as
// noise and loses a palette's colours; this keeps them, and needs no more
// memory than the 1-bit picture and the result.
#include <QImage>
#include <QSize>

// True for the two 1-bit formats.
bool IsOneBit(QImage::Format format);

// The picture (Format_Mono or Format_MonoLSB) at the given size in RGB32,
// no larger than the picture on either axis. Null for a null picture, an
// empty size, or one larger than the picture.
QImage ScaleOneBitPicture(const QImage& picture, const QSize& size);
