/*
 * Pins the tables for the sutra's 54 phrases: character counts and times, grouping into idle
 * columns, bitmap numbers, readings and meanings. The tests walk the phrases or columns in order,
 * build running sums and hold them against the tables' own answers and against written-out totals.
 * They share no state, so they can run in any order, but one changed table entry can fail several
 * of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/PhraseTables.h"
#include "core/PhraseTexts.h"

using namespace PhraseTables;

TEST(PhraseTables, TotalsOfTheSutra)
{
    int32_t characters = 0, time = 0, idlePhrases = 0;
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        // Compared before this phrase's count is added, so the sum covers only the phrases before
        // n: 0 for phrase 0, 5 for phrase 1.
        EXPECT_EQ(FirstCharacter(n), characters);
        characters += CharacterCount(n);
        for (int32_t k = 0; k < CharacterCount(n); ++k) time += CharacterTime(n, k);
    }
    for (int32_t c = 0; c < kIdleColumns; ++c) idlePhrases += IdleColumnPhrases(c);
    EXPECT_EQ(characters, 266);
    EXPECT_EQ(TotalCharacters(), 266);
    EXPECT_EQ(time, 85650);
    EXPECT_EQ(idlePhrases, 54);
    EXPECT_EQ(FirstCharacter(53) + CharacterCount(53) - 1, 265);
}

TEST(PhraseTables, FirstPhraseOfEachIdleColumn)
{
    // Neighbouring entries differ by the phrases in a column: column 2 starts at 4 and column 3 at
    // 7, so column 2 holds phrases 4, 5 and 6.
    const int32_t first[kIdleColumns] = {0,  2,  4,  7,  10, 13, 16, 18, 20, 23, 25, 27, 29,
                                         31, 33, 35, 37, 38, 39, 41, 44, 46, 48, 51, 53};
    int32_t n = 0;
    for (int32_t c = 0; c < kIdleColumns; ++c) {
        EXPECT_EQ(n, first[c]) << "column " << c;
        n += IdleColumnPhrases(c);
    }
    // The fullest columns hold 14 characters; the last only phrase 53's four.
    auto charactersIn = [](int32_t c) {
        // The lambda captures nothing, so this n is its own. For column 7 it climbs to 18, and the
        // counts of phrases 18 and 19 are summed.
        int32_t n = 0, sum = 0;
        for (int32_t i = 0; i < c; ++i) n += IdleColumnPhrases(i);
        for (int32_t i = 0; i < IdleColumnPhrases(c); ++i) sum += CharacterCount(n + i);
        return sum;
    };
    EXPECT_EQ(charactersIn(0), 14);
    EXPECT_EQ(charactersIn(7), 14);
    EXPECT_EQ(charactersIn(24), 4);
}

TEST(PhraseTables, LongestAndShortest)
{
    int32_t most = 0, longestPhrase = -1, longestTime = 0;
    int32_t maxChar = 0, minChar = 1 << 30;
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        int32_t total = 0;
        for (int32_t k = 0; k < CharacterCount(n); ++k) {
            const int32_t t = CharacterTime(n, k);
            // Multiples of 50 scale by tenths without rounding: 350 * 15 / 10 is exactly 525.
            EXPECT_EQ(t % 50, 0);
            maxChar = std::max(maxChar, t);
            minChar = std::min(minChar, t);
            total += t;
        }
        if (total > longestTime) {
            longestTime = total;
            longestPhrase = n;
        }
        most = std::max(most, CharacterCount(n));
        EXPECT_GE(CharacterCount(n), 2);
    }
    EXPECT_EQ(most, CharacterCount(38));
    EXPECT_EQ(most, 10);
    EXPECT_EQ(longestPhrase, 1);
    EXPECT_EQ(longestTime, 3150);
    EXPECT_EQ(maxChar, 600);
    EXPECT_EQ(CharacterTime(53, 1), 600);
    EXPECT_EQ(CharacterTime(53, 2), 600);
    EXPECT_EQ(minChar, 200);
    EXPECT_EQ(CharacterCount(48), 2);
    EXPECT_EQ(CharacterCount(49), 2);
    EXPECT_EQ(CharacterTime(48, 0) + CharacterTime(48, 1), 600);
}

TEST(PhraseTables, BitmapNumbers)
{
    // A set drops duplicates, so 54 entries mean that no two phrases share a number. From 184 to
    // 237 there are just 54 numbers, so none is left out.
    std::set<int32_t> vertical;
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        EXPECT_EQ(HorizontalBitmap(n), 130 + n);
        vertical.insert(VerticalBitmap(n));
    }
    // Every vertical number from 184 to 237 is used once.
    EXPECT_EQ(vertical.size(), 54u);
    EXPECT_EQ(*vertical.begin(), 184);
    EXPECT_EQ(*vertical.rbegin(), 237);
    // The samples pin the order, which the set can't show: phrase 38 takes 185, so phrases 1 and
    // 37 lie at 185 + n, while 39 and 53 lie at 184 + n.
    const std::pair<int32_t, int32_t> samples[] = {{0, 184}, {1, 186}, {37, 222}, {38, 185}, {39, 223}, {53, 237}};
    for (auto [n, id] : samples) EXPECT_EQ(VerticalBitmap(n), id) << "phrase " << n;
}

// Every character of the sutra belongs to the phrase whose characters it
// lies among; the readings beside each phrase give one reading per
// character, and every phrase has its meaning.
TEST(PhraseTables, CharactersFindTheirPhraseAndEveryPhraseHasItsReadingAndMeaning)
{
    for (int32_t n = 0; n < kPhraseCount; ++n) {
        for (int32_t k = 0; k < CharacterCount(n); ++k) EXPECT_EQ(PhraseOfCharacter(FirstCharacter(n) + k), n);
        const std::string reading = PhraseTexts::Reading(n);
        // Readings are split by single ASCII spaces, so four spaces mean five characters; a
        // doubled or trailing space would break the count. Counting bytes works because no
        // multi-byte UTF-8 character contains a space byte.
        EXPECT_EQ(std::count(reading.begin(), reading.end(), ' ') + 1, CharacterCount(n)) << "phrase " << n;
        EXPECT_FALSE(std::string(PhraseTexts::Meaning(n)).empty()) << "phrase " << n;
    }
    EXPECT_EQ(std::string(PhraseTexts::Reading(0)), "かん じ ざい ぼ さ");
    EXPECT_EQ(std::string(PhraseTexts::Reading(53)), "はん にゃ しん ぎょう");
    for (int32_t outside : {-1, 266}) EXPECT_EQ(PhraseOfCharacter(outside), -1);
    EXPECT_EQ(PhraseOfCharacter(265), 53);
    EXPECT_STREQ(PhraseTexts::Reading(54), "");
    EXPECT_STREQ(PhraseTexts::Meaning(-1), "");
}
