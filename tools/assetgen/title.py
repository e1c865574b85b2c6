"""The title card and the title sound shown at start-up."""

import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import bmpfile
import dsp
import paint
import pictures

CARD_W, CARD_H = 400, 300
SERIF_BOLD = '/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc'
SERIF_MEDIUM = '/usr/share/fonts/opentype/noto/NotoSerifCJK-Medium.ttc'
SANS_REGULAR = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc'
JP = 0

INK = (44, 42, 58)
RED_INK = (128, 44, 40)
GOLD = (168, 128, 60)
GREY = (112, 104, 92)


def _font(path, px):
    return ImageFont.truetype(path, px, index=JP)


def _centred(draw, y, text, font, fill, spacing=0):
    """Draw text centred horizontally, optionally with extra letter space."""
    if spacing == 0:
        w = draw.textlength(text, font=font)
        draw.text(((CARD_W - w) / 2, y), text, font=font, fill=fill)
        return
    widths = [draw.textlength(c, font=font) for c in text]
    total = sum(widths) + spacing * (len(text) - 1)
    x = (CARD_W - total) / 2
    for c, w in zip(text, widths):
        draw.text((x, y), c, font=font, fill=fill)
        x += w + spacing


def card():
    """Washi-paper card: lotus emblem, the name, the two practices, the
    copyright line, inside a thin gold frame."""
    h, w = CARD_H, CARD_W
    fibre = paint.value_noise(h, w, 40, 51, octaves=3)
    cloud = paint.value_noise(h, w, 4, 52, octaves=3)
    paper = np.array([244, 238, 224], np.float64)
    img = paper[None, None, :] * (0.975 + 0.03 * fibre[:, :, None]
                                  + 0.02 * cloud[:, :, None])
    yy, xx = np.mgrid[0:h, 0:w]
    vignette = ((xx - w / 2) / (w * 0.75)) ** 2 + ((yy - h / 2) /
                                                  (h * 0.75)) ** 2
    img *= (1 - 0.10 * vignette)[:, :, None]
    im = Image.fromarray(paint.to_u8(img), 'RGB')
    d = ImageDraw.Draw(im)
    d.rectangle([9, 9, w - 10, h - 10], outline=GOLD, width=2)
    d.rectangle([14, 14, w - 15, h - 15], outline=GOLD, width=1)
    # emblem
    size = 84
    emblem = Image.fromarray(pictures.icon(size), 'RGBA')
    im.paste(emblem, ((w - size) // 2, 30), emblem)
    _centred(d, 118, 'Velmora', _font(SERIF_BOLD, 46), INK)
    d.line([(w / 2 - 70, 184), (w / 2 + 70, 184)], fill=GOLD, width=1)
    _centred(d, 194, '読経・写経', _font(SERIF_MEDIUM, 24), RED_INK,
             spacing=6)
    _centred(d, 258, '© 2026 Talvix', _font(SANS_REGULAR, 12), GREY)
    return np.asarray(im)


# ------------------------------------------------------------------ bell

BELL_RATE = 22050
BELL_SECONDS = 4.5


def bell():
    """A small temple bowl bell (rin) struck once with a padded stick.

    Partials of a bowl are not harmonic; each comes as a close pair (the
    bowl is not perfectly round), which gives the slow beating of a rin.
    Higher partials die away faster; a short filtered knock is the strike.
    """
    n = int(BELL_RATE * BELL_SECONDS)
    t = np.arange(n) / BELL_RATE
    f0 = 1046.0
    partials = ((1.000, 1.00, 1.35, 0.7), (2.745, 0.55, 0.65, 1.6),
                (5.070, 0.28, 0.30, 2.3), (7.920, 0.14, 0.16, 3.1),
                (11.30, 0.07, 0.08, 4.0))
    y = np.zeros(n)
    for ratio, amp, decay, beat in partials:
        f = f0 * ratio
        if f > BELL_RATE * 0.45:
            continue
        for df, share in ((-beat / 2, 0.55), (beat / 2, 0.45)):
            y += amp * share * np.sin(2 * np.pi * (f + df) * t) \
                * np.exp(-t / decay)
    rng = np.random.default_rng(61)
    noise = rng.standard_normal(n) * np.exp(-t / 0.004)
    y += 0.15 * np.convolve(noise, dsp.lowpass_taps(0.12, 31), mode='same')
    y *= 1 - np.exp(-t / 0.0008)
    # the last 0.4 s fade out what is left of the hum
    tail = int(0.4 * BELL_RATE)
    y[-tail:] *= 0.5 + 0.5 * np.cos(np.pi * np.arange(tail) / tail)
    y = y / np.abs(y).max() * 0.70 * 32767
    return np.round(y).astype(np.int16)


def make_all(data):
    bmpfile.write_bmp(os.path.join(data, 'Copyright.bmp'), card(), 24)
    bmpfile.write_wav(os.path.join(data, 'Title.WAV'), bell(), BELL_RATE)
    print('title: Copyright.bmp, Title.WAV')

