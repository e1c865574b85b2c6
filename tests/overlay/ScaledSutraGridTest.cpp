// The copying sheet's grid written at a scale: laid out in window pixels and
// drawn in device pixels, each device pixel showing the window pixel under
// its centre, the desktop between the characters untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QImage>

#include "core/PhraseTables.h"
#include "overlay/CopyingOverlay.h"
#include "overlay/ScaledSutraGrid.h"
#include "overlay/NoisyGlyphs.h"

namespace {

// A desktop no glyph colour can be mistaken for: every pixel its own value.
std::vector<uint32_t> Desktop(int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (size_t k = 0; k < pixels.size(); ++k)
        pixels[k] = 0xFF000000u | (static_cast<uint32_t>(k * 2246822519u >> 8) | 0x010101u);
    return pixels;
}

}  // namespace

// The grid at scale s against the grid of the window pixels: device pixel
// (dx, dy) shows window pixel (floor((dx + 0.5) / s), floor((dy + 0.5) / s))
// where the grid wrote that window pixel, and the desktop's own device pixel
// everywhere else.
TEST(DrawSutraGridScaled, EachDevicePixelShowsTheWindowPixelUnderItsCentre)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    struct Case {
        int w, h;  // window pixels
        double scale;
    };
    for (const Case& c : {Case{300, 200, 2.0}, Case{301, 203, 1.5}, Case{260, 170, 1.25}, Case{150, 100, 3.0},
                          Case{211, 157, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.scale);
        // The grid on window pixels over a marker no glyph writes.
        std::vector<uint32_t> window(static_cast<size_t>(c.w) * c.h, 0x00ABCDEFu);
        PixelSurface logical(window.data(), c.w, c.h, c.w);
        DrawSutraGrid(logical, cache);

        const int dw = static_cast<int>(std::ceil(c.w * c.scale)) + 3;
        const int dh = static_cast<int>(std::ceil(c.h * c.scale)) + 3;
        const std::vector<uint32_t> desktop = Desktop(dw, dh);
        std::vector<uint32_t> device = desktop;
        PixelSurface surface(device.data(), dw, dh, dw);
        DrawSutraGridScaled(surface, cache, c.w, c.h, c.scale);

        size_t wrong = 0;
        for (int dy = 0; dy < dh; ++dy)
            for (int dx = 0; dx < dw; ++dx) {
                const int x = static_cast<int>(std::floor((dx + 0.5) / c.scale));
                const int y = static_cast<int>(std::floor((dy + 0.5) / c.scale));
                const size_t at = static_cast<size_t>(dy) * dw + dx;
                uint32_t expected = desktop[at];
                if (x < c.w && y < c.h && window[static_cast<size_t>(y) * c.w + x] != 0x00ABCDEFu)
                    expected = window[static_cast<size_t>(y) * c.w + x];
                wrong += device[at] != expected;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// The clip holds at every scale, and a zero or empty area writes nothing.
TEST(DrawSutraGridScaled, WritesNothingOutsideTheClipOrForAnEmptyArea)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    const int dw = 400, dh = 300;
    const std::vector<uint32_t> desktop = Desktop(dw, dh);
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        std::vector<uint32_t> device = desktop;
        PixelSurface surface(device.data(), dw, dh, dw);
        const PixelRect clip{37, 21, 301, 250};
        surface.SetClip(clip);
        DrawSutraGridScaled(surface, cache, 200, 150, scale);
        size_t outside = 0, inside = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const bool changed = device[static_cast<size_t>(y) * dw + x] != desktop[static_cast<size_t>(y) * dw + x];
                (clip.Contains(x, y) ? inside : outside) += changed;
            }
        EXPECT_EQ(outside, 0u);
        EXPECT_GT(inside, 1000u);
    }
    std::vector<uint32_t> device = desktop;
    PixelSurface surface(device.data(), dw, dh, dw);
    for (auto [w, h, s] : {std::tuple{0, 100, 2.0}, std::tuple{100, 28, 2.0}, std::tuple{100, 100, 0.0},
                           std::tuple{100, 100, -1.0}, std::tuple{100, 100, std::nan("")}})
        DrawSutraGridScaled(surface, cache, w, h, s);
    EXPECT_EQ(device, desktop);
}

