// The bitmaps compiled into the program, read through its own resource
// loader, have the sizes and layouts the drawing code relies on.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>

#include "core/PhraseTables.h"
#include "platform/BitmapResources.h"

using namespace PhraseTables;

TEST(CompiledAssets, HorizontalGlyphBitmapsOneSquarePerCharacter)
{
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        const MonoBitmap b = LoadMonoBitmap(HorizontalBitmap(n));
        ASSERT_FALSE(b.IsNull()) << "bitmap " << HorizontalBitmap(n);
        EXPECT_EQ(b.width, 27 * CharacterCount(n)) << "phrase " << n;
        EXPECT_EQ(b.height, 27) << "phrase " << n;
        EXPECT_EQ(LoadBitmapImage(HorizontalBitmap(n)).depth(), 1);
        // Every character has ink in its own square.
        for (int32_t j = 0; j < CharacterCount(n); ++j) {
            int ink = 0;
            for (int y = 0; y < 27; ++y)
                for (int x = 27 * j; x < 27 * j + 27; ++x) ink += b.IsInk(x, y);
            EXPECT_GT(ink, 20) << "phrase " << n << " character " << j;
        }
    }
}

TEST(CompiledAssets, VerticalGlyphBitmapsKeepTheirInkInsideEachSlice)
{
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        const MonoBitmap b = LoadMonoBitmap(VerticalBitmap(n));
        ASSERT_FALSE(b.IsNull()) << "bitmap " << VerticalBitmap(n);
        EXPECT_EQ(b.width, 64) << "phrase " << n;
        EXPECT_EQ(b.bytesPerRow, 8);
        EXPECT_EQ(b.height, 40 * CharacterCount(n)) << "phrase " << n;
        EXPECT_EQ(LoadBitmapImage(VerticalBitmap(n)).depth(), 1);
        for (int32_t i = 0; i < CharacterCount(n); ++i) {
            int character = 0, reading = 0, beyond = 0, edges = 0;
            for (int y = 40 * i; y < 40 * i + 40; ++y)
                for (int x = 0; x < 64; ++x) {
                    if (!b.IsInk(x, y)) continue;
                    if (x < 41) ++character;
                    else if (x <= 56) ++reading;
                    else ++beyond;
                    if (y == 40 * i || y == 40 * i + 39) ++edges;
                }
            EXPECT_GT(character, 40) << "phrase " << n << " character " << i;
            EXPECT_GT(reading, 10) << "phrase " << n << " reading " << i;
            EXPECT_EQ(beyond, 0) << "phrase " << n << " slice " << i << " has ink right of column 56";
            EXPECT_EQ(edges, 0) << "phrase " << n << " slice " << i << " touches its neighbour";
        }
    }
}

TEST(CompiledAssets, PatternToolbarAndAboutPicture)
{
    const QImage pattern = LoadBitmapImage(238);
    ASSERT_EQ(pattern.size(), QSize(8, 8));
    EXPECT_EQ(pattern.depth(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pattern.pixel(x, y) & 0xFFFFFF, (x % 2 && y % 2) ? 0xFFFFFFu : 0xC0C0C0u) << x << "," << y;

    const QImage toolbar = LoadBitmapImage(128);
    EXPECT_EQ(toolbar.size(), QSize(80, 15));
    EXPECT_EQ(toolbar.depth(), 8) << "16-colour bitmaps decode to 8-bit indexed images";
    EXPECT_LE(toolbar.colorCount(), 16);

    const QImage about = LoadBitmapImage(240);
    EXPECT_EQ(about.size(), QSize(239, 197));
    EXPECT_LE(about.colorCount(), 16);

    for (int size : {16, 32, 48, 128, 256}) {
        const QImage icon(QStringLiteral(":/res/icons/velmora-%1.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
}

// Each compiled-in picture is read by the decoder its ending names, without
// the search through every image plugin, and comes out as that search gives
// it: the same format, palette and pixels. Read under another name it is
// not a picture at all.
TEST(CompiledAssets, NamedDecoderReadsEachPictureAsTheOpenSearchDoes)
{
    int pictures = 0;
    for (QDirIterator it(QStringLiteral(":/res"), QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const bool bmp = path.endsWith(QStringLiteral(".bmp")), png = path.endsWith(QStringLiteral(".png"));
        if (!bmp && !png) continue;
        ++pictures;
        const QImage searched(path);
        ASSERT_FALSE(searched.isNull()) << path.toStdString();
        const QImage named = ReadBuiltInImage(path, bmp ? "bmp" : "png");
        EXPECT_EQ(named.format(), searched.format()) << path.toStdString();
        EXPECT_EQ(named.colorTable(), searched.colorTable()) << path.toStdString();
        EXPECT_TRUE(named == searched) << path.toStdString();
        EXPECT_TRUE(ReadBuiltInImage(path, bmp ? "png" : "bmp").isNull()) << path.toStdString();
    }
    // The glyph bitmaps, the pattern, the toolbar, the statue and the icon.
    EXPECT_GT(pictures, 2 * kPhraseCount);
    EXPECT_TRUE(LoadBitmapImage(0).isNull()) << "no such resource";
}
