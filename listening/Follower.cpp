#include "listening/Follower.h"

#include <algorithm>
#include <cmath>

#include "core/PhraseTables.h"

namespace {

constexpr int kRate = OnsetDetector::kRate;
// A dip this far down to the room's noise before an onset is a breath
// between two syllables; an attack this far below those of the characters
// before is the soft end of one.
constexpr float kBreathShare = 0.8f;
constexpr float kSofterDb = 6.0f;
constexpr size_t kAttacksKept = 8;
// Of the character's expected time: how much must have passed before an
// onset after a breath begins the next character, and before one without.
constexpr double kAfterBreath = 0.6;
constexpr double kAfterBreathUntaught = 0.35;
constexpr double kWithoutBreath = 0.8;
// Without a tempo learned yet, one after a breath counts early, one without
// only this late.
constexpr double kWithoutBreathUntaught = 1.3;
// An onset let go that split the wait before the next one taken into two
// such shares was a character after all.
constexpr double kSplitShare = 0.7;
// The tempo is the median of this many recent intervals, within these bounds.
constexpr size_t kTempoIntervals = 5;
constexpr double kSlowest = 3.0, kFastest = 0.4;

}  // namespace

Follower::Follower(const Passage& passage)
{
    const int first = std::clamp(passage.first, 0, PhraseTables::kPhraseCount - 1);
    const int last = std::clamp(passage.last, first, PhraseTables::kPhraseCount - 1);
    for (int n = first; n <= last; ++n) {
        const int count = PhraseTables::CharacterCount(n);
        for (int k = 0; k < count; ++k) {
            int64_t ms = static_cast<int64_t>(PhraseTables::CharacterTime(n, k)) * passage.speed / 10;
            const bool endsPhrase = k == count - 1;
            if (endsPhrase) ms += static_cast<int64_t>(passage.pause) * 100;
            m_chars.push_back({n, k, std::max<int64_t>(1, ms * kRate / 1000), endsPhrase});
        }
    }
    m_begun.assign(m_chars.size(), -1);
}

bool Follower::Offer(const Onset& onset)
{
    if (Finished()) return false;
    const bool breath = onset.dipShare >= kBreathShare;
    if (m_position < 0) {
        // The first syllable rises out of quiet.
        if (!breath) return false;
    } else {
        bool soft = false;
        if (m_attacks.size() >= 3) {
            std::vector<float> sorted = m_attacks;
            std::sort(sorted.begin(), sorted.end());
            soft = onset.attackDb < sorted[sorted.size() / 2] - kSofterDb;
        }
        const bool clear = breath && !soft;
        if (onset.sample <= m_lastOnset) return false;
        const double expected = m_tempo * static_cast<double>(ModelInterval(m_position));
        const double part = static_cast<double>(onset.sample - m_lastOnset) / expected;
        // Until the learner's tempo is known, the voice's says little of
        // when their next syllable is due.
        const bool taught = m_ratios.size() >= 2;
        const double needed = clear ? (taught ? kAfterBreath : kAfterBreathUntaught)
                                    : (taught ? kWithoutBreath : kWithoutBreathUntaught);
        if (part < needed) {
            // The one nearest its time, should it turn out to have begun a
            // character (the learner ran two syllables together).
            if (part >= kSplitShare && (!m_letGo || std::abs(part - 1) < std::abs(m_letGoPart - 1))) {
                m_letGo = onset;
                m_letGoPart = part;
            }
            return false;
        }
        if (m_letGo && m_position + 2 < CharacterCount()) {
            const double rest = static_cast<double>(onset.sample - m_letGo->sample) /
                                (m_tempo * static_cast<double>(ModelInterval(m_position + 1)));
            if (rest >= kSplitShare) Take(*m_letGo);
        }
        LearnTempo(onset.sample - m_lastOnset, m_position);
    }
    Take(onset);
    return true;
}

void Follower::Take(const Onset& onset)
{
    m_letGo.reset();
    ++m_position;
    m_attacks.push_back(onset.attackDb);
    if (m_attacks.size() > kAttacksKept) m_attacks.erase(m_attacks.begin());
    m_begun[static_cast<size_t>(m_position)] = onset.sample;
    m_lastOnset = onset.sample;
}

void Follower::LearnTempo(int64_t interval, int place)
{
    // Between phrases the learner may breathe as long as they like.
    if (m_chars[static_cast<size_t>(place)].endsPhrase) return;
    const double ratio = static_cast<double>(interval) / static_cast<double>(ModelInterval(place));
    m_ratios.push_back(std::clamp(ratio, kFastest, kSlowest));
    if (m_ratios.size() > kTempoIntervals) m_ratios.erase(m_ratios.begin());
    std::vector<double> sorted = m_ratios;
    std::sort(sorted.begin(), sorted.end());
    m_tempo = sorted[sorted.size() / 2];
}