namespace {

// The grid as it was first written, cell by cell in text order, each run
// of a stamp over the device pixels of its window pixels: the reference the
// row-by-row writing in bands must match pixel for pixel.
void CellByCell(PixelSurface& device, const SmallGlyphCache& cells, int width, int height, double scale)
{
    constexpr int kBoxW = Glyph::kSmallWidth + 2 * Glyph::kSmallRadius;
    constexpr int kBoxH = Glyph::kSmallHeight + 2 * Glyph::kSmallRadius;
    auto edges = [scale](int count) {
        std::vector<int> e(static_cast<size_t>(count) + 1);
        for (int v = 0; v <= count; ++v) e[static_cast<size_t>(v)] = static_cast<int>(std::ceil(v * scale - 0.5));
        return e;
    };
    const std::vector<int> ex = edges(width + kBoxW), ey = edges(height + kBoxH);
    const PixelRect clip = device.Clip().Intersected(
        {0, 0, ex[static_cast<size_t>(width)], ey[static_cast<size_t>(height)]});
    ForEachGridCell(width, height, cells.Count(), [&](int x, int y, int32_t i) {
        for (const GlyphRun& run : cells.Stamp(i)) {
            const size_t v = static_cast<size_t>(y + run.row);
            const int y0 = std::max(ey[v], clip.top), y1 = std::min(ey[v + 1], clip.bottom);
            const int x0 = std::max(ex[static_cast<size_t>(x + run.x)], clip.left);
            const int x1 = std::min(ex[static_cast<size_t>(x + run.x + run.length)], clip.right);
            for (int dy = y0; dy < y1 && x0 < x1; ++dy)
                std::fill(device.Row(dy) + x0, device.Row(dy) + x1, 0xFF000000u | run.colour);
        }
    });
}

}  // namespace

