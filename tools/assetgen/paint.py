"""Drawing helpers shared by the pictures: supersampled shapes, value
noise, palette reduction with error diffusion. Everything is seeded, so the
pictures come out the same on every run."""

import numpy as np
from PIL import Image, ImageDraw

# The sixteen colours of the usual 4-bit palette, in its usual order.
BASIC16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def value_noise(h, w, cells, seed, octaves=4, falloff=0.5):
    """Smooth noise in 0..1: random grids enlarged bicubically and summed."""
    rng = np.random.default_rng(seed)
    total = np.zeros((h, w))
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        c = cells * (2 ** o)
        grid = rng.random((c + 3, c + 3)).astype(np.float32)
        img = Image.fromarray(grid, mode='F')
        big = img.resize((w * (c + 3) // c, h * (c + 3) // c),
                         Image.BICUBIC)
        a = np.asarray(big, np.float64)[h // c:h // c + h, w // c:w // c + w]
        total += amp * a
        norm += amp
        amp *= falloff
    total /= norm
    lo, hi = total.min(), total.max()
    return (total - lo) / (hi - lo + 1e-12)


def downsample(a, factor):
    """Box-filter reduction of an (H, W[, C]) float array."""
    h, w = a.shape[0] // factor, a.shape[1] // factor
    a = a[:h * factor, :w * factor]
    if a.ndim == 2:
        return a.reshape(h, factor, w, factor).mean(axis=(1, 3))
    return a.reshape(h, factor, w, factor, a.shape[2]).mean(axis=(1, 3))


def mask(size, factor, draw_fn):
    """Coverage (0..1) of shapes drawn by draw_fn(draw, scale) on a
    `factor` times larger canvas; size is (w, h) of the result."""
    w, h = size
    img = Image.new('L', (w * factor, h * factor), 0)
    draw_fn(ImageDraw.Draw(img), factor)
    return downsample(np.asarray(img, np.float64) / 255.0, factor)


def nearest(rgb, palette):
    """Palette index of the nearest colour of every pixel (no dithering)."""
    pal = np.asarray(palette, np.float64)
    d = ((rgb[:, :, None, :] - pal[None, None, :, :]) ** 2).sum(axis=3)
    return np.argmin(d, axis=2).astype(np.uint8)


def diffuse(rgb, palette, strength=0.8):
    """Floyd-Steinberg reduction of an RGB float image to a palette.

    strength < 1 passes on only part of the error, which keeps flat areas
    calm while gradients still blend.
    """
    pal = np.asarray(palette, np.float64)
    img = np.array(rgb, np.float64)
    h, w, _ = img.shape
    out = np.zeros((h, w), np.uint8)
    for y in range(h):
        row = img[y]
        for x in range(w):
            px = row[x]
            i = int(np.argmin(((pal - px) ** 2).sum(axis=1)))
            out[y, x] = i
            err = (px - pal[i]) * strength
            if x + 1 < w:
                row[x + 1] += err * (7 / 16)
            if y + 1 < h:
                nxt = img[y + 1]
                if x > 0:
                    nxt[x - 1] += err * (3 / 16)
                nxt[x] += err * (5 / 16)
                if x + 1 < w:
                    nxt[x + 1] += err * (1 / 16)
    return out


def to_u8(rgb):
    return np.clip(np.round(rgb), 0, 255).astype(np.uint8)
