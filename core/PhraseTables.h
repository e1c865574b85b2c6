#pragma once
// The constant data of the sutra's 54 phrases: characters per phrase, how
// long each character stays highlighted, the two glyph bitmaps of each
// phrase, and how the phrases fall into the columns of the idle page.
#include <cstdint>

namespace PhraseTables {

inline constexpr int32_t kPhraseCount = 54;
inline constexpr int32_t kTotalCharacters = 266;
inline constexpr int32_t kIdleColumns = 25;

// Characters of phrase n (2..10).
int32_t CharacterCount(int32_t n);
// Milliseconds from the highlight of character k of phrase n to that of k + 1.
int32_t CharacterTime(int32_t n, int32_t k);
// Index of phrase n's first time in the table of all character times; also
// the sutra-wide index of its first character.
int32_t FirstCharacter(int32_t n);
// The phrase that character k of the sutra (0..265) belongs to; -1 for any
// other number.
int32_t PhraseOfCharacter(int32_t k);
// Resource number of the row of small characters (130..183).
int32_t HorizontalBitmap(int32_t n);
// Resource number of the column of large characters with readings.
int32_t VerticalBitmap(int32_t n);
// Phrases in idle column c (0..24), counted from the right edge.
int32_t IdleColumnPhrases(int32_t c);
// The sum of the character counts.
int32_t TotalCharacters();

}  // namespace PhraseTables