// Written a row at a time, in any number of bands, the grid is the one the
// cells drawn one after another give: where the columns' boxes overlap the
// later column still wins, at every scale, size and clip, up to 4K.
TEST(DrawSutraGridScaled, RowsInBandsAreTheCellByCellDrawing)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    struct Case {
        int w, h;  // window pixels
        double scale;
        PixelRect clip;  // of the device surface; empty for none
    };
    const Case cases[] = {
        {3840, 2160, 1.0, {}},        {1920, 1080, 2.0, {}},       {2560, 1440, 1.5, {}},
        {1536, 864, 1.25, {}},        {1001, 613, 0.75, {}},       {640, 400, 1.0, {13, 7, 611, 397}},
        {700, 451, 1.75, {100, 333, 1200, 700}}, {58, 29, 3.0, {}}, {57, 28, 1.0, {}},
        // Columns too close for their lines to be copied side by side; more
        // kinds of column than are laid out, the rest laid run by run; a
        // scale whose lines are long.
        {600, 300, 0.25, {}},         {401, 233, 1.37, {}},        {120, 90, 5.0, {3, 2, 590, 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.scale);
        const int dw = static_cast<int>(std::ceil(c.w * c.scale)) + 5;
        const int dh = static_cast<int>(std::ceil(c.h * c.scale)) + 5;
        const std::vector<uint32_t> desktop = Desktop(dw, dh);
        std::vector<uint32_t> expected = desktop;
        PixelSurface reference(expected.data(), dw, dh, dw);
        if (!c.clip.IsEmpty()) reference.SetClip(c.clip);
        CellByCell(reference, cache, c.w, c.h, c.scale);
        for (int bands : {0, 1, 2, 3, 7, 64}) {
            SCOPED_TRACE(::testing::Message() << bands << " bands");
            std::vector<uint32_t> device = desktop;
            PixelSurface surface(device.data(), dw, dh, dw);
            if (!c.clip.IsEmpty()) surface.SetClip(c.clip);
            DrawSutraGridScaled(surface, cache, c.w, c.h, c.scale, bands);
            size_t wrong = 0;
            for (size_t k = 0; k < device.size(); ++k) wrong += device[k] != expected[k];
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// The whole sheet: the capture copied in band by band under the grid gives
// the sheet the capture converted first and then written over cell by cell
// gave, for a capture in the screen's format and for one in another, at a
// whole and at a fractional scale.
TEST(ComposeOverlayImage, IsTheCaptureWrittenOverCellByCell)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    struct Case {
        int w, h;
        double scale;
        QImage::Format format;
    };
    // Odd widths, whose rows start anywhere in a block of the vector code;
    // a capture whose alpha is not all opaque, which the sheet makes opaque
    // as the conversion to RGB32 does.
    for (const Case& c : {Case{3840, 2160, 1.0, QImage::Format_RGB32}, Case{1920, 1080, 2.0, QImage::Format_RGB32},
                          Case{1280, 720, 1.5, QImage::Format_RGB32}, Case{1000, 700, 1.0, QImage::Format_ARGB32},
                          Case{640, 480, 2.0, QImage::Format_RGB888}, Case{1367, 769, 1.0, QImage::Format_RGB32},
                          Case{1093, 615, 1.25, QImage::Format_RGB32}, Case{733, 411, 1.75, QImage::Format_ARGB32},
                          Case{999, 601, 1.0, QImage::Format_ARGB32_Premultiplied}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.scale << " format " << c.format);
        const QSize dense(static_cast<int>(c.w * c.scale), static_cast<int>(c.h * c.scale));
        std::vector<uint32_t> pixels = Desktop(dense.width(), dense.height());
        if (c.format == QImage::Format_ARGB32)
            for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = (pixels[k] & 0x00FFFFFFu) | static_cast<uint32_t>(k * 97 % 256) << 24;
        const QImage::Format from = c.format == QImage::Format_ARGB32 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const QImage desktop = QImage(reinterpret_cast<const uchar*>(pixels.data()), dense.width(), dense.height(), from)
                                   .convertToFormat(c.format);
        QImage expected = desktop.convertToFormat(QImage::Format_RGB32);
        PixelSurface reference(reinterpret_cast<uint32_t*>(expected.bits()), expected.width(), expected.height(),
                               static_cast<int>(expected.bytesPerLine() / 4));
        CellByCell(reference, cache, c.w, c.h, c.scale);

        const QImage sheet = ComposeOverlayImage(desktop, QSize(c.w, c.h), cache, c.scale);
        ASSERT_EQ(sheet.size(), expected.size());
        ASSERT_EQ(sheet.format(), QImage::Format_RGB32);
        size_t wrong = 0;
        for (int y = 0; y < sheet.height(); ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(sheet.constScanLine(y));
            const auto* b = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
            for (int x = 0; x < sheet.width(); ++x) wrong += a[x] != b[x];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(sheet.devicePixelRatio(), c.scale);
        // The capture itself is left as it was.
        EXPECT_EQ(desktop, QImage(reinterpret_cast<const uchar*>(pixels.data()), dense.width(), dense.height(), from)
                               .convertToFormat(c.format));
    }
}

// With no capture the sheet is white paper written over cell by cell, at
// every density; so is a screen of odd size.
TEST(ComposeOverlayImage, WithoutACaptureIsWhitePaperWrittenOverCellByCell)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    struct Case {
        int w, h;
        double scale;
    };
    for (const Case& c : {Case{1920, 1080, 1.0}, Case{1280, 720, 1.5}, Case{641, 359, 2.0}, Case{1001, 613, 1.25}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.scale);
        const QSize dense = (QSizeF(c.w, c.h) * c.scale).toSize();
        QImage expected(dense, QImage::Format_RGB32);
        expected.fill(Qt::white);
        PixelSurface reference(reinterpret_cast<uint32_t*>(expected.bits()), expected.width(), expected.height(),
                               static_cast<int>(expected.bytesPerLine() / 4));
        CellByCell(reference, cache, c.w, c.h, c.scale);

        const QImage sheet = ComposeOverlayImage(QImage(), QSize(c.w, c.h), cache, c.scale);
        ASSERT_EQ(sheet.size(), expected.size());
        ASSERT_EQ(sheet.format(), QImage::Format_RGB32);
        size_t wrong = 0;
        for (int y = 0; y < sheet.height(); ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(sheet.constScanLine(y));
            const auto* b = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
            for (int x = 0; x < sheet.width(); ++x) wrong += a[x] != b[x];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(sheet.devicePixelRatio(), c.scale);
    }
}

// A sheet given back is written again in its own memory when nothing else
// holds it, to the same pixels and the same facts as a new one; one still
// held elsewhere, or of another size, is left as it is.
TEST(ComposeOverlayImage, WritesASheetGivenBackAgainOnlyWhereNothingElseHoldsIt)
{
    const SmallGlyphCache cache(&overlay_test::NoisyGlyphs);
    const std::vector<uint32_t> pixels = Desktop(1280, 720);
    QImage capture =
        QImage(reinterpret_cast<const uchar*>(pixels.data()), 1280, 720, QImage::Format_RGB32).copy();
    capture.setDotsPerMeterX(5000);
    const QImage other = capture.mirrored(true, false);
    const QImage expected = ComposeOverlayImage(other, QSize(640, 360), cache, 2.0);

    QImage first = ComposeOverlayImage(capture, QSize(640, 360), cache, 2.0);
    const uchar* memory = first.constBits();
    const QImage again = ComposeOverlayImage(other, QSize(640, 360), cache, 2.0, std::move(first));
    EXPECT_EQ(again.constBits(), memory);
    EXPECT_EQ(again, expected);
    EXPECT_EQ(again.devicePixelRatio(), 2.0);
    EXPECT_EQ(again.dotsPerMeterX(), 5000);

    QImage held = ComposeOverlayImage(capture, QSize(640, 360), cache, 2.0);
    const QImage copy = held;
    const QImage fresh = ComposeOverlayImage(other, QSize(640, 360), cache, 2.0, std::move(held));
    EXPECT_NE(fresh.constBits(), copy.constBits());
    EXPECT_EQ(fresh, expected);
    EXPECT_EQ(copy, ComposeOverlayImage(capture, QSize(640, 360), cache, 2.0));

    QImage small = ComposeOverlayImage(capture.copy(0, 0, 640, 360), QSize(320, 180), cache, 2.0);
    EXPECT_EQ(ComposeOverlayImage(other, QSize(640, 360), cache, 2.0, std::move(small)), expected);
}
