#pragma once
// The stretch of the sutra a recitation runs through: from its first phrase
// to its last, both included. The whole sutra is 0 to 53.
#include <cstdint>

#include "core/PhraseTables.h"

struct Passage {
    int32_t first = 0;
    int32_t last = PhraseTables::kPhraseCount - 1;

    bool IsWholeSutra() const { return first == 0 && last == PhraseTables::kPhraseCount - 1; }
    bool Contains(int32_t n) const { return n >= first && n <= last; }
    bool operator==(const Passage&) const = default;
};

// The passage as stored, or the whole sutra when the values are no passage
// (out of range, or the end before the start).
Passage ValidPassage(int32_t first, int32_t last);

// How a phrase of the idle page is chosen.
enum class PassageChoice {
    // A click: the passage starts there and runs to the end, or, on the
    // first phrase of the chosen passage, the whole sutra again.
    Click,
    // Enter on the phrase cursor: starts there and runs to the end.
    Start,
    // Shift+click or Shift+Enter: the passage ends there; a phrase before
    // its start extends it back to that phrase, keeping its end.
    End,
    // A double-click: that phrase alone.
    Phrase,
};

// What choosing phrase n makes of the passage.
Passage ChoosePassage(const Passage& current, int32_t n, PassageChoice choice);
