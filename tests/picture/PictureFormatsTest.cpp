// Pictures of a camera's size (8000 x 6000) in every format and bit depth
// the readers take, each of two flat colours side by side, decoded for the
// view: the colours come out as they are, whatever the reader does to get
// the picture down to the view's size. (A 1-bit PNG with a palette came out
// as black and white noise when its reader was asked for a scaled size.)
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <zlib.h>

#include "picture/PictureDecoding.h"

namespace {

constexpr int kWidth = 8000, kHeight = 6000;
// The view of a large screen: the picture is decoded scaled down for it.
const QSize kNeed(1920, 1080);

struct Colours {
    QRgb left, right;
};
constexpr Colours kColour{0xFF2040A0, 0xFFE0C010};
constexpr Colours kGrey{0xFF464646, 0xFFC3C3C3};
constexpr Colours kBlackWhite{0xFF000000, 0xFFFFFFFF};

bool Right(int x) { return x >= kWidth / 2; }

// The picture in the given pixel format, each pixel the first colour or,
// where second says so for its column, the second: one row made and copied
// down.
QImage Columns(QImage::Format format, const Colours& c, bool (*second)(int x) = Right)
{
    QImage row(kWidth, 1, QImage::Format_RGB32);
    for (int x = 0; x < kWidth; ++x) row.setPixel(x, 0, second(x) ? c.right : c.left);
    const QImage converted = format == QImage::Format_Mono || format == QImage::Format_Indexed8
                                 ? row.convertToFormat(format, QList<QRgb>{c.left, c.right})
                                 : row.convertToFormat(format);
    QImage image(kWidth, kHeight, format);
    image.setColorTable(converted.colorTable());
    for (int y = 0; y < kHeight; ++y) std::memcpy(image.scanLine(y), converted.constScanLine(0), converted.bytesPerLine());
    return image;
}

QByteArray Written(const char* format, const QImage& image, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0) writer.setCompression(compression);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                                       static_cast<uInt>(body.size()))),
                          crc.data());
    return chunk + body + crc;
}

