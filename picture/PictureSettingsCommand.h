#pragma once
// The picture command of the background view: builds the decoder filter,
// runs the picture dialog, loads the chosen picture and stores its path.
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/Profile.h"
#include "picture/ImageDecoders.h"
#include "picture/PictureDecoding.h"
#include "picture/PictureStatus.h"

class QWidget;

// Returns true when `image` was released or replaced, so that the caller can
// refresh what it derived from it.
bool RunPictureSettings(QWidget* parent, Profile& profile, QImage& image, uint32_t& filterIndex);

// The same with the decoder list taken from `listDecoders`.
bool RunPictureSettings(QWidget* parent, Profile& profile, QImage& image, uint32_t& filterIndex,
                        const std::function<DecoderList()>& listDecoders);
