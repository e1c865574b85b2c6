/*
 * Two drawing entry points kept in their own namespace: one paints onto a caller's surface, the
 * other returns its result as an image.
 */
#pragma once
#include <QImage>
#include <functional>

#include "overlay/SutraGrid.h"
#include "platform/PixelSurface.h"

namespace before {
void DrawSutraGridScaled(PixelSurface& device, const SmallGlyphCache& cells, int width, int height, double scale,
                         int bands = 0, const std::function<void(int top, int bottom)>& prepare = {});
QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells, qreal scale = 1.0);
}  // namespace before
