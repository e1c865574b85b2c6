"""Voice clips: each phrase chanted one even syllable per character.

Every reading is synthesized on its own by espeak-ng on one flat pitch,
resampled to 11025 Hz, levelled, and fitted into its character's time slot
by WSOLA (the pitch stays), then placed so that its onset falls on the
moment the character is highlighted. A soft wooden knock marks each
character's start, as a wooden fish does in a temple; a second set of clips
holds the voice alone, for chanting to the program's own wooden fish.
"""

import os
import subprocess
import tempfile

import numpy as np

import bmpfile
import dsp
import phrasedata as pd

RATE = 11025
SYNTH_RATE = 22050

ESPEAK = 'espeak-ng'
VOICE = 'ja'
PITCH = 60          # espeak-ng -p: about 100 Hz, a low chanting voice
SPEED = 175         # espeak-ng -s: natural syllables of about 250-350 ms

ENV_WINDOW = 55     # 5 ms energy window
ONSET_DB = -30.0    # a syllable begins where it rises through this level
END_DB = -40.0      # and ends where it last falls below this one
PRE_ROLL = 88       # 8 ms of quiet lead-in kept before the onset
HEAD = 500          # 45 ms after the onset kept as it is (the consonant)
FILL = 0.80         # voiced part of a slot; the rest is the breath between
MIN_GAP = 496       # 45 ms of silence before the next syllable at least
FADE_IN = 22        # 2 ms at least, so that no syllable clicks in
FADE_OUT = 220      # 20 ms
MAX_STRETCH = 1.3
MAX_PEAK = 26000

VOICE_RMS = 4600.0  # voiced level of every clip (int16 units), about -17 dBFS
KNOCK_PEAK = 1.4    # knock peak relative to the voiced level of the voice


def _ms_to_samples(ms):
    return int(round(ms * RATE / 1000.0))


def synthesize(reading, workdir):
    """espeak-ng output for one reading, at SYNTH_RATE, as floats."""
    path = os.path.join(workdir, 'syl.wav')
    # SSML lets the pitch range be set to zero: one flat tone, no accent
    ssml = '<speak><prosody range="0">%s</prosody></speak>' % reading
    subprocess.run([ESPEAK, '-v', VOICE, '-p', str(PITCH), '-s', str(SPEED),
                    '-m', '-w', path, ssml], check=True,
                   stdout=subprocess.DEVNULL)
    x, rate = bmpfile.read_wav(path)
    if rate != SYNTH_RATE:
        raise RuntimeError('espeak-ng wrote %d Hz, expected %d'
                           % (rate, SYNTH_RATE))
    return x


def voiced_rms(x):
    """RMS of the parts of x within 20 dB of its loudest 5 ms."""
    env = dsp.envelope(x, ENV_WINDOW)
    voiced = env >= env.max() * 0.1
    return float(np.sqrt(np.mean(x[voiced] ** 2)))


class Syllable:
    """One reading, levelled to a voiced RMS of 1, with its onset marked."""

    def __init__(self, reading, raw):
        x = dsp.resample(raw, SYNTH_RATE, RATE)
        x /= voiced_rms(x)
        env = dsp.envelope(x, ENV_WINDOW)
        loud = np.nonzero(env >= 10 ** (ONSET_DB / 20))[0]
        quiet_end = np.nonzero(env >= 10 ** (END_DB / 20))[0]
        if len(loud) == 0:
            raise RuntimeError('no voice for %r' % reading)
        self.reading = reading
        self.onset = int(loud[0])
        self.end = int(quiet_end[-1]) + 1
        self.samples = x

    def fitted(self, slot, last, max_lead):
        """The syllable shaped for a slot of `slot` samples.

        Returns (samples, lead): samples start `lead` (at most max_lead)
        samples before the onset. The voiced length is FILL of the slot,
        within the room left by the silence the next syllable's onset needs.
        """
        lead = min(PRE_ROLL, self.onset, max_lead)
        body = self.samples[self.onset - lead:self.end].copy()
        room = slot - MIN_GAP - (0 if last else PRE_ROLL)
        want = min(int(round(slot * FILL)), room)
        keep = lead + HEAD
        natural = len(body) - lead
        if natural != want and len(body) > keep:
            alpha = (want + lead - keep) / float(len(body) - keep)
            # a short syllable is lengthened only a little and a stopped one
            # (ending in a small tsu) not at all: the rest of the slot is
            # the silence of the stop
            longest = 1.0 if self.reading.endswith('っ') else MAX_STRETCH
            alpha = min(max(alpha, 0.3), longest)
            if abs(alpha - 1.0) > 0.01:
                body = dsp.wsola(body, keep, alpha)
        body = body[:lead + room]
        dsp.fade(body, max(lead, FADE_IN), FADE_OUT)
        return body, lead


