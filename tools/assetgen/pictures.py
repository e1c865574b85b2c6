"""The pictures compiled into the program: background pattern, toolbar,
application icon, About picture; and the default background beside it."""

import math
import os

import numpy as np
from PIL import Image, ImageDraw

import bmpfile
import paint
from paint import BASIC16

# --------------------------------------------------------------- pattern


def pattern():
    """8 x 8 light grey with white where column and row are both odd."""
    idx = np.zeros((8, 8), np.uint8)
    idx[1::2, 1::2] = 1
    return idx, [(0xC0, 0xC0, 0xC0), (0xFF, 0xFF, 0xFF)]


# --------------------------------------------------------------- toolbar

_KEY = {'.': 7, 'K': 0, 'N': 4, 'B': 12, 'R': 9, 'M': 1, 'W': 15, 'C': 14,
        'G': 2, 'L': 10, 'g': 8, 'T': 6}

_START = """
................
................
...NN...........
...NBNN.........
...NBBBNN.......
...NBBBBBNN.....
...NBBBBBBBNN...
...NBBBBBBBBBN..
...NBBBBBBBNN...
...NBBBBBNN.....
...NBBBNN.......
...NBNN.........
...NN...........
................
................
"""

_STOP = """
................
................
................
...MMMMMMMMMM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MRRRRRRRRM...
...MMMMMMMMMM...
................
................
"""

_MAXIMISE = """
................
.KKKKKKKKKKKKKK.
.KNNNNNNNNNNNNK.
.KNNNNNNNNNNNNK.
.KWWWWWWWWWWWWK.
.KWWWWWWKWWWWWK.
.KWWWWWKKKWWWWK.
.KWWWWKKKKKWWWK.
.KWWWKKKKKKKWWK.
.KWWWWWKKKWWWWK.
.KWWWWWKKKWWWWK.
.KWWWWWKKKWWWWK.
.KWWWWWWWWWWWWK.
.KKKKKKKKKKKKKK.
................
"""

_DESKTOP = """
................
................
..NNNNNNNNNNNN..
..NCBCBCBCBCBN..
..NBCBCBCBCBCN..
..NCBCBCBCBCBN..
..NBCBCBCBCBCN..
..NCBCBCBCBCBN..
..NBCBCBCBCBCN..
..NCBCBCBCBCBN..
..NBCBCBCBCBCN..
..NCBCBCBCBCBN..
..NBCBCBCBCBCN..
..NNNNNNNNNNNN..
................
"""


def _from_map(text):
    rows = [r for r in text.strip('\n').split('\n')]
    assert len(rows) == 15 and all(len(r) == 16 for r in rows), rows
    return np.array([[_KEY[c] for c in r] for r in rows], np.uint8)


_REPEAT = """
................
................
......GGGG......
....GGGGGGGG....
...GGG....GGG...
...GG......GG...
.........GGGGGG.
...GG.....GGGG..
..GGGG.....GG...
.GGGGGG.........
...GG......GG...
...GGG....GGG...
....GGGGGGGG....
......GGGG......
................
"""


def toolbar():
    images = [_from_map(_START), _from_map(_STOP), _from_map(_MAXIMISE),
              _from_map(_REPEAT), _from_map(_DESKTOP)]
    return np.concatenate(images, axis=1), BASIC16


# ------------------------------------------------------------------ icon

def _petal(cx, by, length, width, angle):
    """A pointed lotus petal growing from (cx, by), turned by angle (deg)."""
    pts = []
    steps = 40
    for i in range(steps + 1):
        t = i / steps
        y = -length * t
        half = width / 2 * math.sin(math.pi * t) ** 0.75 * (1.0 - 0.25 * t)
        pts.append((half, y))
    pts = pts + [(-x, y) for x, y in reversed(pts)]
    a = math.radians(angle)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + x * ca - y * sa, by + x * sa + y * ca) for x, y in pts]


