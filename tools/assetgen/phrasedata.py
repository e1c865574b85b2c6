"""The phrase tables the application is built with: how long each character
stays highlighted at normal speed, and which bitmap numbers the phrases use.

The assets must agree with these numbers (one glyph per character, one voice
syllable per character time), so the generator keeps its own copy and checks
it against phrases.tsv before it draws or speaks anything.
"""

import os

# Character times in milliseconds, one tuple per phrase, first character first.
CHAR_TIMES = (
    (400, 400, 400, 350, 350),
    (350, 350, 350, 350, 350, 350, 350, 350, 350),
    (350, 400, 350, 400, 400, 350),
    (350, 300, 400, 350, 400),
    (350, 350, 350),
    (400, 350, 350, 350),
    (350, 350, 350, 400),
    (350, 350, 350, 350),
    (350, 350, 350, 350),
    (350, 350, 350, 350),
    (350, 350, 350, 350),
    (350, 350, 350),
    (350, 400, 400, 350, 350),
    (300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 400, 350, 350),
    (300, 300, 300, 300, 300),
    (300, 300, 300, 300, 300, 300, 300),
    (300, 300, 300, 300, 300, 300, 300),
    (300, 300, 300),
    (300, 300, 300, 300, 300, 300),
    (300, 300, 300),
    (300, 300, 300, 300, 300),
    (300, 300, 400, 400, 300),
    (300, 300, 400, 500, 300),
    (300, 400, 400, 400, 300),
    (300, 300, 400, 300, 300),
    (300, 300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300, 300, 400, 400, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300),
    (250, 300, 300, 300),
    (300, 300, 300, 300, 400, 400, 400, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300, 300, 400, 400, 300),
    (300, 300, 300, 300, 300, 300, 300, 300, 300, 300),
    (300, 300, 300, 300, 300, 400, 400, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300, 300),
    (300, 300, 300, 300, 300),
    (300, 300, 300, 300),
    (300, 300, 300, 300, 300, 400, 400, 400, 300),
    (300, 300, 300, 300),
    (300, 300),
    (300, 300),
    (300, 300, 300, 300),
    (200, 200, 300, 300, 300),
    (300, 250, 200, 200, 200),
    (300, 600, 600, 300),
)

PHRASES = len(CHAR_TIMES)
CHAR_COUNTS = tuple(len(t) for t in CHAR_TIMES)
TOTAL_MS = tuple(sum(t) for t in CHAR_TIMES)

# Phrases per column of the idle page, rightmost column first.
IDLE_COLUMNS = (2, 2, 3, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 3,
                2, 2, 3, 2, 1)


def horizontal_bitmap(n):
    return 130 + n


def vertical_bitmap(n):
    # Phrase 38 was added to the resource numbering last and took 185;
    # everything after it shifts down by one.
    if n == 0:
        return 184
    if n <= 37:
        return 185 + n
    if n == 38:
        return 185
    return 184 + n


def char_starts_ms(n):
    """Start of each character of phrase n, in ms from the start of its clip."""
    starts, t = [], 0
    for ms in CHAR_TIMES[n]:
        starts.append(t)
        t += ms
    return starts


def tsv_rows(path, count):
    """(line number, fields) of each row of a tab-separated table, past its
    comments and empty lines; every row must have count fields."""
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != count:
                raise ValueError('%s:%d: expected %d fields'
                                 % (path, lineno, count))
            yield lineno, fields


def load_phrases(path=None):
    """Read phrases.tsv: a list of (characters, [reading per character]).

    Raises ValueError when the table disagrees with the character counts
    above, since every asset is laid out by those counts.
    """
    if path is None:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            'phrases.tsv')
    rows = {}
    for lineno, fields in tsv_rows(path, 3):
        n, chars, readings = int(fields[0]), fields[1], fields[2].split()
        if len(readings) != len(chars):
            raise ValueError('%s:%d: %d characters but %d readings'
                             % (path, lineno, len(chars), len(readings)))
        rows[n] = (chars, readings)
    if sorted(rows) != list(range(PHRASES)):
        raise ValueError('%s: phrases must be numbered 0..%d'
                         % (path, PHRASES - 1))
    for n in range(PHRASES):
        if len(rows[n][0]) != CHAR_COUNTS[n]:
            raise ValueError('phrase %d has %d characters in %s, the tables '
                             'say %d' % (n, len(rows[n][0]), path,
                                         CHAR_COUNTS[n]))
    return [rows[n] for n in range(PHRASES)]


def _self_check():
    assert PHRASES == 54
    assert sum(CHAR_COUNTS) == 266
    assert sum(TOTAL_MS) == 85650
    assert sum(IDLE_COLUMNS) == PHRASES and len(IDLE_COLUMNS) == 25
    nums = sorted(vertical_bitmap(n) for n in range(PHRASES))
    assert nums == list(range(184, 238))
    assert all(200 <= ms <= 600 and ms % 50 == 0
               for t in CHAR_TIMES for ms in t)


_self_check()
