/*
 * Checks how a choice on the idle page turns one passage into the next, and how a passage survives
 * being stored. The first test is a table run through ChoosePassage, which takes the passage
 * before, a phrase number and the kind of choice, and returns the passage after. The second puts
 * integers into an in-memory profile, directly or through WritePassage, and reads them back with
 * ReadPassage. Both expect bad input to leave a usable passage: a bad choice keeps the old one,
 * bad stored values give the whole range.
 */
#include <gtest/gtest.h>

#include "core/Passage.h"
#include "core/RecitationSettings.h"
#include "core/SettingKeys.h"

#include <map>

namespace {

// Both ends are included, so this is 54 phrases.
const Passage kWhole{0, 53};

// Integers are kept under "section/key", so a test can plant or count them directly. Strings are
// not kept: reading gives the default and writing does nothing.
struct MemoryProfile : Profile {
    std::map<std::string, int32_t> ints;
    int32_t GetProfileInt(const std::string& s, const std::string& k, int32_t d) override
    {
        auto it = ints.find(s + "/" + k);
        return it == ints.end() ? d : it->second;
    }
    void WriteProfileInt(const std::string& s, const std::string& k, int32_t v) override { ints[s + "/" + k] = v; }
    std::string GetProfileString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace

TEST(Passage, ClicksAndKeysOnTheIdlePageChooseStartEndOnePhraseAndTheWholeSutra)
{
    using C = PassageChoice;
    struct Case {
        const char* what;
        Passage before;
        int32_t chosen;
        PassageChoice choice;
        Passage after;
    };
    // End moves the last phrase when the choice is at or after the first, and otherwise moves the
    // first: {20, 30} with 25 gives {20, 25}, with 10 gives {10, 30}. Click and Start differ only
    // on the phrase the passage already starts at, where Click goes back to the whole.
    const Case cases[] = {
        {"a click starts there and runs to the end", kWhole, 3, C::Click, {3, 53}},
        {"Shift+click on a later phrase ends the passage there", {3, 53}, 7, C::End, {3, 7}},
        {"Shift+click inside the passage moves its end back", {20, 30}, 25, C::End, {20, 25}},
        {"Shift+click before the start extends the passage back to it", {20, 30}, 10, C::End, {10, 30}},
        {"Shift+click on the first phrase: a passage of one phrase", {3, 7}, 3, C::End, {3, 3}},
        {"Shift+click with no passage runs from the start", kWhole, 5, C::End, {0, 5}},
        {"the first phrase again: back to the whole sutra", {3, 7}, 3, C::Click, kWhole},
        {"a click inside the passage starts a new one there", {3, 7}, 5, C::Click, {5, 53}},
        {"phrase 0 of the whole sutra stays the whole sutra", kWhole, 0, C::Click, kWhole},
        {"the last phrase alone", {3, 7}, 53, C::Click, {53, 53}},
        {"a double-click chooses that phrase alone", kWhole, 12, C::Phrase, {12, 12}},
        {"also on the first phrase of the passage", {12, 53}, 12, C::Phrase, {12, 12}},
        {"Enter starts at the cursor", {3, 7}, 9, C::Start, {9, 53}},
        {"Enter on the first phrase keeps it chosen", {3, 7}, 3, C::Start, {3, 53}},
        {"no phrase changes nothing", {3, 7}, -1, C::Click, {3, 7}},
        {"no phrase past the end either", {3, 7}, 54, C::End, {3, 7}},
        {"nor a double-click beside the characters", {3, 7}, -1, C::Phrase, {3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChoosePassage(c.before, c.chosen, c.choice), c.after);
    }
}

TEST(Passage, StoredValuesThatAreNoPassageGiveTheWholeSutra)
{
    struct Case {
        int32_t first, last;
        Passage read;
    };
    // One bad end is enough to discard both: {3, 54} is not cut down to {3, 53}.
    for (const Case c : {Case{3, 7, {3, 7}}, Case{9, 9, {9, 9}}, Case{7, 3, kWhole}, Case{-1, 7, kWhole},
                         Case{3, 54, kWhole}, Case{54, 60, kWhole}}) {
        MemoryProfile profile;
        profile.ints["Practice/FirstPhrase"] = c.first;
        profile.ints["Practice/LastPhrase"] = c.last;
        EXPECT_EQ(ReadPassage(profile), c.read) << c.first << ".." << c.last;
    }
    // Written into its own section, and read back as it was.
    MemoryProfile profile;
    // Nothing is stored yet, so this is the result of missing keys.
    EXPECT_EQ(ReadPassage(profile), kWhole);
    WritePassage(profile, {12, 20});
    EXPECT_EQ(profile.ints.size(), 2u);
    EXPECT_EQ(ReadPassage(profile), (Passage{12, 20}));
    profile.ints["Practice/Memory"] = 4;
    // The stored 4 is read as 1, not passed on as it stands.
    EXPECT_EQ(ReadRecitationOptions(profile).memoryOption, 1);
}