// A PNG of the bit depths and colour types Qt's writer never makes (2 and 4
// bits, grey below 8 bits, grey with alpha, 1-bit palettes of any colours):
// a sample value for each pixel's channel, from its column.
QByteArray Png(int depth, int colourType, const QList<QRgb>& palette, const std::function<uint(int x, int channel)>& sample)
{
    const int channels = colourType == 0 || colourType == 3 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    QByteArray row(1 + (kWidth * channels * depth + 7) / 8, '\0');
    auto* bytes = reinterpret_cast<uchar*>(row.data()) + 1;
    long bit = 0;
    for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < channels; ++c, bit += depth) {
            const uint v = sample(x, c);
            if (depth == 16) {
                bytes[bit / 8] = static_cast<uchar>(v >> 8);
                bytes[bit / 8 + 1] = static_cast<uchar>(v);
            } else {
                bytes[bit / 8] |= static_cast<uchar>(v << (8 - depth - bit % 8));
            }
        }
    // Every row the same, compressed as it goes.
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray compressed;
    std::vector<uchar> out(1 << 16);
    for (int y = 0; y <= kHeight; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < kHeight ? static_cast<uInt>(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, y < kHeight ? Z_NO_FLUSH : Z_FINISH);
            compressed.append(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(kWidth, header.data());
    qToBigEndian<quint32>(kHeight, header.data() + 4);
    header[8] = static_cast<char>(depth);
    header[9] = static_cast<char>(colourType);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += PngChunk("IHDR", header);
    if (colourType == 3) {
        QByteArray plte;
        for (QRgb c : palette) {
            plte.append(static_cast<char>(qRed(c)));
            plte.append(static_cast<char>(qGreen(c)));
            plte.append(static_cast<char>(qBlue(c)));
        }
        png += PngChunk("PLTE", plte);
    }
    return png + PngChunk("IDAT", compressed) + PngChunk("IEND", {});
}

QByteArray PalettePng(int depth)
{
    return Png(depth, 3, {kColour.left, kColour.right}, [](int x, int) { return Right(x) ? 1u : 0u; });
}

// Grey below 8 bits, a grey channel and (colour type 4) full alpha.
QByteArray GreyPng(int depth, int colourType)
{
    return Png(depth, colourType, {}, [depth](int x, int channel) {
        const uint top = (1u << depth) - 1;
        return channel == 1 ? top : Right(x) ? top : top / 3;
    });
}

struct Case {
    const char* name;
    std::function<QByteArray()> make;
    Colours colours;
    int tolerance;  // lossy formats: how far a channel may stray
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

const Case kCases[] = {
    {"png_1bit_palette", [] { return PalettePng(1); }, kColour, 0},
    {"png_2bit_palette", [] { return PalettePng(2); }, kColour, 0},
    {"png_4bit_palette", [] { return PalettePng(4); }, kColour, 0},
    {"png_1bit_mono", [] { return Written("png", Columns(QImage::Format_Mono, kColour)); }, kColour, 0},
    {"png_1bit_grey", [] { return GreyPng(1, 0); }, kBlackWhite, 0},
    {"png_2bit_grey", [] { return GreyPng(2, 0); }, {0xFF555555, 0xFFFFFFFF}, 0},
    {"png_4bit_grey", [] { return GreyPng(4, 0); }, {0xFF555555, 0xFFFFFFFF}, 0},
    {"png_8bit_palette", [] { return Written("png", Columns(QImage::Format_Indexed8, kColour)); }, kColour, 0},
    {"png_8bit_grey", [] { return Written("png", Columns(QImage::Format_Grayscale8, kGrey), 1); }, kGrey, 0},
    {"png_16bit_grey", [] { return Written("png", Columns(QImage::Format_Grayscale16, kGrey), 1); }, kGrey, 0},
    {"png_8bit_grey_alpha", [] { return GreyPng(8, 4); }, {0xFF555555, 0xFFFFFFFF}, 0},
    {"png_16bit_grey_alpha", [] { return GreyPng(16, 4); }, {0xFF555555, 0xFFFFFFFF}, 0},
    {"png_24bit", [] { return Written("png", Columns(QImage::Format_RGB888, kColour), 1); }, kColour, 0},
    {"png_32bit_alpha", [] { return Written("png", Columns(QImage::Format_ARGB32, kColour), 1); }, kColour, 0},
    {"png_48bit", [] { return Written("png", Columns(QImage::Format_RGBX64, kColour), 1); }, kColour, 0},
    {"png_64bit_alpha", [] { return Written("png", Columns(QImage::Format_RGBA64, kColour), 1); }, kColour, 0},
    {"jpeg_colour", [] { return Written("jpeg", Columns(QImage::Format_RGB32, kColour)); }, kColour, 3},
    {"jpeg_grey", [] { return Written("jpeg", Columns(QImage::Format_Grayscale8, kGrey)); }, kGrey, 3},
    {"bmp_1bit", [] { return Written("bmp", Columns(QImage::Format_Mono, kColour)); }, kColour, 0},
    {"bmp_8bit", [] { return Written("bmp", Columns(QImage::Format_Indexed8, kColour)); }, kColour, 0},
    {"bmp_24bit", [] { return Written("bmp", Columns(QImage::Format_RGB32, kColour)); }, kColour, 0},
    {"tiff_1bit", [] { return Written("tiff", Columns(QImage::Format_Mono, kBlackWhite), 1); }, kBlackWhite, 0},
    {"tiff_8bit_palette", [] { return Written("tiff", Columns(QImage::Format_Indexed8, kColour), 1); }, kColour, 0},
    {"tiff_8bit_grey", [] { return Written("tiff", Columns(QImage::Format_Grayscale8, kGrey), 1); }, kGrey, 0},
    {"tiff_16bit_grey", [] { return Written("tiff", Columns(QImage::Format_Grayscale16, kGrey), 1); }, kGrey, 0},
    {"tiff_24bit", [] { return Written("tiff", Columns(QImage::Format_RGB32, kColour), 1); }, kColour, 0},
    {"tiff_64bit_alpha", [] { return Written("tiff", Columns(QImage::Format_RGBA64, kColour), 1); }, kColour, 0},
    {"webp", [] { return Written("webp", Columns(QImage::Format_RGB32, kColour)); }, kColour, 3},
    {"pbm", [] { return Written("pbm", Columns(QImage::Format_Mono, kBlackWhite)); }, kBlackWhite, 0},
    {"pgm", [] { return Written("pgm", Columns(QImage::Format_Grayscale8, kGrey)); }, kGrey, 0},
    {"ppm", [] { return Written("ppm", Columns(QImage::Format_RGB32, kColour)); }, kColour, 0},
    {"xbm", [] { return Written("xbm", Columns(QImage::Format_Mono, kBlackWhite)); }, kBlackWhite, 0},
    {"xpm", [] { return Written("xpm", Columns(QImage::Format_Indexed8, kColour)); }, kColour, 0},
    {"wbmp", [] { return Written("wbmp", Columns(QImage::Format_Mono, kBlackWhite)); }, kBlackWhite, 0},
};

class CameraSizedPicture : public ::testing::TestWithParam<Case> {};

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

TEST_P(CameraSizedPicture, ComesOutInItsOwnColoursAtTheSizeTheViewNeeds)
{
    const Case& c = GetParam();
    QByteArray bytes = c.make();
    ASSERT_FALSE(bytes.isEmpty()) << "the picture could not be written";
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    DecodedPicture picture;
    const PictureStatus status = DecodePicture(device, kNeed, picture);
    ASSERT_FALSE(status.Failed()) << status.text;
    EXPECT_EQ(picture.size, QSize(kWidth, kHeight));
    const QImage& image = picture.image;
    ASSERT_EQ(image.size(), DecodeSize(QSize(kWidth, kHeight), kNeed));
    ASSERT_EQ(image.format(), QImage::Format_RGB32);

    // Each half its own colour in every pixel, but for the few the scaling
    // blends where the halves meet.
    const int w = image.width(), blend = 2;
    long wrong = 0, looked = 0;
    QRgb firstWrong = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < w; x += 3) {
            if (std::abs(x - w / 2) <= blend) continue;
            const QRgb expected = x < w / 2 ? c.colours.left : c.colours.right;
            const QRgb got = image.pixel(x, y);
            ++looked;
            if (!Near(got, expected, c.tolerance)) {
                if (wrong++ == 0) firstWrong = got;
            }
        }
    EXPECT_EQ(wrong, 0) << "of " << looked << " pixels, the first " << std::hex << (firstWrong & 0xFFFFFF)
                        << " for " << (c.colours.left & 0xFFFFFF) << " | " << (c.colours.right & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CameraSizedPicture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

bool Odd(int x) { return x % 2 != 0; }

// A scan in black and white whose detail is finer than the view shows:
// grey where it is made smaller, not the black and white noise of a
// palette picture dithered back to its palette.
TEST(CameraSizedPicture, FineDetailOfABlackAndWhitePictureComesOutGrey)
{
    struct Fine {
        const char* name;
        QByteArray bytes;
    };
    const Fine cases[] = {
        {"1-bit palette PNG", Png(1, 3, {kBlackWhite.left, kBlackWhite.right}, [](int x, int) { return Odd(x) ? 1u : 0u; })},
        {"8-bit palette PNG", Written("png", Columns(QImage::Format_Indexed8, kBlackWhite, Odd))},
        {"1-bit BMP", Written("bmp", Columns(QImage::Format_Mono, kBlackWhite, Odd))},
        {"8-bit BMP", Written("bmp", Columns(QImage::Format_Indexed8, kBlackWhite, Odd))},
        {"8-bit palette TIFF", Written("tiff", Columns(QImage::Format_Indexed8, kBlackWhite, Odd), 1)},
        {"1-bit TIFF", Written("tiff", Columns(QImage::Format_Mono, kBlackWhite, Odd), 1)},
    };
    for (const Fine& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        DecodedPicture picture;
        ASSERT_FALSE(DecodePicture(device, kNeed, picture).Failed());
        const QImage& image = picture.image;
        ASSERT_FALSE(image.isNull());
        int outside = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) outside += !Near(image.pixel(x, y), 0xFF808080, 0x20);
        EXPECT_EQ(outside, 0);
    }
}
