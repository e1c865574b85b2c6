// The models as the sheet shows them: shrunk by the program's own area
// average to the very grey that QImage's smooth scaling gives, for every
// model at the sizes the zooms and pixel ratios ask for.
#include <gtest/gtest.h>

#include <QImage>

#include "tracing/ModelGlyphs.h"

namespace {

const ModelGlyphs& Models()
{
    static const ModelGlyphs models;
    return models;
}

TEST(ModelGlyphs, ShrinksEveryModelToTheGreyOfSmoothScaling)
{
    ASSERT_TRUE(Models().IsComplete());
    // 46 units at 25 % to 275 % (the 4K view fitted is 107); a tap count
    // of its own for each of 1 .. 127, and 128 up, where it is Qt's own.
    const int sizes[] = {1, 2, 5, 12, 23, 36, 46, 51, 64, 69, 85, 92, 101, 107, 115, 126, 127, 128, 161};
    for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k) {
        const QImage model = Models().Model(k);
        ASSERT_EQ(model.format(), QImage::Format_Grayscale8) << k;
        for (int size : sizes) {
            const QImage want = model.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_Grayscale8);
            const QImage got = ModelGlyphs::ScaledGrey(model, size);
            ASSERT_EQ(got.size(), QSize(size, size));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    ASSERT_EQ(qGray(got.pixel(x, y)), qGray(want.pixel(x, y)))
                        << "model " << k << " at " << size << ", pixel " << x << "," << y;
        }
    }
}

// An odd picture: not square, or not grey, is scaled by Qt itself.
TEST(ModelGlyphs, LeavesOtherPicturesToSmoothScaling)
{
    QImage wide(300, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x) wide.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 13) & 0xFF);
    const QImage want = wide.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(ModelGlyphs::ScaledGrey(wide, 40), want);
    EXPECT_TRUE(ModelGlyphs::ScaledGrey(QImage(), 40).isNull());
}

// The faint models the sheet shows, made one at a time or spread over the
// threads ahead of a paint, at a shrinking size, at Qt's own sizes and at
// full size: the shrunk grey, tinted.
TEST(ModelGlyphs, FaintModelsAreTheScaledGreyTinted)
{
    const auto faint = [](int v) { return 255 - (255 - v) * (255 - ModelGlyphs::kFaintGrey) / 255; };
    const std::vector<int32_t> some = {0, 17, 130, 265};
    for (int size : {23, 107, 128, 161, ModelGlyphs::kCell})
        for (bool prepared : {false, true}) {
            ModelGlyphs models;
            if (prepared) models.Prepare(some, size);
            for (int32_t k : some) {
                const QImage grey = ModelGlyphs::ScaledGrey(models.Model(k), size);
                const QImage got = models.Scaled(k, size);
                ASSERT_EQ(got.size(), QSize(size, size));
                ASSERT_EQ(got.format(), QImage::Format_Grayscale8);
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        ASSERT_EQ(got.constScanLine(y)[x], faint(grey.constScanLine(y)[x]))
                            << "model " << k << " at " << size << (prepared ? " prepared" : "") << ", pixel " << x
                            << "," << y;
            }
            // The full-size models are the resource's own: never tinted.
            EXPECT_EQ(models.Model(some[0]).constScanLine(0)[0], 255);
        }
}

}  // namespace
