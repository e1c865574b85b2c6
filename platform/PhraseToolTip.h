#pragma once
// What hovering a phrase shows, wherever the sutra stands: its reading in
// kana over its meaning in plain modern Japanese.
#include <QString>

// Rich text, each on a line of its own; empty for no phrase.
QString PhraseToolTip(int n);
