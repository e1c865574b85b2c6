#pragma once
// What is shown beside a phrase for the learner: its reading in kana, one
// reading per character with a space between, and its meaning in plain
// modern Japanese. UTF-8; generated beside the phrase tables from the
// asset generator's data (PhraseTexts.inc).
#include <cstdint>

namespace PhraseTexts {

// Phrase n (0..53); an empty text for any other number.
const char* Reading(int32_t n);
const char* Meaning(int32_t n);

}  // namespace PhraseTexts
