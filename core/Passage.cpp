/*
 * Builds passages whose ends are in range and in order, from stored bounds or from a choice made
 * on the current passage.
 */
#include "core/Passage.h"

namespace {
bool IsPhrase(int32_t n) { return n >= 0 && n < PhraseTables::kPhraseCount; }
}  // namespace

Passage ValidPassage(int32_t first, int32_t last)
{
    if (!IsPhrase(first) || !IsPhrase(last) || last < first) return {};
    return {first, last};
}

Passage ChoosePassage(const Passage& current, int32_t n, PassageChoice choice)
{
    if (!IsPhrase(n)) return current;
    switch (choice) {
    case PassageChoice::End:
        // From 10 to 20, End at 5 gives 5 to 20, and End at 15 gives 10 to 15.
        return n < current.first ? Passage{n, current.last} : Passage{current.first, n};
    case PassageChoice::Phrase: return {n, n};
    case PassageChoice::Click:
        if (!current.IsWholeSutra() && n == current.first) return {};
        break;
    case PassageChoice::Start: break;
    }
    return {n, PhraseTables::kPhraseCount - 1};
}
