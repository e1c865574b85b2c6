#include "picture/PictureDecoding.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <new>

#include "picture/CropToFill.h"
#include "picture/DecoderFilter.h"
#include "picture/OneBitScaling.h"
#include "core/RegularFile.h"

namespace {

PictureStatus ReaderFailure(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError: return {kStatusFail, "ファイルを開けません。"};
    case QImageReader::DeviceError: return {kStatusFail, "ファイルを読み込めません。"};
    case QImageReader::UnsupportedFormatError: return {kStatusFail, "読み込める形式の画像ではありません。"};
    case QImageReader::InvalidDataError: return {kStatusFail, "画像のデータが壊れているか、不完全です。"};
    default: return {kStatusFail, "画像をデコードできません。"};
    }
}

const PictureStatus kCannotOpen{kStatusFail, "ファイルを開けません。"};
const PictureStatus kNotAPicture = ReaderFailure(QImageReader::UnsupportedFormatError);
const PictureStatus kNoMemory{kStatusOutOfMemory, "画像を読み込むためのメモリが足りません。"};

// Qt's limit on one decoded image is its own guess at the machine's memory;
// the pictures' own bound holds instead while a picture decodes. A limit
// that already is that bound is not written at all, so that a decode off
// the GUI thread (which sets it first) does not race the GUI's own reads.
class AllocationLimit {
public:
    explicit AllocationLimit(int mib) : m_previous(QImageReader::allocationLimit()), m_set(m_previous != mib)
    {
        if (m_set) QImageReader::setAllocationLimit(mib);
    }
    ~AllocationLimit()
    {
        if (m_set) QImageReader::setAllocationLimit(m_previous);
    }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int m_previous;
    bool m_set;
};

}  // namespace

QSize DecodeSize(const QSize& full, const QSize& need)
{
    if (full.isEmpty() || need.isEmpty()) return full;
    const double w = full.width(), h = full.height();
    const double area = w * h;
    const double room = 4.0 * need.width() * need.height();
    if (area <= room) return full;
    // Scaled to cover the need on both axes, but to no more pixels than
    // the room allows: an extreme panorama gives up a little of its height.
    double s = std::max(need.width() / w, need.height() / h);
    s = std::min({s, std::sqrt(room / area), 1.0});
    const int sw = std::clamp(static_cast<int>(std::ceil(w * s)), 1, full.width());
    const int sh = std::clamp(static_cast<int>(std::ceil(h * s)), 1, full.height());
    return {sw, sh};
}

QSize BackgroundNeed()
{
    // The main window's client area, when no screen tells more.
    QSize need(727, 457);
    for (const QScreen* screen : QGuiApplication::screens()) need = need.expandedTo(screen->size());
    return need;
}

PictureStatus DecodePicture(QIODevice& device, const QSize& need, DecodedPicture& picture)
{
    picture = {};
    try {
        QImageReader reader(&device);
        // The content decides: a picture with a wrong suffix still loads.
        reader.setDecideFormatFromContent(true);
        // Icons, vector drawings and metafiles are not background pictures,
        // whatever the file is called; they are refused before their
        // decoder reads more than their first bytes (one icon decoder
        // takes a block of whatever size the file claims).
        ImageFormat format;
        format.name = reader.format().toLower().toStdString();
        if (IsExcluded(format)) return kNotAPicture;
        const QSize full = reader.size();
        bool scaling = false;
        if (full.isValid()) {
            if (static_cast<int64_t>(full.width()) * full.height() > Picture::kMaxPixels) return kNoMemory;
            const QSize scaled = DecodeSize(full, need);
            // A 1-bit picture is decoded whole (a bit a pixel is little) and
            // made smaller here: a reader asked for a scaled size dithers it
            // back to its two colours, which shows as noise.
            scaling = scaled != full && !IsOneBit(reader.imageFormat());
            if (scaling) reader.setScaledSize(scaled);
        }
        QImage decoded;
        {
            const AllocationLimit limit(Picture::kAllocationLimitMiB);
            if (!reader.read(&decoded)) return ReaderFailure(reader.error());
        }
        picture.size = scaling ? full : decoded.size();
        if (!scaling) {
            // Decoded whole: the picture's size is what came out, which a
            // reader cannot always tell beforehand (a GIF's screen may be
            // larger than its first frame). Too large to keep, or larger
            // than its use needs, it is dealt with now.
            if (static_cast<int64_t>(decoded.width()) * decoded.height() > Picture::kMaxPixels) return kNoMemory;
            const QSize scaled = DecodeSize(decoded.size(), need);
            if (scaled != decoded.size())
                decoded = IsOneBit(decoded.format())
                              ? ScaleOneBitPicture(decoded, scaled)
                              : decoded.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (decoded.isNull()) return kNoMemory;
        }
        // Drawn as a plain copy: no transparency, 32 bits per pixel.
        QImage converted = decoded.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull()) return kNoMemory;
        picture.image = std::move(converted);
        return {};
    } catch (const std::bad_alloc&) {
        picture = {};
        return kNoMemory;
    }
}

PictureStatus LoadPicture(const QString& path, const QSize& need, DecodedPicture& picture)
{
    picture = {};
    if (path.isEmpty()) return kCannotOpen;
    const int fd = RegularFile::Open(path.toStdString());
    if (fd < 0) return kCannotOpen;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return kCannotOpen;
    }
    return DecodePicture(file, need, picture);
}

PictureStatus LoadPicture(const QString& path, QImage& image)
{
    DecodedPicture picture;
    const PictureStatus status = LoadPicture(path, BackgroundNeed(), picture);
    image = std::move(picture.image);
    return status;
}

QImage CropToFillPreview(const QImage& picture, const QSize& target)
{
    if (picture.isNull() || target.isEmpty()) return {};
    const int W = target.width(), H = target.height();
    SourceRect s = CropToFill(picture.width(), picture.height(), W, H);
    // An extreme shape can leave less than one pixel to take.
    s.width = std::max(s.width, 1);
    s.height = std::max(s.height, 1);
    QImage preview(target, QImage::Format_RGB32);
    if (preview.isNull()) return {};
    for (int dy = 0; dy < H; ++dy) {
        const int y = s.y + static_cast<int>((2LL * dy + 1) * s.height / (2LL * H));
        auto* row = reinterpret_cast<QRgb*>(preview.scanLine(dy));
        for (int dx = 0; dx < W; ++dx) {
            const int x = s.x + static_cast<int>((2LL * dx + 1) * s.width / (2LL * W));
            row[dx] = 0xFF000000u | picture.pixel(x, y);
        }
    }
    return preview;
}