def icon(size):
    """The application emblem: a white-and-pink lotus on an indigo disc
    with a gold rim. Drawn afresh for each size; the small sizes use fewer,
    broader petals so that the flower still reads at 16 pixels."""
    s = 8
    n = size * s
    img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    rim = max(1.0, size / 16.0) * s
    d.ellipse([0, 0, n - 1, n - 1], fill=(201, 160, 72, 255))
    d.ellipse([rim, rim, n - 1 - rim, n - 1 - rim], fill=(38, 44, 104, 255))
    c = n / 2
    small = size <= 24
    base = n * (0.76 if small else 0.72)
    if small:
        petals = [(-56, 0.40, 0.30), (56, 0.40, 0.30), (0, 0.56, 0.34)]
    else:
        petals = [(-72, 0.30, 0.18), (72, 0.30, 0.18), (-40, 0.40, 0.22),
                  (40, 0.40, 0.22), (0, 0.50, 0.25)]
    line = max(1, int(round(n * 0.012)))
    for k, (ang, ln, wd) in enumerate(petals):
        outer = abs(ang) > 0
        fill = (236, 150, 184, 255) if outer else (252, 232, 240, 255)
        poly = _petal(c, base, n * ln, n * wd, ang)
        d.polygon(poly, fill=fill)
        if not small:
            d.line(poly + [poly[0]], fill=(150, 52, 96, 255), width=line)
    # water line / seat of the flower
    d.rounded_rectangle([n * 0.24, base - n * 0.015, n * 0.76,
                         base + n * 0.055], radius=n * 0.03,
                        fill=(201, 160, 72, 255))
    a = np.asarray(img, np.float64) / 255.0
    # reduce with premultiplied alpha so the edges do not darken
    rgb = a[:, :, :3] * a[:, :, 3:4]
    rgb = paint.downsample(rgb, s)
    alpha = paint.downsample(a[:, :, 3], s)
    out = np.zeros((size, size, 4))
    nz = alpha > 0
    out[nz, :3] = rgb[nz] / alpha[nz, None]
    out[:, :, 3] = alpha
    return paint.to_u8(out * 255)


# ------------------------------------------------------------ About picture

ABOUT_W, ABOUT_H = 239, 197

ABOUT_PALETTE = [
    (0, 0, 0), (38, 36, 34), (62, 60, 56), (86, 84, 78),
    (110, 107, 100), (134, 130, 122), (158, 154, 145), (184, 180, 170),
    (212, 208, 198), (240, 238, 230),
    (44, 58, 48), (66, 86, 68), (92, 114, 92), (124, 142, 116),
    (96, 102, 68), (255, 255, 255),
]


class _Relief:
    """A height field built from ellipsoids: the statue seen from the front."""

    def __init__(self, w, h, scale):
        self.s = scale
        yy, xx = np.mgrid[0:h, 0:w]
        self.x = (xx + 0.5) / scale
        self.y = (yy + 0.5) / scale
        self.z = np.full((h, w), -np.inf)

    def ellipsoid(self, cx, cy, rx, ry, rz, z0, angle=0.0):
        a = math.radians(angle)
        u = (self.x - cx) * math.cos(a) + (self.y - cy) * math.sin(a)
        v = -(self.x - cx) * math.sin(a) + (self.y - cy) * math.cos(a)
        q = 1.0 - (u / rx) ** 2 - (v / ry) ** 2
        z = np.where(q > 0, z0 + rz * np.sqrt(np.maximum(q, 0)), -np.inf)
        self._union(z)
        return q > 0

    def _union(self, z, k=1.5):
        """Smooth maximum: parts grow into each other like carved stone
        instead of meeting in sharp creases."""
        both = np.isfinite(self.z) & np.isfinite(z)
        a = np.where(both, self.z, 0)
        b = np.where(both, z, 0)
        m = np.maximum(a, b)
        smooth = m + k * np.log(np.exp((a - m) / k) + np.exp((b - m) / k))
        out = np.maximum(self.z, z)
        self.z = np.where(both, smooth, out)

    def block(self, x0, y0, x1, y1, z0, round_=3.0):
        """A plinth with rounded front edges."""
        dx = np.minimum(self.x - x0, x1 - self.x)
        dy = np.minimum(self.y - y0, y1 - self.y)
        inside = (dx > 0) & (dy > 0)
        edge = np.minimum(np.minimum(dx, dy), round_) / round_
        z = np.where(inside,
                     z0 + round_ * np.sqrt(np.clip(1 - (1 - edge) ** 2, 0, 1)),
                     -np.inf)
        self._union(z)


