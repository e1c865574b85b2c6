// A scanned black-and-white page at a camera's size (8000 x 6000, a 1-bit
// PNG) decoded for the view of a large screen: whole and averaged down, as
// the program does, beside the reader asked for the scaled size (the way
// that dithered it into noise) and a 24-bit picture of the same size.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "picture/PictureDecoding.h"

namespace {

const QSize kNeed(1920, 1080);

// Strokes of a brush across the page, in black on white.
QImage Scan()
{
    QImage page(8000, 6000, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QPen(Qt::black, 90));
    for (int i = 0; i < 40; ++i) painter.drawLine(200 * i, 300, 200 * i + 900, 5700);
    painter.end();
    return page;
}

QByteArray Encoded(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray& OneBit()
{
    static const QByteArray bytes = Encoded(Scan().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
    return bytes;
}

const QByteArray& Colour()
{
    static const QByteArray bytes = Encoded(Scan().convertToFormat(QImage::Format_RGB888));
    return bytes;
}

void Decode(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        QByteArray data = bytes;
        QBuffer device(&data);
        device.open(QIODevice::ReadOnly);
        DecodedPicture picture;
        DecodePicture(device, kNeed, picture);
        benchmark::DoNotOptimize(picture.image.constBits());
    }
}

void BM_OneBitPictureDecodedWholeAndAveraged(benchmark::State& state) { Decode(state, OneBit()); }
void BM_ColourPictureDecodedScaledByItsReader(benchmark::State& state) { Decode(state, Colour()); }

void BM_OneBitPictureScaledByItsReader(benchmark::State& state)
{
    QImageReader::setAllocationLimit(Picture::kAllocationLimitMiB);
    for (auto _ : state) {
        QByteArray data = OneBit();
        QBuffer device(&data);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        reader.setScaledSize(DecodeSize(QSize(8000, 6000), kNeed));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(image.constBits());
    }
}

}  // namespace

BENCHMARK(BM_OneBitPictureDecodedWholeAndAveraged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneBitPictureScaledByItsReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourPictureDecodedScaledByItsReader)->Unit(benchmark::kMillisecond);
