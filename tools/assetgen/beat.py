"""The sounds of chanting to the beat: the wooden fish (木魚) struck once
for every character, and the bowl bell (鈴) struck at the start and the end
of a recitation. Both are synthesised: a struck body is a sum of damped
resonances excited by the short push of a padded mallet, each resonance
dying away at its own rate. Written as 16-bit mono WAV at 11025 Hz, the
rate the program mixes them in at, so they are mixed sample for sample.
"""

import os

import numpy as np

import bmpfile
import dsp

RATE = 11025

# The wooden fish: a hollow carved block. The cavity gives the low, round
# note; the walls add a few higher modes that die much sooner, and the
# mallet's felt a soft, short thud.
FISH_MS = 180            # shorter than the shortest character (200 ms)
FISH_MODES = (           # (Hz, decay time constant in s, amplitude)
    (330.0, 0.034, 1.00),
    (770.0, 0.020, 0.70),
    (1280.0, 0.012, 0.45),
    (2140.0, 0.007, 0.25),
    (3350.0, 0.004, 0.12),
)
FISH_ATTACK_MS = 0.4     # the felt gives way: the strike rises this fast
FISH_PEAK = 0.55         # of full scale

# The bowl bell: a larger bowl than the title's small one, so lower and
# longer. The partials of a bowl are not harmonic, and each comes as a
# close pair (no bowl is perfectly round), which makes the slow beating of
# a bell; the higher a partial, the sooner it has gone.
BELL_SECONDS = 5.0
BELL_F0 = 587.0
BELL_PARTIALS = (        # (ratio to f0, amplitude, decay in s, beat in Hz)
    (1.000, 1.00, 1.70, 0.9),
    (2.710, 0.50, 0.80, 1.7),
    (5.120, 0.24, 0.38, 2.6),
    (8.020, 0.10, 0.18, 3.4),
)
BELL_ATTACK_MS = 0.3
BELL_PEAK = 0.60


def _attack(t, ms):
    """A padded mallet: the strike rises smoothly rather than clicking in,
    within a fraction of a millisecond, so the sound starts where it is
    placed."""
    return 1 - np.exp(-t / (ms / 1000.0))


def _fade_out(y, ms):
    n = int(round(ms * RATE / 1000.0))
    y[-n:] *= 0.5 + 0.5 * np.cos(np.pi * (np.arange(n) + 0.5) / n)
    return y


def wooden_fish():
    """One stroke on the wooden fish, starting at its first sample."""
    n = int(round(FISH_MS * RATE / 1000.0))
    t = np.arange(n) / RATE
    body = np.zeros(n)
    for f, decay, amp in FISH_MODES:
        body += amp * np.sin(2 * np.pi * f * t) * np.exp(-t / decay)
    y = body * _attack(t, FISH_ATTACK_MS)
    # the felt's thud: a short burst of low noise, heard as the attack
    rng = np.random.default_rng(3307)
    noise = rng.standard_normal(n) * np.exp(-t / 0.002)
    thud = np.convolve(noise, dsp.lowpass_taps(0.09, 21))[:n]
    y += 0.03 * thud * _attack(t, FISH_ATTACK_MS)
    _fade_out(y, 30)
    y = y / np.abs(y).max() * FISH_PEAK * 32767
    return np.round(y).astype(np.int16)


def bowl_bell():
    """The bowl bell struck once, ringing out over BELL_SECONDS."""
    n = int(round(BELL_SECONDS * RATE))
    t = np.arange(n) / RATE
    ring = np.zeros(n)
    for ratio, amp, decay, beat in BELL_PARTIALS:
        f = BELL_F0 * ratio
        for df, share in ((-beat / 2, 0.55), (beat / 2, 0.45)):
            ring += amp * share * np.sin(2 * np.pi * (f + df) * t) \
                * np.exp(-t / decay)
    rng = np.random.default_rng(5870)
    noise = rng.standard_normal(n) * np.exp(-t / 0.003)
    y = (ring + 0.01 * np.convolve(noise, dsp.lowpass_taps(0.15, 21))[:n]) \
        * _attack(t, BELL_ATTACK_MS)
    _fade_out(y, 500)
    y = y / np.abs(y).max() * BELL_PEAK * 32767
    return np.round(y).astype(np.int16)


def describe(samples):
    """Spectrum peaks and decay of a sound, for the generator's report."""
    x = samples.astype(np.float64)
    # no window: the sound starts at full strength and fades to nothing
    spectrum = np.abs(np.fft.rfft(x, 1 << 17))
    freqs = np.fft.rfftfreq(1 << 17, 1.0 / RATE)
    db = 20 * np.log10(spectrum / spectrum.max() + 1e-12)
    peaks = [i for i in range(1, len(db) - 1)
             if db[i] > db[i - 1] and db[i] >= db[i + 1] and db[i] > -45]
    # neighbours within 30 Hz count as one peak (a bell's beating pair)
    merged = []
    for i in sorted(peaks, key=lambda i: -db[i]):
        if all(abs(freqs[i] - freqs[j]) > 30 for j in merged):
            merged.append(i)
    merged = sorted(merged[:6], key=lambda i: freqs[i])
    env = dsp.envelope(x, int(RATE * 0.005))
    top = int(np.argmax(env))

    def down(level_db):
        below = np.nonzero(env[top:] < env[top] * 10 ** (level_db / 20))[0]
        return (top + below[0]) * 1000.0 / RATE if len(below) else None

    return {
        'peaks': [(round(float(freqs[i])), round(float(db[i]), 1))
                  for i in merged],
        'peak_ms': round(top * 1000.0 / RATE, 1),
        'minus20_ms': down(-20), 'minus40_ms': down(-40),
        'length_ms': round(len(x) * 1000.0 / RATE, 1),
    }


def make_all(data):
    fish, bell = wooden_fish(), bowl_bell()
    bmpfile.write_wav(os.path.join(data, 'Beat.WAV'), fish, RATE)
    bmpfile.write_wav(os.path.join(data, 'Bell.WAV'), bell, RATE)
    for name, sound in (('Beat.WAV', fish), ('Bell.WAV', bell)):
        d = describe(sound)
        print('beat: %s %.0f ms, loudest at %.1f ms, -20 dB at %s ms, '
              '-40 dB at %s ms; spectrum peaks %s'
              % (name, d['length_ms'], d['peak_ms'],
                 '%.0f' % d['minus20_ms'] if d['minus20_ms'] else '-',
                 '%.0f' % d['minus40_ms'] if d['minus40_ms'] else '-',
                 ', '.join('%d Hz (%.1f dB)' % p for p in d['peaks'])))
