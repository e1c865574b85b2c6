#include "core/Passage.h"

#include <algorithm>

namespace {
bool IsPhrase(int32_t n) { return n >= 0 && n < PhraseTables::kPhraseCount; }
}  // namespace

Passage ValidPassage(int32_t first, int32_t last)
{
    if (!IsPhrase(first) || !IsPhrase(last) || last < first) return {};
    return {first, last};
}

Passage ChoosePassage(const Passage& current, int32_t n, bool extend)
{
    if (!IsPhrase(n)) return current;
    if (extend) return {std::min(current.first, n), std::max(current.first, n)};
    if (!current.IsWholeSutra() && n == current.first) return {};
    return {n, PhraseTables::kPhraseCount - 1};
}
