#include "recitation/SutraLayout.h"

#include <algorithm>
#include <array>

#include "core/PhraseTables.h"
#include "glyphs/GlyphRenderer.h"

namespace SutraLayout {
namespace {

bool IsPhrase(int n) { return n >= 0 && n < PhraseTables::kPhraseCount; }

int ColumnLeft(int viewWidth, int cols, int n) { return viewWidth - kColumnPitch * (n % cols + 1); }

PixelRect Union(const PixelRect& a, const PixelRect& b)
{
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The characters of a vertical bitmap: one per 40-row slice.
int CharCount(const MonoBitmap& vertical)
{
    return vertical.IsNull() ? 0 : vertical.height / Glyph::kLargeHeight;
}

// The 320 bytes of cell i of a vertical bitmap. A bitmap of the expected
// 64-pixel width is used in place; any other width is repacked, so that a
// malformed resource is never read past its end.
class LargeCell {
public:
    LargeCell(const MonoBitmap& vertical, int i)
    {
        const size_t offset = static_cast<size_t>(i) * Glyph::kLargeBytes;
        if (vertical.bytesPerRow == Glyph::kLargeBytesPerRow &&
            vertical.bits.size() >= offset + Glyph::kLargeBytes) {
            m_bits = vertical.bits.data() + offset;
            return;
        }
        m_copy.fill(0xFF);
        for (int v = 0; v < Glyph::kLargeHeight; ++v)
            for (int u = 0; u < Glyph::kLargeWidth; ++u)
                if (vertical.IsInk(u, i * Glyph::kLargeHeight + v))
                    m_copy[v * Glyph::kLargeBytesPerRow + u / 8] &= static_cast<uint8_t>(~(0x80 >> (u % 8)));
        m_bits = m_copy.data();
    }
    const uint8_t* Bits() const { return m_bits; }

private:
    std::array<uint8_t, Glyph::kLargeBytes> m_copy;
    const uint8_t* m_bits = nullptr;
};

PixelRect BoxAt(int x, int i)
{
    const int y = kPageTop + kCharPitch * i;
    return {x, y, x + kBoxWidth, y + kBoxHeight};
}

// Every character of phrase n at the left edge x of its column.
PixelRect DrawPhrase(PixelSurface& surface, GlyphSource& glyphs, int n, int x)
{
    const MonoBitmap& vertical = glyphs.Bitmap(PhraseTables::VerticalBitmap(n));
    const int count = CharCount(vertical);
    PixelRect drawn;
    for (int i = 0; i < count; ++i) {
        const LargeCell cell(vertical, i);
        const PixelRect box = BoxAt(x, i);
        DrawGlyph(surface, Glyph::kLargeBytes, cell.Bits(), box.left, box.top, Glyph::kHighlightColour,
                  Glyph::kNormalColour, 0, Glyph::kOutlineMode);
        drawn = Union(drawn, box);
    }
    return drawn.Intersected(surface.Clip());
}

// Where phrase n stands on the idle page: its column's left edge (from a
// view width of 0) and its top; the phrases fill the columns in order.
struct IdlePlace {
    int column;
    int top;
};

const std::array<IdlePlace, PhraseTables::kPhraseCount>& IdlePlaces()
{
    static const auto places = [] {
        std::array<IdlePlace, PhraseTables::kPhraseCount> p{};
        int n = 0;
        for (int c = 0; c < PhraseTables::kIdleColumns; ++c) {
            int y = 0;
            for (int i = 0; i < PhraseTables::IdleColumnPhrases(c) && IsPhrase(n); ++i, ++n) {
                p[n] = {c, y};
                y += kIdleCell * (PhraseTables::CharacterCount(n) + 1);
            }
        }
        return p;
    }();
    return places;
}

int IdleColumnLeft(int viewWidth, int column) { return viewWidth - kIdleColumnPitch * (column + 1); }

// Sets the ink of the 27 x 27 character j of a horizontal bitmap black at
// (x, y), as an AND copy would.
void CopyIdleChar(PixelSurface& surface, const MonoBitmap& horizontal, int j, int x, int y)
{
    const PixelRect& clip = surface.Clip();
    const int u0 = std::max(0, clip.left - x), u1 = std::min(kIdleCell, clip.right - x);
    const int v0 = std::max(0, clip.top - y), v1 = std::min(kIdleCell, clip.bottom - y);
    for (int v = v0; v < v1; ++v) {
        uint32_t* row = surface.Row(y + v);
        for (int u = u0; u < u1; ++u)
            if (horizontal.IsInk(kIdleCell * j + u, v)) row[x + u] = 0xFF000000u | Glyph::kBlack;
    }
}

}  // namespace

int ColumnCount(int viewWidth) { return std::max(0, viewWidth) / kColumnPitch; }

PixelRect ColumnRect(int viewWidth, int viewHeight, int n)
{
    const int cols = ColumnCount(viewWidth);
    if (cols == 0 || !IsPhrase(n)) return {};
    const int x = ColumnLeft(viewWidth, cols, n);
    return {x, 0, x + kColumnPitch, std::max(0, viewHeight)};
}

void DrawIdleText(PixelSurface& surface, GlyphSource& glyphs)
{
    const int W = surface.Width();
    int n = 0;
    for (int c = 0; c < PhraseTables::kIdleColumns; ++c) {
        const int x = W - kIdleColumnPitch * (c + 1);
        int y = 0;
        for (int p = 0; p < PhraseTables::IdleColumnPhrases(c) && IsPhrase(n); ++p, ++n) {
            const MonoBitmap& horizontal = glyphs.Bitmap(PhraseTables::HorizontalBitmap(n));
            if (horizontal.IsNull()) {
                // A missing bitmap keeps its place, so the phrases after it
                // stay where they belong.
                y += kIdleCell * (PhraseTables::CharacterCount(n) + 1);
                continue;
            }
            const int count = horizontal.width / kIdleCell;
            for (int j = 0; j < count; ++j) CopyIdleChar(surface, horizontal, j, x, y + kIdleCell * j);
            y += horizontal.width + kIdleCell;
        }
    }
}

PixelRect DrawPage(PixelSurface& surface, GlyphSource& glyphs, int currentPhrase, int lastPhrase)
{
    const int W = surface.Width();
    const int cols = ColumnCount(W);
    if (cols == 0 || !IsPhrase(currentPhrase)) return {};
    const int end = currentPhrase - currentPhrase % cols + cols;
    PixelRect drawn;
    for (int n = currentPhrase; n < end && n <= lastPhrase && IsPhrase(n); ++n)
        drawn = Union(drawn, DrawPhrase(surface, glyphs, n, ColumnLeft(W, cols, n)));
    return drawn;
}

PixelRect DrawColumn(PixelSurface& surface, GlyphSource& glyphs, int n)
{
    const int W = surface.Width();
    const int cols = ColumnCount(W);
    if (cols == 0 || !IsPhrase(n)) return {};
    return DrawPhrase(surface, glyphs, n, ColumnLeft(W, cols, n));
}

namespace {

// Character k of phrase n in its column of the page, green, in the given
// glyph mode.
PixelRect DrawGreenChar(PixelSurface& surface, GlyphSource& glyphs, int n, int k, int mode)
{
    const int W = surface.Width();
    const int cols = ColumnCount(W);
    if (cols == 0 || !IsPhrase(n)) return {};
    const MonoBitmap& vertical = glyphs.Bitmap(PhraseTables::VerticalBitmap(n));
    if (k < 0 || k >= CharCount(vertical)) return {};
    const LargeCell cell(vertical, k);
    const PixelRect box = BoxAt(ColumnLeft(W, cols, n), k);
    DrawGlyph(surface, Glyph::kLargeBytes, cell.Bits(), box.left, box.top, Glyph::kHighlightColour,
              Glyph::kNormalColour, 100, mode);
    return box.Intersected(surface.Clip());
}

}  // namespace

PixelRect HighlightChar(PixelSurface& surface, GlyphSource& glyphs, int n, int k)
{
    return DrawGreenChar(surface, glyphs, n, k, Glyph::kFillMode);
}

PixelRect RevealChar(PixelSurface& surface, GlyphSource& glyphs, int n, int k)
{
    // Outline mode at fill 100: the ink green, then the outline around it.
    return DrawGreenChar(surface, glyphs, n, k, Glyph::kOutlineMode);
}

int IdlePhraseAt(int viewWidth, int x, int y)
{
    if (x < 0 || y < 0 || x >= viewWidth) return -1;
    const int fromRight = viewWidth - 1 - x;
    const int column = fromRight / kIdleColumnPitch;
    if (column >= PhraseTables::kIdleColumns) return -1;
    // The two pixels between columns belong to no character.
    if (x - IdleColumnLeft(viewWidth, column) >= kIdleCell) return -1;
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const IdlePlace& place = IdlePlaces()[n];
        if (place.column != column) continue;
        if (y >= place.top && y < place.top + kIdleCell * PhraseTables::CharacterCount(n)) return n;
    }
    return -1;
}

PixelRect IdlePhraseRect(int viewWidth, int n)
{
    if (!IsPhrase(n)) return {};
    const IdlePlace& place = IdlePlaces()[n];
    const int x = IdleColumnLeft(viewWidth, place.column);
    return {x, place.top, x + kIdleCell, place.top + kIdleCell * PhraseTables::CharacterCount(n)};
}

int IdlePhraseBeside(int n, int step)
{
    if (!IsPhrase(n)) return n;
    const IdlePlace& here = IdlePlaces()[n];
    const int column = here.column + step;
    const int middle = here.top + kIdleCell * PhraseTables::CharacterCount(n) / 2;
    int best = n, bestDistance = 0;
    for (int m = 0; m < PhraseTables::kPhraseCount; ++m) {
        const IdlePlace& place = IdlePlaces()[m];
        if (place.column != column) continue;
        const int bottom = place.top + kIdleCell * PhraseTables::CharacterCount(m);
        const int distance = middle < place.top ? place.top - middle : middle >= bottom ? middle - bottom + 1 : 0;
        if (best == n || distance < bestDistance) {
            best = m;
            bestDistance = distance;
        }
    }
    return best;
}

PixelRect DrawPhraseCursor(PixelSurface& surface, int n)
{
    const PixelRect phrase = IdlePhraseRect(surface.Width(), n);
    if (phrase.IsEmpty()) return {};
    // A phrase at the top of its column has no gap above it: the frame's
    // top runs along its first row there.
    const PixelRect frame{phrase.left - 1, std::max(phrase.top - 1, 0), phrase.right + 1, phrase.bottom + 1};
    surface.FillRect({frame.left, frame.top, frame.right, frame.top + 1}, kCursorColour);
    surface.FillRect({frame.left, frame.bottom - 1, frame.right, frame.bottom}, kCursorColour);
    surface.FillRect({frame.left, frame.top, frame.left + 1, frame.bottom}, kCursorColour);
    surface.FillRect({frame.right - 1, frame.top, frame.right, frame.bottom}, kCursorColour);
    return frame.Intersected(surface.Clip());
}

PixelRect MarkPassage(PixelSurface& surface, GlyphSource& glyphs, int first, int last)
{
    const int W = surface.Width();
    const PixelRect& clip = surface.Clip();
    PixelRect drawn;
    for (int n = std::max(first, 0); n <= last && IsPhrase(n); ++n) {
        const IdlePlace& place = IdlePlaces()[n];
        const int x = IdleColumnLeft(W, place.column);
        const int count = PhraseTables::CharacterCount(n);
        // The band runs on through the free cell to the next phrase of the
        // passage in the same column, so the passage reads as one.
        const bool joined = n < last && IsPhrase(n + 1) && IdlePlaces()[n + 1].column == place.column;
        const PixelRect band{x, place.top, x + kIdleCell, place.top + kIdleCell * (count + (joined ? 1 : 0))};
        const PixelRect visible = band.Intersected(clip);
        if (visible.IsEmpty()) continue;
        const MonoBitmap& horizontal = glyphs.Bitmap(PhraseTables::HorizontalBitmap(n));
        for (int y = visible.top; y < visible.bottom; ++y) {
            uint32_t* row = surface.Row(y);
            const int j = (y - place.top) / kIdleCell, v = (y - place.top) % kIdleCell;
            for (int px = visible.left; px < visible.right; ++px) {
                const bool ink = j < count && !horizontal.IsNull() && horizontal.IsInk(kIdleCell * j + px - x, v);
                row[px] = 0xFF000000u | (ink ? kPassageInk : kPassagePaper);
            }
        }
        drawn = Union(drawn, visible);
    }
    return drawn;
}

}  // namespace SutraLayout
