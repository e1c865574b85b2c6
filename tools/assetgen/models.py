"""Tracing models: every character of the sutra as a large greyscale image,
to be shown faintly under the pen on the tracing sheet.

The 27 and 40 pixel glyph bitmaps are far too coarse to trace, so each
character is rendered again from the same Mincho family at 256 pixels per
cell, antialiased, in a lighter weight than the glyphs (a bold face leaves
little of the model to follow once the ink covers it). One image per phrase:
the phrase's characters stacked top to bottom, one 256 x 256 cell each, as
the program draws them down a column.

Pixel values are coverage as grey: 0 is full ink, 255 paper. The program
tints them faint itself, so the file keeps the whole range.
"""

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FACE = '/usr/share/fonts/opentype/noto/NotoSerifCJK-Medium.ttc'
JP_INDEX = 0   # face order in the Noto CJK collections: JP, KR, SC, TC, HK

CELL = 256     # pixels per character, both ways
EM = 212       # the font size: the ideographic em box, centred in the cell
MARGIN = 8     # no ink this close to a cell edge, so neighbours never touch
OVERSAMPLE = 2  # rendered at twice the size and averaged down

# The ideographic em box of the Noto CJK faces runs from 0.88 em above the
# baseline to 0.12 em below it.
EM_TOP = 0.88


def load_face():
    """The model face at the rendering size."""
    return ImageFont.truetype(FACE, EM * OVERSAMPLE, index=JP_INDEX)


def model_cell(ch, font):
    """CELL x CELL uint8 image of ch: 0 ink, 255 paper.

    The character keeps the place the type designer gave it in the em box
    (a 一 stays in the middle, a 丶 where it belongs), rather than being
    centred on its ink.
    """
    s = OVERSAMPLE
    size = CELL * s
    img = Image.new('L', (size, size), 0)
    left = (size - EM * s) / 2.0
    baseline = (size - EM * s) / 2.0 + EM_TOP * EM * s
    ImageDraw.Draw(img).text((left, baseline), ch, font=font, fill=255,
                             anchor='ls')
    cov = np.asarray(img, np.float64) / 255.0
    cov = cov.reshape(CELL, s, CELL, s).mean(axis=(1, 3))
    if cov.max() < 0.5:
        raise ValueError('no ink for %r' % ch)
    ys, xs = np.nonzero(cov > 0.02)
    if (ys.min() < MARGIN or xs.min() < MARGIN or ys.max() >= CELL - MARGIN
            or xs.max() >= CELL - MARGIN):
        raise ValueError('%r reaches the edge of its cell' % ch)
    return np.round(255.0 * (1.0 - cov)).astype(np.uint8)


def phrase_models(chars, font):
    """The phrase's cells stacked top to bottom: CELL wide, CELL x count."""
    return np.concatenate([model_cell(c, font) for c in chars], axis=0)


def save_model(path, pixels):
    """8-bit greyscale PNG; PIL's writer stores no time, so the bytes
    repeat from run to run."""
    Image.fromarray(pixels, 'L').save(path, optimize=True)
