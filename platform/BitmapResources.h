#pragma once
// Bitmap resources compiled into the executable, looked up by their number
// (":/res/<number>.bmp").
#include <QImage>

#include "platform/MonoBitmap.h"

// The resource as a monochrome bitmap: dark pixels are ink, light ones paper.
// A missing or undecodable resource gives a null bitmap.
MonoBitmap LoadMonoBitmap(int resourceId);

// The resource as it is stored (palette or true colour); null when missing.
QImage LoadBitmapImage(int resourceId);

// A picture of our own in a format Qt decodes itself ("bmp", "png"), read by
// that decoder alone; null when missing or not of that format. An open
// search for a decoder would load and ask every image plugin first, which
// cost the start more than all its pictures together.
QImage ReadBuiltInImage(const QString& path, const char* format);

// Converts a decoded picture to the monochrome bit layout.
MonoBitmap MonoBitmapFromImage(const QImage& image);
