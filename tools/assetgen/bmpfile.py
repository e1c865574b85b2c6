"""Byte-level writers (and a reader) for the BMP and WAV files we ship.

Written by hand rather than through an imaging library so that every header
field is known: 14-byte file header, 40-byte BITMAPINFOHEADER, a full colour
table for palette images, bottom-up rows padded to 4 bytes.
"""

import struct

import numpy as np

_PELS_PER_METRE = 3780  # 96 dpi


def _row_bytes(width, bpp):
    return ((width * bpp + 31) // 32) * 4


def bmp_bytes(pixels, bpp, palette=None):
    """Encode an image as a BMP file.

    pixels: for 1, 4 and 8 bits per pixel a 2-D array of palette indices,
    top row first; for 24 bits an (h, w, 3) array of R, G, B bytes.
    palette: list of (r, g, b) for palette images; padded with black to the
    full 2**bpp entries, and biClrUsed says so explicitly.
    """
    pixels = np.asarray(pixels)
    height, width = pixels.shape[:2]
    if width <= 0 or height <= 0:
        raise ValueError('empty image')
    stride = _row_bytes(width, bpp)
    if bpp == 24:
        if pixels.ndim != 3 or pixels.shape[2] != 3:
            raise ValueError('24-bit images need (h, w, 3) pixels')
        colours = 0
        table = b''
        rows = np.zeros((height, stride), np.uint8)
        rows[:, :width * 3] = pixels[:, :, ::-1].reshape(height, width * 3)
    elif bpp in (1, 4, 8):
        colours = 1 << bpp
        if palette is None or not 0 < len(palette) <= colours:
            raise ValueError('palette of 1..%d entries required' % colours)
        if pixels.ndim != 2 or int(pixels.max()) >= len(palette) \
                or int(pixels.min()) < 0:
            raise ValueError('pixel index outside the palette')
        pal = list(palette) + [(0, 0, 0)] * (colours - len(palette))
        table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in pal)
        per_byte = 8 // bpp
        padded_w = stride * per_byte
        idx = np.zeros((height, padded_w), np.uint8)
        idx[:, :width] = pixels
        idx = idx.reshape(height, stride, per_byte)
        rows = np.zeros((height, stride), np.uint8)
        for k in range(per_byte):
            # leftmost pixel in the most significant bits
            rows |= (idx[:, :, k] << (8 - bpp * (k + 1))).astype(np.uint8)
    else:
        raise ValueError('unsupported depth %d' % bpp)
    image = rows[::-1].tobytes()  # bottom-up
    offset = 14 + 40 + len(table)
    size = offset + len(image)
    header = struct.pack('<2sIHHI', b'BM', size, 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bpp, 0,
                       len(image), _PELS_PER_METRE, _PELS_PER_METRE,
                       colours, 0)
    return header + info + table + image


def write_bmp(path, pixels, bpp, palette=None):
    data = bmp_bytes(pixels, bpp, palette)
    with open(path, 'wb') as f:
        f.write(data)
    return data


def read_bmp(path):
    """Read an uncompressed BMP with a 40-byte header.

    Returns (rgb array (h, w, 3) top row first, info dict).
    """
    with open(path, 'rb') as f:
        data = f.read()
    magic, size, _, _, offset = struct.unpack_from('<2sIHHI', data, 0)
    (hsize, width, height, planes, bpp, comp, image_size, _, _, used,
     _) = struct.unpack_from('<IiiHHIIiiII', data, 14)
    if magic != b'BM' or hsize != 40 or comp != 0:
        raise ValueError('%s: not a plain BMP' % path)
    stride = _row_bytes(width, bpp)
    h = abs(height)
    rows = np.frombuffer(data, np.uint8, stride * h, offset).reshape(h, stride)
    if height > 0:
        rows = rows[::-1]
    info = dict(size=size, offset=offset, width=width, height=height,
                bpp=bpp, used=used, image_size=image_size, file_size=len(data))
    if bpp == 24:
        rgb = rows[:, :width * 3].reshape(h, width, 3)[:, :, ::-1]
        info['palette'] = []
        return np.ascontiguousarray(rgb), info
    n = used or (1 << bpp)
    table = np.frombuffer(data, np.uint8, 4 * n, 54).reshape(n, 4)
    palette = table[:, [2, 1, 0]]
    info['palette'] = [tuple(int(v) for v in c) for c in palette]
    per_byte = 8 // bpp
    mask = (1 << bpp) - 1
    idx = np.zeros((h, stride * per_byte), np.uint8)
    for k in range(per_byte):
        idx[:, k::per_byte] = (rows >> (8 - bpp * (k + 1))) & mask
    idx = idx[:, :width]
    info['indices'] = idx
    return palette[idx], info


def wav_bytes(samples, rate):
    """16-bit mono PCM WAV: RIFF, 16-byte fmt chunk, data chunk."""
    pcm = np.asarray(samples, dtype='<i2').tobytes()
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    body = (b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt +
            b'data' + struct.pack('<I', len(pcm)) + pcm)
    if len(pcm) % 2:
        body += b'\0'
    return b'RIFF' + struct.pack('<I', len(body)) + body


def write_wav(path, samples, rate):
    data = wav_bytes(samples, rate)
    with open(path, 'wb') as f:
        f.write(data)
    return data


def read_wav(path):
    """Read a plain PCM WAV (as espeak-ng writes it): (float samples, rate).

    Walks the chunks instead of trusting the data size, which a synthesizer
    writing to a pipe cannot know in advance.
    """
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError('%s: not a WAV file' % path)
    pos, rate, bits, channels, pcm = 12, None, None, None, None
    while pos + 8 <= len(data):
        cid, clen = struct.unpack_from('<4sI', data, pos)
        body = data[pos + 8:pos + 8 + clen]
        if cid == b'fmt ':
            tag, channels, rate, _, _, bits = struct.unpack_from('<HHIIHH',
                                                                 body, 0)
            if tag != 1:
                raise ValueError('%s: not PCM' % path)
        elif cid == b'data':
            pcm = body
            break
        pos += 8 + clen + (clen & 1)
    if rate is None or pcm is None or bits != 16 or channels != 1:
        raise ValueError('%s: expected 16-bit mono PCM' % path)
    pcm = pcm[:len(pcm) // 2 * 2]
    return np.frombuffer(pcm, '<i2').astype(np.float64), rate
