#pragma once
// The picture command of the background view: builds the decoder filter,
// runs the picture dialog, loads the chosen picture and stores its path.
#include <QImage>
#include <cstdint>

#include "app/Profile.h"

class QWidget;

// Returns true when `image` was released or replaced, so that the caller can
// refresh what it derived from it.
bool RunPictureSettings(QWidget* parent, Profile& profile, QImage& image, uint32_t& filterIndex);
