#pragma once
// The two layouts of the sutra on the background view, as plain drawing over
// a pixel surface: the idle page (the whole sutra in small black characters,
// 25 columns from the right edge) and the page layout of a recitation (one
// phrase per 114-pixel column, large white characters with black outlines).
// The view's client size is the surface's size.
#include <cstddef>
#include <cstdint>

#include "platform/MonoBitmap.h"
#include "platform/PixelSurface.h"

// Where the glyph bitmaps come from: the view's cache of its resources, or a
// test's own cells.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The bitmap with the given resource number; a null bitmap when there is
    // none. The reference stays valid as long as the source.
    virtual const MonoBitmap& Bitmap(int resourceId) = 0;
};

namespace SutraLayout {

inline constexpr int kColumnPitch = 114;
inline constexpr int kPageTop = 10;
inline constexpr int kCharPitch = 40;
inline constexpr int kBoxWidth = 70;
inline constexpr int kBoxHeight = 46;

inline constexpr int kIdleColumnPitch = 29;
inline constexpr int kIdleCell = 27;

// W / 114: 0 for a view narrower than one column.
int ColumnCount(int viewWidth);

// The full-height rectangle of phrase n's column; empty when the view holds
// no column or n is no phrase.
PixelRect ColumnRect(int viewWidth, int viewHeight, int n);

// The whole sutra in small black characters; paper leaves the surface alone.
void DrawIdleText(PixelSurface& surface, GlyphSource& glyphs);

// The colours of a passage marked on the idle page: its characters in
// vermilion on a pale band, so that it stands out and still reads as text.
inline constexpr uint32_t kPassageInk = 0xC0301C;
inline constexpr uint32_t kPassagePaper = 0xFBE3D2;

// The current phrase and the later phrases of its page up to lastPhrase, in
// the normal colour. Returns the rectangle that was drawn on (empty when
// nothing was).
PixelRect DrawPage(PixelSurface& surface, GlyphSource& glyphs, int currentPhrase,
                   int lastPhrase = 53);

// Every character of phrase n in its column, in the normal colour.
PixelRect DrawColumn(PixelSurface& surface, GlyphSource& glyphs, int n);

// The ink of character k of phrase n in the highlight colour; the outline
// that drawing the column left stays.
PixelRect HighlightChar(PixelSurface& surface, GlyphSource& glyphs, int n, int k);

// Character k of phrase n drawn whole, in the highlight colour with its
// outline, where nothing was drawn before: reciting from memory.
PixelRect RevealChar(PixelSurface& surface, GlyphSource& glyphs, int n, int k);

// The phrase whose character on the idle page covers (x, y), or -1 where no
// character is (the gaps between phrases, the margins).
int IdlePhraseAt(int viewWidth, int x, int y);

// The rectangle of phrase n's characters on the idle page; empty for no
// phrase.
PixelRect IdlePhraseRect(int viewWidth, int n);

// The phrase of the neighbouring idle column (step 1: the next column, to
// the left; -1: the one before, to the right) that stands level with the
// middle of phrase n, or the nearest one of that column; n itself where
// there is no such column.
int IdlePhraseBeside(int n, int step);

// The phrase cursor of the keyboard: a frame around phrase n in the gaps
// between the columns and phrases, so that no character is covered.
inline constexpr uint32_t kCursorColour = 0x1C5FB4;
PixelRect DrawPhraseCursor(PixelSurface& surface, int n);

// Phrases first to last of the idle page drawn again in the passage colours,
// over what DrawIdleText drew. Returns the rectangle drawn on.
PixelRect MarkPassage(PixelSurface& surface, GlyphSource& glyphs, int first, int last);

}  // namespace SutraLayout
