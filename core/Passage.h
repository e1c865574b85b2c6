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

// What a click on phrase n of the idle page makes of the passage. A plain
// click starts there and runs to the end, or, on the first phrase of the
// chosen passage, goes back to the whole sutra; with extend (Shift) the
// passage reaches from its first phrase to n, whichever comes first.
Passage ChoosePassage(const Passage& current, int32_t n, bool extend);
