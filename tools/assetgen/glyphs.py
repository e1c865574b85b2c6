"""Glyph bitmaps: every character of the sutra as 1-bit ink on paper.

Characters are rendered four times oversize with the bold Mincho face,
reduced to per-pixel coverage and thresholded. A plain threshold breaks the
thin horizontal strokes of a Mincho face at these sizes, so a pixel that is
the darkest of its column neighbourhood (the middle of a thin stroke) is
kept at a lower coverage than the rest.
"""

import numpy as np
from PIL import Image, ImageDraw, ImageFont

SERIF = '/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc'
SANS = '/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc'
JP_INDEX = 0  # face order in the Noto CJK collections: JP, KR, SC, TC, HK

OVERSAMPLE = 4

SMALL_CELL = 27           # horizontal bitmaps: 27 x 27 per character
SMALL_FONT_PX = 26
LARGE_SLICE = 40          # vertical bitmaps: 64 x 40 per character
LARGE_WIDTH = 64
LARGE_FONT_PX = 36
LARGE_CHAR_BOX = (0, 40)  # columns for the character
READING_BOX = (42, 57)    # columns for the reading; 57..63 stay paper
READING_FONT_PX = 14

SMALL_KANA = set('ゃゅょっぁぃぅぇぉ')

_font_cache = {}


def _font(path, px):
    key = (path, px)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, px * OVERSAMPLE,
                                              index=JP_INDEX)
    return _font_cache[key]


def coverage(ch, path, px):
    """Ink coverage (0..1) of one character, cropped to its ink.

    Returned at the final pixel size. Of the OVERSAMPLE x OVERSAMPLE ways to
    lay the pixel grid over the rendering, the one whose coverage is closest
    to pure ink and pure paper is taken: it puts stems on whole pixels, much
    as hinting would.
    """
    font = _font(path, px)
    s = OVERSAMPLE
    size = px * s * 2
    img = Image.new('L', (size, size), 0)
    ImageDraw.Draw(img).text((px * s // 2, px * s // 2), ch, font=font,
                             fill=255)
    a = np.asarray(img, np.float64) / 255.0
    ys, xs = np.nonzero(a > 0)
    if len(ys) == 0:
        raise ValueError('no ink for %r' % ch)
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    best, best_score = None, None
    for dy in range(s):
        for dx in range(s):
            top, left = y0 - dy, x0 - dx
            h = -(-(y1 - top) // s)
            w = -(-(x1 - left) // s)
            cov = a[top:top + h * s, left:left + w * s]
            cov = cov.reshape(h, s, w, s).mean(axis=(1, 3))
            # sharpness, with a small penalty for a larger footprint
            score = np.abs(cov - 0.5).sum() - 0.5 * cov.size
            if best_score is None or score > best_score + 1e-9:
                best, best_score = cov, score
    return best


def threshold(cov, level, thin_level):
    """1 = ink; the crest of a thin stroke (across rows, columns or either
    diagonal) already counts as ink at thin_level."""
    ink = cov >= level
    p = np.pad(cov, 1)
    c = p[1:-1, 1:-1]
    ridge_v = (c >= p[:-2, 1:-1]) & (c >= p[2:, 1:-1])
    ridge_h = (c >= p[1:-1, :-2]) & (c >= p[1:-1, 2:])
    ridge_d = (c >= p[:-2, :-2]) & (c >= p[2:, 2:])
    ridge_a = (c >= p[:-2, 2:]) & (c >= p[2:, :-2])
    ink |= (cov >= thin_level) & (ridge_v | ridge_h | ridge_d | ridge_a)
    return ink


def _crop(ink):
    ys, xs = np.nonzero(ink)
    return ink[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def _place(canvas, ink, top, left):
    h, w = ink.shape
    canvas[top:top + h, left:left + w] |= ink


def small_glyph(ch):
    """27 x 27 boolean ink image of ch, centred."""
    cov = coverage(ch, SERIF, SMALL_FONT_PX)
    ink = _crop(threshold(cov, 0.5, 0.25))
    h, w = ink.shape
    if h > SMALL_CELL or w > SMALL_CELL:
        raise ValueError('%r too large for the small cell' % ch)
    cell = np.zeros((SMALL_CELL, SMALL_CELL), bool)
    _place(cell, ink, (SMALL_CELL - h) // 2, (SMALL_CELL - w) // 2)
    return cell


def _reading_column(reading):
    """Kana of a reading stacked top to bottom, as a boolean image 15 wide.

    Small kana are drawn from the same face (their glyphs are smaller) and
    set against the right of the column, as in vertical writing.
    """
    width = READING_BOX[1] - READING_BOX[0]
    pieces = []
    for k in reading:
        cov = coverage(k, SANS, READING_FONT_PX)
        ink = _crop(threshold(cov, 0.5, 0.25))
        pieces.append((k in SMALL_KANA, ink))
    gap = 1
    height = sum(p[1].shape[0] for p in pieces) + gap * (len(pieces) - 1)
    col = np.zeros((height, width), bool)
    y = 0
    for small, ink in pieces:
        h, w = ink.shape
        if w > width:
            raise ValueError('kana %r too wide for the reading column'
                             % reading)
        left = width - w - 1 if small else (width - w) // 2
        _place(col, ink, y, max(left, 0))
        y += h + gap
    return col


def large_glyph(ch, reading):
    """64 x 40 boolean ink image: the character left, its reading right."""
    cell = np.zeros((LARGE_SLICE, LARGE_WIDTH), bool)
    cov = coverage(ch, SERIF, LARGE_FONT_PX)
    ink = _crop(threshold(cov, 0.45, 0.25))
    h, w = ink.shape
    box_w = LARGE_CHAR_BOX[1] - LARGE_CHAR_BOX[0]
    if h > LARGE_SLICE - 2 or w > box_w:
        raise ValueError('%r too large for the large cell' % ch)
    _place(cell, ink, (LARGE_SLICE - h) // 2,
           LARGE_CHAR_BOX[0] + (box_w - w) // 2)
    col = _reading_column(reading)
    if col.shape[0] > LARGE_SLICE - 2:
        raise ValueError('reading %r too tall (%d rows)'
                         % (reading, col.shape[0]))
    _place(cell, col, (LARGE_SLICE - col.shape[0]) // 2, READING_BOX[0])
    return cell


def horizontal_bitmap(chars):
    """Indices for the 1-bit BMP: 0 ink, 1 paper; 27*count x 27."""
    cells = [small_glyph(c) for c in chars]
    ink = np.concatenate(cells, axis=1)
    return np.where(ink, 0, 1).astype(np.uint8)


def vertical_bitmap(chars, readings):
    cells = [large_glyph(c, r) for c, r in zip(chars, readings)]
    ink = np.concatenate(cells, axis=0)
    return np.where(ink, 0, 1).astype(np.uint8)


GLYPH_PALETTE = [(0, 0, 0), (255, 255, 255)]
