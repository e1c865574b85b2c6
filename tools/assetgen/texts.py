"""The readings and meanings shown beside the phrases: each phrase's reading
in kana (from phrases.tsv) and its meaning in plain modern Japanese (from
meanings.tsv, our own words), written as a table the program is built with,
core/PhraseTexts.inc, beside its phrase tables.
"""

import os

import phrasedata as pd

LONGEST_MEANING = 40   # characters: a tooltip line, not a commentary


def load_meanings(path):
    rows = {}
    for lineno, (n, meaning) in pd.tsv_rows(path, 2):
        if not meaning.strip():
            raise ValueError('%s:%d: no meaning' % (path, lineno))
        rows[int(n)] = meaning.strip()
    if sorted(rows) != list(range(pd.PHRASES)):
        raise ValueError('%s: phrases must be numbered 0..%d'
                         % (path, pd.PHRASES - 1))
    for n, text in rows.items():
        if len(text) > LONGEST_MEANING:
            raise ValueError('%s: the meaning of phrase %d is longer than %d '
                             'characters' % (path, n, LONGEST_MEANING))
    return [rows[n] for n in range(pd.PHRASES)]


def _literal(text):
    if any(c in text for c in '"\\') or any(ord(c) < 32 for c in text):
        raise ValueError('%r cannot stand in the table as it is' % text)
    return '"%s"' % text


def table(phrases, meanings):
    out = ['// Made by tools/assetgen/generate from tools/assetgen/phrases.tsv '
           'and', '// meanings.tsv; do not edit. By phrase: its reading in '
           'kana, one reading', '// per character with a space between, and '
           'its meaning in plain modern', '// Japanese. UTF-8.',
           'inline constexpr const char* kReadings[] = {']
    for n, (_, readings) in enumerate(phrases):
        out.append('    %s,  // %d' % (_literal(' '.join(readings)), n))
    out.append('};')
    out.append('inline constexpr const char* kMeanings[] = {')
    for n, meaning in enumerate(meanings):
        out.append('    %s,  // %d' % (_literal(meaning), n))
    out.append('};')
    return '\n'.join(out) + '\n'


def make_all(phrases, here, core):
    meanings = load_meanings(os.path.join(here, 'meanings.tsv'))
    with open(os.path.join(core, 'PhraseTexts.inc'), 'w',
              encoding='utf-8') as f:
        f.write(table(phrases, meanings))
    print('texts: core/PhraseTexts.inc, %d readings and meanings'
          % len(meanings))