def knock():
    """A short wooden 'tok': a few damped resonances of a hollow block
    struck by a padded stick, with a soft attack so it does not click."""
    n = _ms_to_samples(90)
    t = np.arange(n) / RATE
    modes = ((930.0, 0.016, 1.0), (1510.0, 0.009, 0.35),
             (2470.0, 0.005, 0.18), (420.0, 0.030, 0.25))
    y = np.zeros(n)
    for f, decay, amp in modes:
        y += amp * np.sin(2 * np.pi * f * t) * np.exp(-t / decay)
    rng = np.random.default_rng(20260)
    noise = rng.standard_normal(n) * np.exp(-t / 0.0015)
    y += 0.25 * np.convolve(noise, dsp.lowpass_taps(0.18, 15), mode='same')
    y *= 1 - np.exp(-t / 0.0006)
    return y / np.abs(y).max()


MEASURE_WINDOW = 110   # 10 ms: the check uses its own, coarser envelope
MEASURE_DB = -26.0


def measure_onsets(voice, starts, ends):
    """Where each syllable of a voice-only signal is heard to begin.

    For character k: the first rise of the 10 ms energy through MEASURE_DB
    below the clip's voiced level, from 30 ms before its planned start up to
    the middle of its slot. A syllable still sounding when the search starts
    (no silence before it) or one that does not begin in time yields None.
    """
    env = dsp.envelope(voice, MEASURE_WINDOW)
    thr = voiced_rms(voice) * 10 ** (MEASURE_DB / 20)
    loud = env >= thr
    found = []
    for s, e in zip(starts, ends):
        lo = max(s - _ms_to_samples(30), 0)
        hi = s + (e - s) // 2
        if lo > 0 and loud[lo]:
            found.append(None)
            continue
        rise = np.nonzero(loud[lo:hi])[0]
        found.append(int(lo + rise[0]) if len(rise) else None)
    return found


def build_clip(n, readings, cache, knock_wave):
    """Voice track and knock track of phrase n, at a voiced level of 1."""
    total = _ms_to_samples(pd.TOTAL_MS[n])
    starts = [_ms_to_samples(s) for s in pd.char_starts_ms(n)]
    ends = starts[1:] + [total]
    voice = np.zeros(total)
    knocks = np.zeros(total)
    count = len(readings)
    for k, reading in enumerate(readings):
        body, lead = cache[reading].fitted(ends[k] - starts[k],
                                           k == count - 1, starts[k])
        at = starts[k] - lead
        voice[at:at + len(body)] += body[:total - at]
        w = knock_wave[:total - starts[k]]
        knocks[starts[k]:starts[k] + len(w)] += w * KNOCK_PEAK
    return voice, knocks, starts, total


