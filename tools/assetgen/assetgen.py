#!/usr/bin/python3
"""Make every asset of the application from phrases.tsv, meanings.tsv,
Debian's Noto CJK fonts and espeak-ng, into res/, data/, docs/assets/ and
core/PhraseTexts.inc of this repository.

Usage: assetgen.py [--only glyphs,models,voice,beat,texts,pictures,previews]
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, HERE)

import bmpfile  # noqa: E402
import glyphs  # noqa: E402
import phrasedata as pd  # noqa: E402
import previews  # noqa: E402

RES = os.path.join(ROOT, 'res')
DATA = os.path.join(ROOT, 'data')
DOCS = os.path.join(ROOT, 'docs', 'assets')
CORE = os.path.join(ROOT, 'core')


def make_glyphs(phrases):
    for n, (chars, readings) in enumerate(phrases):
        bmpfile.write_bmp(os.path.join(RES, '%d.bmp' % pd.horizontal_bitmap(n)),
                          glyphs.horizontal_bitmap(chars), 1,
                          glyphs.GLYPH_PALETTE)
        bmpfile.write_bmp(os.path.join(RES, '%d.bmp' % pd.vertical_bitmap(n)),
                          glyphs.vertical_bitmap(chars, readings), 1,
                          glyphs.GLYPH_PALETTE)
    print('glyphs: %d horizontal and %d vertical bitmaps'
          % (len(phrases), len(phrases)))


def make_models(phrases):
    import models
    font = models.load_face()
    folder = os.path.join(RES, 'models')
    for n, (chars, _) in enumerate(phrases):
        models.save_model(os.path.join(folder, '%02d.png' % n),
                          models.phrase_models(chars, font))
    print('models: %d tracing model images, %d px per character'
          % (len(phrases), models.CELL))


def make_voice(phrases):
    import voice
    table = voice.make_clips(phrases, DATA)
    with open(os.path.join(DOCS, 'alignment.md'), 'w', encoding='utf-8') as f:
        f.write(table)


def make_beat():
    import beat
    beat.make_all(DATA)


def make_texts(phrases):
    import texts
    texts.make_all(phrases, HERE, CORE)


def make_pictures():
    import pictures
    import title
    pictures.make_all(RES, DATA)
    title.make_all(DATA)


def make_previews():
    previews.make_previews(RES, DATA, DOCS)
    print('previews: docs/assets/preview-*.png')


STEPS = ('glyphs', 'models', 'voice', 'beat', 'texts', 'pictures', 'previews')


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--only', default=','.join(STEPS),
                    help='comma-separated steps: ' + ', '.join(STEPS))
    args = ap.parse_args()
    steps = [s for s in args.only.split(',') if s]
    for s in steps:
        if s not in STEPS:
            ap.error('unknown step %r' % s)
    phrases = pd.load_phrases(os.path.join(HERE, 'phrases.tsv'))
    for d in (RES, os.path.join(RES, 'icons'), os.path.join(RES, 'models'),
              DATA, DOCS):
        os.makedirs(d, exist_ok=True)
    if 'glyphs' in steps:
        make_glyphs(phrases)
    if 'models' in steps:
        make_models(phrases)
    if 'voice' in steps:
        make_voice(phrases)
    if 'beat' in steps:
        make_beat()
    if 'texts' in steps:
        make_texts(phrases)
    if 'pictures' in steps:
        make_pictures()
    if 'previews' in steps:
        make_previews()


if __name__ == '__main__':
    main()
