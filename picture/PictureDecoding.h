#pragma once
// Decoding the background picture and the picture dialog's preview at the
// size they need: a picture far larger than its use is decoded scaled down
// by the reader itself where the format allows it (a camera's JPEG is never
// held whole), so memory stays bounded however large the picture is.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

#include "picture/PictureStatus.h"

class QIODevice;

namespace Picture {
// The largest picture decoded at all, in pixels (128 Mi pixels, above
// 100 MP). A header that claims more is refused as out of memory without
// decoding anything.
inline constexpr int64_t kMaxPixels = int64_t{128} * 1024 * 1024;
// What one decode may allocate: such a picture at 8 bytes a pixel (16 bits
// per channel), for a decoder that cannot scale while it decodes.
inline constexpr int kAllocationLimitMiB = static_cast<int>(kMaxPixels * 8 / (1024 * 1024));
}  // namespace Picture

// The size a picture of `full` pixels is decoded at for a use of at most
// `need`: whole when it has no more than four times the pixels of `need`
// (so that a picture near its use keeps every pixel), else scaled down so
// that it still covers `need` on both axes, and never beyond four times its
// pixels. Never larger than `full`, never empty.
QSize DecodeSize(const QSize& full, const QSize& need);

// The largest area the background view can take: the largest screen, and
// at least the main window's client area.
QSize BackgroundNeed();

// A decoded picture and the size of the picture itself, which the decoded
// image has only when it was decoded whole.
struct DecodedPicture {
    QImage image;  // RGB32, no alpha; null when nothing decoded
    QSize size;    // the picture's own width and height
};

// Decodes what the device holds, the format told by the content, at
// DecodeSize(size, need). kStatusFail when it cannot be read or decoded or
// is an icon, a vector drawing or a metafile,
// kStatusOutOfMemory when it is larger than Picture::kMaxPixels or memory
// for it cannot be had.
PictureStatus DecodePicture(QIODevice& device, const QSize& need, DecodedPicture& picture);

// The same for a file, opened without blocking and only when it is a
// regular file; anything else cannot be opened (kStatusFail).
PictureStatus LoadPicture(const QString& path, const QSize& need, DecodedPicture& picture);

// For the background view: decoded for BackgroundNeed() into `image`, or
// left empty and told why.
PictureStatus LoadPicture(const QString& path, QImage& image);

// The preview of a picture: the crop-to-fill part of it over the whole
// target, each target pixel taken from the source pixel under its centre,
// no smoothing and no copy of the picture. Null for a null picture or an
// empty target.
QImage CropToFillPreview(const QImage& picture, const QSize& target);
