#pragma once
// The picture decoders Qt offers, as the filter of the picture dialog needs
// them, and the filter's entries as the Qt file dialog's name filters.
#include <QStringList>
#include <vector>

#include "picture/DecoderFilter.h"
#include "picture/PictureStatus.h"

struct DecoderList {
    PictureStatus status;  // failed when Qt reads no picture format at all
    std::vector<ImageDecoder> decoders;
};

DecoderList ListImageDecoders();

QStringList NameFiltersOf(const std::vector<FilterEntry>& entries);
