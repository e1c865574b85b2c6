#pragma once
// Follows a learner through a passage, one character for each syllable
// they begin: of the onsets the detector finds, it takes those that begin a
// new character and lets the others go (a consonant before its vowel, the
// second half of しき, a knock). Where the learner pauses, it waits.
//
// The prior is the voice's own timing at the chosen speed: each character's
// time (and the pause after a phrase), scaled by how much slower or faster
// than the voice the learner has chanted so far (the tempo, from their own
// recent intervals). An onset that follows a breath and stands as loud as
// the syllables before is a new character unless it comes very early; any
// other only when the character before has had most of its time.
#include <cstdint>
#include <optional>
#include <vector>

#include "listening/OnsetDetector.h"

class Follower {
public:
    struct Passage {
        int first = 0;
        int last = 53;
        int speed = 10;  // tenths of the voice's duration (10 when the speed option is off)
        int pause = 0;   // tenths of a second after each phrase
    };

    explicit Follower(const Passage& passage);

    // Offers an onset, in samples at 11025 per second; true when it begins
    // the next character, which is then Position(). Where an onset let go
    // before proves to have begun a character, both are taken: Position()
    // moves on by two.
    bool Offer(const Onset& onset);

    // The character begun last, counted through the passage; -1 before the
    // first.
    int Position() const { return m_position; }
    int CharacterCount() const { return static_cast<int>(m_chars.size()); }
    bool Finished() const { return m_position + 1 >= CharacterCount(); }
    // The phrase and its character of a place in the passage.
    int PhraseOf(int place) const { return m_chars[static_cast<size_t>(place)].phrase; }
    int CharacterOf(int place) const { return m_chars[static_cast<size_t>(place)].character; }
    // The learner's duration against the voice's at the chosen speed
    // (1.3: a third slower).
    double Tempo() const { return m_tempo; }
    // The voice's time from the start of a place to the next, in samples.
    int64_t ModelInterval(int place) const { return m_chars[static_cast<size_t>(place)].interval; }

    // The onsets that began each character, in samples (-1: not begun).
    const std::vector<int64_t>& Begun() const { return m_begun; }

private:
    struct Place {
        int phrase;
        int character;
        int64_t interval;  // samples to the next character's start, pause included
        bool endsPhrase;
    };
    void LearnTempo(int64_t interval, int place);
    void Take(const Onset& onset);

    std::vector<Place> m_chars;
    std::vector<int64_t> m_begun;
    int m_position = -1;
    int64_t m_lastOnset = 0;
    double m_tempo = 1.0;
    std::vector<double> m_ratios;   // the latest, oldest first
    std::vector<float> m_attacks;   // of the latest characters begun
    std::optional<Onset> m_letGo;   // since the last character begun
    double m_letGoPart = 0;
};