def make_clips(phrases, out_dir):
    cache = {}
    with tempfile.TemporaryDirectory() as tmp:
        for _, readings in phrases:
            for r in readings:
                if r not in cache:
                    cache[r] = Syllable(r, synthesize(r, tmp))
    knock_wave = knock()
    built = []
    for n, (_, readings) in enumerate(phrases):
        voice, knocks, starts, total = build_clip(n, readings, cache,
                                                  knock_wave)
        # every clip to the same voiced level; the knocks follow the voice
        gain = 1.0 / voiced_rms(voice)
        built.append((voice * gain, knocks * gain, starts, total))
    # one scale for all, lowered only if the loudest clip would otherwise
    # pass the peak limit
    peak = max(np.abs(v + k).max() for v, k, _, _ in built)
    scale = min(VOICE_RMS, 0.995 * MAX_PEAK / peak)
    rows, worst_on, worst_dur, levels = [], 0.0, 0.0, []
    for n, (voice, knocks, starts, total) in enumerate(built):
        mix = np.round((voice + knocks) * scale)
        if np.abs(mix).max() > MAX_PEAK:
            raise RuntimeError('clip %d peaks above %d' % (n, MAX_PEAK))
        pcm = mix.astype('<i2').tobytes()
        with open(os.path.join(out_dir, 'V%02d.KVV' % n), 'wb') as f:
            f.write(len(pcm).to_bytes(4, 'little'))
            f.write(pcm)
        # the same voice without the knocks, for chanting to the wooden
        # fish, which strikes in their place
        bare = np.round(voice * scale).astype('<i2').tobytes()
        with open(os.path.join(out_dir, 'W%02d.KVV' % n), 'wb') as f:
            f.write(len(bare).to_bytes(4, 'little'))
            f.write(bare)
        # measure what was written: the clip as read back, less the knocks
        with open(os.path.join(out_dir, 'V%02d.KVV' % n), 'rb') as f:
            shipped = np.frombuffer(f.read()[4:], '<i2').astype(np.float64)
        v = shipped - np.round(knocks * scale)
        level = voiced_rms(v)
        levels.append(level)
        ends = starts[1:] + [total]
        found = measure_onsets(v, starts, ends)
        chars = phrases[n][0]
        if None in found:
            raise RuntimeError('phrase %d: no clear onset for character %d'
                               % (n, found.index(None)))
        planned = pd.char_starts_ms(n)
        measured = [s * 1000.0 / RATE for s in found]
        errors = [m - p for m, p in zip(measured, planned)]
        duration = total * 1000.0 / RATE
        dur_err = duration - pd.TOTAL_MS[n]
        worst_on = max(worst_on, max(abs(e) for e in errors))
        worst_dur = max(worst_dur, abs(dur_err))
        rows.append((n, chars, phrases[n][1], planned, measured, errors,
                     duration, dur_err, level, int(np.abs(mix).max())))
    table = _alignment_table(rows, worst_on, worst_dur, levels)
    print('voice: 54 clips, worst onset error %.1f ms, worst duration error '
          '%.2f ms' % (worst_on, worst_dur))
    for r in rows:
        print('  V%02d  planned %s' % (r[0], ' '.join('%6d' % p for p in r[3])))
        print('       heard   %s   %.1f of %d ms'
              % (' '.join('%6.1f' % m for m in r[4]), r[6], pd.TOTAL_MS[r[0]]))
    if worst_on > 25.0 or worst_dur > 20.0:
        raise RuntimeError('voice alignment out of tolerance')
    return table


def _db(x):
    return 20 * np.log10(x / 32768.0)


def _alignment_table(rows, worst_on, worst_dur, levels):
    out = []
    out.append('# Voice clip alignment\n')
    out.append('Made by `tools/assetgen/generate`; do not edit by hand.\n')
    out.append('Planned: the moment each character is highlighted at normal '
               'speed (the sum of the character times before it). Heard: '
               'where the voice of that syllable first rises through %d dB '
               'below the clip\'s voiced level (10 ms energy), searched from '
               '30 ms before the planned moment to the middle of the '
               'character\'s time. Measured on the clip as written, read '
               'back from its file, with the knock track taken out. Times in '
               'ms from the start of the clip.\n' % -MEASURE_DB)
    out.append('**Summary:** worst onset error %.1f ms (limit 25), worst '
               'duration error %.2f ms (limit 20); voiced level %.2f to '
               '%.2f dBFS over the 54 clips; peak at most %d.\n'
               % (worst_on, worst_dur, _db(min(levels)), _db(max(levels)),
                  max(r[9] for r in rows)))
    for (n, chars, readings, planned, measured, errors, duration, dur_err,
         level, peak) in rows:
        out.append('## V%02d.KVV %s\n' % (n, chars))
        out.append('| | ' + ' | '.join(chars) + ' |')
        out.append('|---' * (len(chars) + 1) + '|')
        out.append('| reading | ' + ' | '.join(readings) + ' |')
        out.append('| planned | ' + ' | '.join('%d' % p for p in planned)
                   + ' |')
        out.append('| heard | ' + ' | '.join('%.1f' % m for m in measured)
                   + ' |')
        out.append('| error | ' + ' | '.join('%+.1f' % e for e in errors)
                   + ' |')
        out.append('\nDuration %.2f ms of %d ms (%+.2f); voiced level %.2f '
                   'dBFS; peak %d.\n' % (duration, pd.TOTAL_MS[n], dur_err,
                                         _db(level), peak))
    return '\n'.join(out)
