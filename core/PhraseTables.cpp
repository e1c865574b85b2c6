/*
 * Answers lookups by phrase or character number from tables fixed at compile time. The character
 * times lie in one flat array; start offsets summed from the per-phrase counts turn a phrase and a
 * character within it into an index there, and a search through the same offsets turns a
 * sutra-wide character number back into its phrase. The counts thus govern both directions, and
 * compile-time sums hold them and the idle columns to the declared totals. Bitmap numbers are
 * computed, not stored.
 */
#include "core/PhraseTables.h"

#include <array>

namespace PhraseTables {
namespace {

// A count changed here moves the start of every later phrase, so the times below must gain or lose
// entries at the same phrase.
constexpr std::array<int32_t, kPhraseCount> kCharacterCount = {
    5, 9, 6, 5, 3, 4, 4, 4, 4, 4, 4, 3, 5, 4, 4, 4, 6, 5, 7, 7, 3, 6, 3, 5, 5, 5, 5,
    5, 5, 4, 8, 4, 4, 4, 8, 4, 4, 8, 10, 8, 4, 4, 4, 5, 5, 4, 9, 4, 2, 2, 4, 5, 5, 4,
};

// The character times of all phrases, one after another in phrase order.
constexpr std::array<int32_t, kTotalCharacters> kCharacterTimes = {
    400, 400, 400, 350, 350,                      // 0
    350, 350, 350, 350, 350, 350, 350, 350, 350,  // 1
    350, 400, 350, 400, 400, 350,                 // 2
    350, 300, 400, 350, 400,                      // 3
    350, 350, 350,                                // 4
    400, 350, 350, 350,                           // 5
    350, 350, 350, 400,                           // 6
    350, 350, 350, 350,                           // 7
    350, 350, 350, 350,                           // 8
    350, 350, 350, 350,                           // 9
    350, 350, 350, 350,                           // 10
    350, 350, 350,                                // 11
    350, 400, 400, 350, 350,                      // 12
    300, 300, 300, 300,                           // 13
    300, 300, 300, 300,                           // 14
    300, 300, 300, 300,                           // 15
    300, 300, 300, 400, 350, 350,                 // 16
    300, 300, 300, 300, 300,                      // 17
    300, 300, 300, 300, 300, 300, 300,            // 18
    300, 300, 300, 300, 300, 300, 300,            // 19
    300, 300, 300,                                // 20
    300, 300, 300, 300, 300, 300,                 // 21
    300, 300, 300,                                // 22
    300, 300, 300, 300, 300,                      // 23
    300, 300, 400, 400, 300,                      // 24
    300, 300, 400, 500, 300,                      // 25
    300, 400, 400, 400, 300,                      // 26
    300, 300, 400, 300, 300,                      // 27
    300, 300, 300, 300, 300,                      // 28
    300, 300, 300, 300,                           // 29
    300, 300, 300, 300, 300, 400, 400, 300,       // 30
    300, 300, 300, 300,                           // 31
    300, 300, 300, 300,                           // 32
    250, 300, 300, 300,                           // 33
    300, 300, 300, 300, 400, 400, 400, 300,       // 34
    300, 300, 300, 300,                           // 35
    300, 300, 300, 300,                           // 36
    300, 300, 300, 300, 300, 400, 400, 300,       // 37
    300, 300, 300, 300, 300, 300, 300, 300, 300, 300,  // 38
    300, 300, 300, 300, 300, 400, 400, 300,       // 39
    300, 300, 300, 300,                           // 40
    300, 300, 300, 300,                           // 41
    300, 300, 300, 300,                           // 42
    300, 300, 300, 300, 300,                      // 43
    300, 300, 300, 300, 300,                      // 44
    300, 300, 300, 300,                           // 45
    300, 300, 300, 300, 300, 400, 400, 400, 300,  // 46
    300, 300, 300, 300,                           // 47
    300, 300,                                     // 48
    300, 300,                                     // 49
    300, 300, 300, 300,                           // 50
    200, 200, 300, 300, 300,                      // 51
    300, 250, 200, 200, 200,                      // 52
    300, 600, 600, 300,                           // 53
};

// Where each phrase's times start in the table above.
constexpr std::array<int32_t, kPhraseCount> kTimeStart = [] {
    std::array<int32_t, kPhraseCount> start{};
    int32_t sum = 0;
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        // Stored before the addition, so each entry is the sum of the counts before it: 0, 5, 14,
        // 20 for the first four phrases.
        start[n] = sum;
        sum += kCharacterCount[n];
    }
    return start;
}();

constexpr std::array<int32_t, kIdleColumns> kIdleColumnPhrases = {
    2, 2, 3, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 3, 2, 2, 3, 2, 1,
};

constexpr int32_t Sum(const auto& a)
{
    int32_t s = 0;
    for (int32_t v : a) s += v;
    return s;
}
// Too short an initializer list compiles, with zeros at its end; the sum catches a count dropped
// that way.
static_assert(Sum(kCharacterCount) == kTotalCharacters);
static_assert(Sum(kIdleColumnPhrases) == kPhraseCount);

}  // namespace

int32_t CharacterCount(int32_t n) { return kCharacterCount[n]; }

// Neither index is checked: k must stay below CharacterCount(n), as k = 5 for phrase 0 would
// already read phrase 1's first time.
int32_t CharacterTime(int32_t n, int32_t k) { return kCharacterTimes[kTimeStart[n] + k]; }

int32_t FirstCharacter(int32_t n) { return kTimeStart[n]; }

int32_t PhraseOfCharacter(int32_t character)
{
    if (character < 0 || character >= kTotalCharacters) return -1;
    // Moves on while the next phrase starts at or before the character: 13 stays in phrase 1, 14
    // is the first of phrase 2. The bound on n + 1 ends the walk at phrase 53, which has no
    // successor to compare with.
    int32_t n = 0;
    while (n + 1 < kPhraseCount && kTimeStart[n + 1] <= character) ++n;
    return n;
}

int32_t HorizontalBitmap(int32_t n) { return 130 + n; }

int32_t VerticalBitmap(int32_t n)
{
    // Phrases 0 and 38 took the first two numbers; the others follow in order.
    if (n == 0) return 184;
    if (n == 38) return 185;
    // Phrase 38 is out of the sequence, so those after it move down by one: 37 gives 222, 39 gives
    // 223.
    return n < 38 ? 185 + n : 184 + n;
}

int32_t IdleColumnPhrases(int32_t c) { return kIdleColumnPhrases[c]; }

// Added up at run time; the assertion on the counts makes it equal kTotalCharacters.
int32_t TotalCharacters()
{
    int32_t total = 0;
    for (int32_t n = 0; n < kPhraseCount; ++n) total += CharacterCount(n);
    return total;
}

}  // namespace PhraseTables