def _blur(a, sigma):
    """Separable Gaussian blur, edges extended."""
    k = int(3 * sigma)
    g = np.exp(-0.5 * (np.arange(-k, k + 1) / sigma) ** 2)
    g /= g.sum()
    p = np.pad(a, k, mode='edge')
    p = np.apply_along_axis(lambda r: np.convolve(r, g, 'valid'), 1, p)
    return np.apply_along_axis(lambda c: np.convolve(c, g, 'valid'), 0, p)


def about_picture():
    """A weathered stone figure seated in meditation on a lotus pedestal,
    before a mossy wall: shaded from a height field, then reduced to the
    16-colour palette with error diffusion."""
    S = 3
    W, H = ABOUT_W * S, ABOUT_H * S
    r = _Relief(W, H, S)
    cx = 119.5
    # aureole behind the whole figure, and a halo behind the head
    r.ellipsoid(cx, 92, 84, 94, 5, -40)
    r.ellipsoid(cx, 56, 38, 38, 4, -32)
    r.ellipsoid(cx, 56, 33, 33, 2, -30)
    # seated body
    r.ellipsoid(cx, 158, 70, 19, 24, 18)                 # crossed legs
    r.ellipsoid(55, 164, 18, 13, 14, 24)                  # knees
    r.ellipsoid(184, 164, 18, 13, 14, 24)
    r.ellipsoid(cx, 117, 38, 38, 20, 16)                 # torso
    r.ellipsoid(90, 100, 15, 15, 9, 20, -25)             # shoulders
    r.ellipsoid(149, 100, 15, 15, 9, 20, 25)
    r.ellipsoid(81, 123, 11, 26, 11, 19, 12)             # upper arms
    r.ellipsoid(158, 123, 11, 26, 11, 19, -12)
    r.ellipsoid(95, 147, 9, 24, 11, 26, -62)             # forearms
    r.ellipsoid(144, 147, 9, 24, 11, 26, 62)
    r.ellipsoid(cx, 150, 19, 8, 9, 36)                   # hands in the lap
    r.ellipsoid(103, 156, 9, 4, 4, 40, -8)               # soles
    r.ellipsoid(136, 156, 9, 4, 4, 40, 8)
    r.ellipsoid(cx, 84, 11, 9, 10, 24)                   # neck
    head = r.ellipsoid(cx, 57, 19, 24, 17, 28)           # head
    r.ellipsoid(98.5, 62, 4.2, 13, 5, 24)                # long ears
    r.ellipsoid(140.5, 62, 4.2, 13, 5, 24)
    r.ellipsoid(cx, 33, 9, 7.5, 7, 38)                   # top knot
    r.ellipsoid(cx, 64, 2.6, 6, 2.5, 43.5)               # nose
    # lotus pedestal and plinth
    for i in range(-6, 7):
        r.ellipsoid(cx + i * 12.5, 181, 8, 9, 6, 12 - abs(i) * 0.6)
    for i in range(-5, 6):
        r.ellipsoid(cx + i * 12.5 + 6.25, 177, 7, 7, 5, 14 - abs(i) * 0.6)
    r.block(28, 186, 211, 197.5, 4)
    z = r.z
    solid = np.isfinite(z)
    zf = np.where(solid, z, -45.0)
    x, y = r.x, r.y
    # curls of hair over the crown
    hair = head & (y < 47 + 0.012 * (x - cx) ** 2)
    curls = (np.cos(2 * np.pi * x / 2.6) * np.cos(2 * np.pi * y / 2.6))
    zf = zf + np.where(hair, 0.5 * curls, 0)
    # robe folds: arcs across the legs, diagonals over the chest
    legs = solid & (y > 140) & (y < 177)
    zf = zf + np.where(legs, 0.7 * np.sin(2 * np.pi * (y - 0.004 *
                                                     (x - cx) ** 2) / 6.5), 0)
    chest = solid & (y > 92) & (y < 140) & (np.abs(x - cx) < 34)
    drape = 0.6 * (x - cx) + y + 0.012 * (x - cx) ** 2
    zf = zf + np.where(chest, 0.3 * np.sin(2 * np.pi * drape / 10.0), 0)
    # light from the upper left
    gy, gx = np.gradient(zf * S)
    n = np.stack([-gx, -gy, np.ones_like(zf)], axis=2)
    n /= np.linalg.norm(n, axis=2, keepdims=True)
    light = np.array([-0.45, -0.55, 0.70])
    light /= np.linalg.norm(light)
    diffuse = np.clip((n * light).sum(axis=2), 0, 1)
    cavity = np.clip(1.0 - (_blur(zf, 4 * S) - zf) * 0.05, 0.45, 1.0)
    shade = (0.30 + 0.78 * diffuse) * cavity
    grain = paint.value_noise(H, W, 24, 11, octaves=4)
    stains = paint.value_noise(H, W, 5, 12, octaves=3)
    stone = np.array([160, 156, 146], np.float64)
    albedo = stone[None, None, :] * (0.82 + 0.30 * grain[:, :, None])
    moss = np.array([104, 112, 74], np.float64)
    mossy = np.clip((stains - 0.55) * 4, 0, 1) * np.clip((y - 120) / 60, 0, 1)
    albedo = albedo * (1 - mossy[:, :, None]) + moss * mossy[:, :, None]
    # carved features: closed eyes, brows, mouth, the mark on the brow
    face = np.ones_like(zf)

    def groove(fn, width, depth):
        nonlocal face
        d = np.abs(fn)
        face = face * (1 - depth * np.clip(1 - d / width, 0, 1))
    for sx in (-1, 1):
        ex = cx + sx * 8.0
        eye = (np.abs(x - ex) < 5.2)
        groove(np.where(eye, y - (58.5 + 0.09 * (x - ex) ** 2), 9), 0.8, 0.55)
        brow = (np.abs(x - ex) < 6.5)
        groove(np.where(brow, y - (52.0 + 0.07 * (x - ex) ** 2), 9), 0.7,
               0.25)
    mouth = np.abs(x - cx) < 4.5
    groove(np.where(mouth, y - (72.5 - 0.05 * (x - cx) ** 2), 9), 0.7, 0.45)
    groove(np.hypot(x - cx, y - 49.5) - 0.0, 1.0, 0.35)
    rgb = albedo * (shade * face)[:, :, None]
    # the wall behind: dim green, lighter towards the top
    t = np.clip(y / ABOUT_H, 0, 1)
    top = np.array([128, 146, 122], np.float64)
    bottom = np.array([46, 60, 50], np.float64)
    wall = top * (1 - t[:, :, None]) + bottom * t[:, :, None]
    leaves = paint.value_noise(H, W, 9, 13, octaves=4)
    wall = wall * (0.78 + 0.38 * leaves[:, :, None])
    rgb = np.where(solid[:, :, None], rgb, wall)
    small = paint.downsample(rgb, S)
    return paint.diffuse(small, ABOUT_PALETTE, 0.75), ABOUT_PALETTE


