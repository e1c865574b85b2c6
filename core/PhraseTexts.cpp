/*
 * Returns a phrase's texts from two included tables, kept private by the unnamed namespace.
 */
#include "core/PhraseTexts.h"

#include <iterator>

#include "core/PhraseTables.h"

namespace PhraseTexts {
namespace {
#include "core/PhraseTexts.inc"
// With both sizes fixed, the accessors' range check keeps either index inside its table.
static_assert(std::size(kReadings) == PhraseTables::kPhraseCount && std::size(kMeanings) == PhraseTables::kPhraseCount,
              "a reading and a meaning for every phrase");
}  // namespace

const char* Reading(int32_t n) { return n >= 0 && n < PhraseTables::kPhraseCount ? kReadings[n] : ""; }
const char* Meaning(int32_t n) { return n >= 0 && n < PhraseTables::kPhraseCount ? kMeanings[n] : ""; }

}  // namespace PhraseTexts
