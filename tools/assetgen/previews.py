"""PNG previews of the generated assets, drawn from the files just written
(not from the generator's in-memory images), so they show what ships."""

import os

import numpy as np
from PIL import Image

import bmpfile
import phrasedata as pd

VIEW_W, VIEW_H = 727, 457


def _ink(path):
    """Boolean ink mask of a 1-bit glyph bitmap (palette entry 0 = ink)."""
    _, info = bmpfile.read_bmp(path)
    return info['indices'] == 0


def idle_layout(res_dir):
    """The whole sutra in small black characters, 25 columns from the right."""
    img = np.full((VIEW_H, VIEW_W, 3), 255, np.uint8)
    n = 0
    for c, k in enumerate(pd.IDLE_COLUMNS):
        x, y = VIEW_W - 29 * (c + 1), 0
        for _ in range(k):
            ink = _ink(os.path.join(res_dir, '%d.bmp' % pd.horizontal_bitmap(n)))
            count = ink.shape[1] // 27
            for j in range(count):
                cell = ink[:, 27 * j:27 * (j + 1)]
                region = img[y + 27 * j:y + 27 * (j + 1), x:x + 27]
                region[cell[:region.shape[0], :region.shape[1]]] = 0
            y += ink.shape[1] + 27
            n += 1
    return img


def _outline(ink, r):
    """Paper pixels within Chebyshev distance r of ink, on a box r wider."""
    h, w = ink.shape
    box = np.zeros((h + 2 * r, w + 2 * r), bool)
    for dy in range(2 * r + 1):
        for dx in range(2 * r + 1):
            box[dy:dy + h, dx:dx + w] |= ink
    inner = np.zeros_like(box)
    inner[r:r + h, r:r + w] = ink
    return box & ~inner, inner


def page_layout(res_dir, first=0, highlight=None, background=None):
    """One page of the recitation view: large white outlined characters.

    highlight: (phrase, character) drawn green, to show the reading colour.
    """
    if background is None:
        img = np.full((VIEW_H, VIEW_W, 3), 128, np.uint8)
    else:
        img = background.copy()
    cols = VIEW_W // 114
    for n in range(first, min(first + cols, pd.PHRASES)):
        x = VIEW_W - 114 * ((n % cols) + 1)
        ink = _ink(os.path.join(res_dir, '%d.bmp' % pd.vertical_bitmap(n)))
        for i in range(ink.shape[0] // 40):
            cell = ink[40 * i:40 * (i + 1)]
            outline, inner = _outline(cell, 3)
            y = 10 + 40 * i
            region = img[y:y + 46, x:x + 70]
            hh, ww = region.shape[:2]
            colour = (0, 255, 0) if highlight == (n, i) else (255, 255, 255)
            region[inner[:hh, :ww]] = colour
            region[outline[:hh, :ww]] = 0
    return img


def zoom(img, factor):
    im = Image.fromarray(img)
    return np.asarray(im.resize((im.width * factor, im.height * factor),
                                Image.NEAREST))


def save_png(path, img, colours=None):
    """PIL's PNG writer stores no time stamp, so the bytes stay the same
    from run to run. colours: reduce a picture-like preview to a palette of
    that many colours to keep the file small."""
    im = Image.fromarray(np.asarray(img, np.uint8))
    if colours:
        im = im.quantize(colors=colours, method=Image.Quantize.MEDIANCUT,
                         dither=Image.Dither.NONE)
    im.save(path, optimize=True)


def bmp_rgb(path):
    return bmpfile.read_bmp(path)[0]


def crop_to_fill(rgb, w, h):
    """The centred part of a picture with the target's proportions,
    stretched (nearest pixel, as the view does) to w x h."""
    ph, pw = rgb.shape[:2]
    if pw * h > ph * w:
        cw, ch = ph * w // h, ph
    else:
        cw, ch = pw, pw * h // w
    x0, y0 = (pw - cw) // 2, (ph - ch) // 2
    part = Image.fromarray(np.ascontiguousarray(rgb[y0:y0 + ch, x0:x0 + cw]))
    return np.asarray(part.resize((w, h), Image.NEAREST))


def _on_grey(rgba, grey=236):
    a = rgba[:, :, 3:4] / 255.0
    return (rgba[:, :, :3] * a + grey * (1 - a)).astype(np.uint8)


def _row(images, gap=8, grey=236):
    h = max(i.shape[0] for i in images)
    w = sum(i.shape[1] for i in images) + gap * (len(images) + 1)
    out = np.full((h + 2 * gap, w, 3), grey, np.uint8)
    x = gap
    for i in images:
        out[gap:gap + i.shape[0], x:x + i.shape[1]] = i
        x += i.shape[1] + gap
    return out


def make_previews(res, data, docs):
    save_png(os.path.join(docs, 'preview-idle.png'), idle_layout(res))
    save_png(os.path.join(docs, 'preview-page.png'),
             page_layout(res, 36, highlight=(38, 2)))
    bg = crop_to_fill(bmp_rgb(os.path.join(data, 'default.bmp')),
                      VIEW_W, VIEW_H)
    save_png(os.path.join(docs, 'preview-background.png'),
             page_layout(res, 0, background=bg), 96)
    save_png(os.path.join(docs, 'preview-toolbar.png'),
             zoom(bmp_rgb(os.path.join(res, '128.bmp')), 4))
    icons = [np.asarray(Image.open(os.path.join(res, 'icons',
                                                'velmora-%d.png' % s)))
             for s in (16, 32, 48, 128, 256)]
    small = [zoom(np.ascontiguousarray(_on_grey(icons[0])), 4),
             zoom(np.ascontiguousarray(_on_grey(icons[1])), 2)]
    save_png(os.path.join(docs, 'preview-icons.png'),
             _row([_on_grey(i) for i in icons] + small))
    save_png(os.path.join(docs, 'preview-title.png'),
             bmp_rgb(os.path.join(data, 'Copyright.bmp')))
    save_png(os.path.join(docs, 'preview-about.png'),
             zoom(bmp_rgb(os.path.join(res, '240.bmp')), 2))
