"""Small signal-processing helpers: windowed-sinc resampling, WSOLA time
scaling, an energy envelope. numpy only."""

from math import gcd

import numpy as np


def lowpass_taps(cutoff, taps, beta=8.6):
    """Kaiser-windowed sinc low-pass; cutoff as a fraction of the sample
    rate (0..0.5); unity gain at DC."""
    if taps % 2 == 0:
        taps += 1
    n = np.arange(taps) - (taps - 1) / 2
    h = 2 * cutoff * np.sinc(2 * cutoff * n) * np.kaiser(taps, beta)
    return h / h.sum()


def resample(x, rate_in, rate_out, taps_per_phase=64):
    """Rational resampling by zero stuffing, low-pass and decimation.

    The low-pass sits at 0.9 of the lower Nyquist frequency with a Kaiser
    window of about -85 dB stop band, so nothing above the new Nyquist
    frequency folds back.
    """
    if rate_in == rate_out:
        return np.asarray(x, np.float64).copy()
    g = gcd(rate_in, rate_out)
    up, down = rate_out // g, rate_in // g
    stuffed = np.zeros(len(x) * up)
    stuffed[::up] = x
    cutoff = 0.45 / max(up, down)
    h = lowpass_taps(cutoff, taps_per_phase * max(up, down)) * up
    y = np.convolve(stuffed, h)
    delay = (len(h) - 1) // 2
    y = y[delay:delay + len(stuffed)]
    return y[::down]


def envelope(x, window):
    """RMS over a centred window of `window` samples, one value per sample."""
    x = np.asarray(x, np.float64)
    k = np.ones(window) / window
    e = np.convolve(x * x, k, mode='same')
    return np.sqrt(np.maximum(e, 0.0))


def _periodic_hann(n):
    return 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)


def wsola(x, keep, alpha, frame=256, tolerance=80):
    """Time-scale x without changing its pitch.

    The first `keep` samples are copied as they are (the consonant: a burst
    or a fricative must not be smeared), the rest is played at 1/alpha of its
    speed: alpha > 1 lengthens it, alpha < 1 shortens it. Waveform-similarity
    overlap-add: each frame is taken near its nominal input position where it
    best continues the frame before it, so pitch periods line up.
    Returns keep + round((len(x) - keep) * alpha) samples.
    """
    x = np.asarray(x, np.float64)
    keep = min(keep, len(x))
    out_len = keep + int(round((len(x) - keep) * alpha))
    hop = frame // 2
    win = _periodic_hann(frame)
    pad = frame + tolerance + hop
    xp = np.concatenate([np.zeros(pad), x,
                         np.zeros(pad + frame + 2 * tolerance)])
    limit = len(xp) - frame - 2 * tolerance - 1

    def tau(t):  # output time -> input time
        return t if t < keep else keep + (t - keep) / alpha

    frames = (out_len + frame) // hop + 2
    y = np.zeros(frames * hop + frame)
    prev = None
    for m in range(frames):
        start_out = m * hop - frame          # output time of frame start
        centre = start_out + frame / 2
        nominal = int(round(tau(centre) - frame / 2)) + pad
        nominal = min(max(nominal, tolerance), limit)
        if prev is None or start_out + frame <= keep:
            pos = nominal
        else:
            target = xp[prev + hop:prev + hop + frame] * win
            lo = nominal - tolerance
            region = xp[lo:lo + frame + 2 * tolerance]
            corr = np.correlate(region, target, mode='valid')
            sq = np.concatenate([[0.0], np.cumsum(region * region)])
            energy = sq[frame:] - sq[:-frame]
            score = corr / np.sqrt(energy + 1e-9)
            pos = lo + int(np.argmax(score))
        y[m * hop:m * hop + frame] += win * xp[pos:pos + frame]
        prev = pos
    return y[frame:frame + out_len]


def fade(x, fade_in, fade_out):
    """Raised-cosine fades over the first and last samples (in place)."""
    if fade_in > 0:
        n = min(fade_in, len(x))
        x[:n] *= 0.5 - 0.5 * np.cos(np.pi * (np.arange(n) + 0.5) / fade_in)
    if fade_out > 0:
        n = min(fade_out, len(x))
        x[len(x) - n:] *= 0.5 + 0.5 * np.cos(
            np.pi * (np.arange(n) + 0.5) / fade_out)
    return x