# ------------------------------------------------------ default background

BG_W, BG_H = 1280, 720


def _ridge(w, seed, base, amp, roughness):
    """A mountain skyline: y of the ridge for every column."""
    rng = np.random.default_rng(seed)
    x = np.arange(w) / w
    y = np.zeros(w)
    a = amp
    for k in range(1, 9):
        f = 1.3 * (2 ** (k - 1))
        y += a * np.sin(2 * np.pi * (f * x + rng.random())) \
            * (0.6 + 0.4 * rng.random())
        a *= roughness
    return base - y


def default_background():
    """Dusk over layered distant mountains with mist between the ranges:
    mid-tone and soft, so that white characters outlined in black stand
    out anywhere on it."""
    h, w = BG_H, BG_W
    yy = np.arange(h)[:, None] * np.ones((1, w))
    t = yy / h
    sky_top = np.array([64, 84, 124], np.float64)
    sky_low = np.array([176, 150, 156], np.float64)
    k = np.clip(t / 0.62, 0, 1)[:, :, None] ** 1.2
    img = sky_top * (1 - k) + sky_low * k
    # thin drifting clouds
    clouds = paint.value_noise(h // 4, w // 2, 6, 21, octaves=5)
    clouds = np.asarray(Image.fromarray(clouds.astype(np.float32), 'F')
                        .resize((w, h), Image.BICUBIC), np.float64)
    band = np.exp(-((t - 0.28) / 0.16) ** 2)
    cl = np.clip((clouds - 0.5) * 2.2, 0, 1) * band
    img = img * (1 - 0.22 * cl[:, :, None]) + \
        np.array([205, 180, 184])[None, None, :] * 0.22 * cl[:, :, None]
    # a low glow where the sun has set
    xx = np.arange(w)[None, :] * np.ones((h, 1))
    glow = np.exp(-(((xx - w * 0.3) / (w * 0.35)) ** 2 +
                    ((yy - h * 0.6) / (h * 0.22)) ** 2))
    img = img + np.array([40, 26, 10])[None, None, :] * glow[:, :, None]
    # ranges from far to near: hazier and bluer far away, darker near by
    near = np.array([38, 46, 62], np.float64)
    haze = np.array([160, 144, 160], np.float64)
    layers = [(0.50, 42, 0.55, 0.22), (0.58, 56, 0.52, 0.40),
              (0.67, 64, 0.50, 0.58), (0.77, 70, 0.48, 0.76),
              (0.88, 60, 0.46, 0.92)]
    for i, (base, amp, rough, depth) in enumerate(layers):
        ridge = _ridge(w, 31 + i, base * h, amp, rough)
        inside = yy >= ridge[None, :]
        colour = haze * (1 - depth) + near * depth
        # each range is lit a little from the glow side and fades into the
        # mist that lies in the valley below it
        below = np.clip((yy - ridge[None, :]) / (h * 0.22), 0, 1)
        shade = 1.0 + 0.10 * (1 - xx / w) - 0.10 * below
        tone = colour[None, None, :] * shade[:, :, None]
        img = np.where(inside[:, :, None], tone, img)
        if i < len(layers) - 1:
            veil = np.exp(-np.clip(ridge[None, :] + h * 0.10 - yy, 0, None)
                          / (h * 0.05)) * inside
            veil = np.clip(veil, 0, 1) * 0.18
            img = img * (1 - veil[:, :, None]) + haze * veil[:, :, None]
    # a hint of grain keeps the gradients from banding
    rng = np.random.default_rng(41)
    img = img + rng.normal(0, 1.2, img.shape)
    return paint.to_u8(img)


# ------------------------------------------------------------------ output

def make_all(res, data):
    idx, pal = pattern()
    bmpfile.write_bmp(os.path.join(res, '238.bmp'), idx, 8, pal)
    idx, pal = toolbar()
    bmpfile.write_bmp(os.path.join(res, '128.bmp'), idx, 4, pal)
    idx, pal = about_picture()
    bmpfile.write_bmp(os.path.join(res, '240.bmp'), idx, 4, pal)
    for size in (16, 32, 48, 128, 256):
        Image.fromarray(icon(size), 'RGBA').save(
            os.path.join(res, 'icons', 'velmora-%d.png' % size),
            optimize=True)
    bmpfile.write_bmp(os.path.join(data, 'default.bmp'),
                      default_background(), 24)
    print('pictures: 238, 128, 240, icons, default.bmp')
