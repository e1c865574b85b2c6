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

// Converts a decoded picture to the monochrome bit layout.
MonoBitmap MonoBitmapFromImage(const QImage& image);
