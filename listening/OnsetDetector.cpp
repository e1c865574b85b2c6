#include "listening/OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// A rise of this much within kRiseHops, this far above the floor, is an onset.
constexpr double kRiseDb = 9.0;
constexpr int kRiseHops = 12;
constexpr double kAboveFloorDb = 12.0;
// A syllable is over once it has fallen this far below its peak, or to
// within kNearFloorDb of the floor; or, the longer it has lasted, by less.
// A consonant or a struck wooden fish often sounds before the vowel with a
// dip between them, shallower than the breath between two syllables and
// soon after the onset.
constexpr double kDropDb = 15.0;
constexpr double kNearFloorDb = 6.0;
struct LaterDrop {
    int afterHops;
    double dropDb;
};
constexpr LaterDrop kLaterDrops[] = {{12, 10.0}, {24, 6.0}};
// The onset is placed where the rise first passed this much.
constexpr double kOnsetRiseDb = 3.0;
// No two onsets closer than 60 ms: no one chants faster.
constexpr int kRefractoryHops = 12;
// The floor follows the quiet moments down at once and climbs 2 dB a second.
constexpr double kFloorClimbDb = 0.01;

// A second-order Butterworth section of the cookbook at 11025 Hz, high-
// or low-pass: they differ only in the signs and weights of the b terms.
template <typename Section>
void Design(Section& s, double f, bool highPass)
{
    const double w = 2 * kPi * f / OnsetDetector::kRate, c = std::cos(w), alpha = std::sin(w) / (2 * 0.7071);
    const double a0 = 1 + alpha;
    const double edge = highPass ? (1 + c) : (1 - c);
    s.b0 = edge / 2 / a0;
    s.b1 = (highPass ? -edge : edge) / a0;
    s.b2 = edge / 2 / a0;
    s.a1 = -2 * c / a0;
    s.a2 = (1 - alpha) / a0;
}

}  // namespace

OnsetDetector::OnsetDetector() { Reset(); }

void OnsetDetector::Reset()
{
    m_highPass = {};
    m_lowPass = {};
    Design(m_highPass, 120, true);
    Design(m_lowPass, 5000, false);
    m_fed = 0;
    m_inHop = 0;
    m_hopEnergy = 0;
    m_lastHopEnergy = 0;
    m_hops = 0;
    m_floorDb = 0;
    m_haveFloor = false;
    m_armed = true;
    m_peakDb = 0;
    m_havePeak = false;
    m_lastOnsetHop = -1000;
    m_pending = {};
    m_pendingHops = 0;
    std::fill(std::begin(m_levels), std::end(m_levels), 0.0);
}

void OnsetDetector::Feed(const int16_t* samples, size_t count, std::vector<Onset>& onsets)
{
    for (size_t i = 0; i < count; ++i) {
        const double y = m_lowPass.Run(m_highPass.Run(samples[i]));
        m_hopEnergy += y * y;
        ++m_fed;
        if (++m_inHop == kHop) Step(onsets);
    }
}

void OnsetDetector::Step(std::vector<Onset>& onsets)
{
    const int64_t hop = m_hops++;
    const double energy = (m_hopEnergy + m_lastHopEnergy) / (2 * kHop);
    m_lastHopEnergy = m_hopEnergy;
    m_hopEnergy = 0;
    m_inHop = 0;
    const double level = 10 * std::log10(energy + 1.0);
    m_levels[hop % kHistory] = level;

    if (!m_haveFloor || level < m_floorDb) {
        m_floorDb = level;
        m_haveFloor = true;
    } else {
        m_floorDb += kFloorClimbDb;
    }

    if (m_pendingHops > 0) {
        m_pending.attackDb = std::max(m_pending.attackDb, static_cast<float>(level));
        if (--m_pendingHops == 0) {
            m_pending.decidedAt = m_fed;
            onsets.push_back(m_pending);
        }
    }
    if (!m_armed) {
        m_peakDb = std::max(m_peakDb, level);
        double drop = kDropDb;
        for (const LaterDrop& later : kLaterDrops)
            if (hop - m_lastOnsetHop >= later.afterHops) drop = later.dropDb;
        if (level <= m_peakDb - drop || level <= m_floorDb + kNearFloorDb) m_armed = true;
        return;
    }
    // The quietest of the moments just before: the dip the voice rises from.
    const int64_t from = std::max<int64_t>(0, hop - kRiseHops);
    int64_t valleyHop = hop;
    double valley = level;
    for (int64_t h = from; h < hop; ++h) {
        if (m_levels[h % kHistory] < valley) {
            valley = m_levels[h % kHistory];
            valleyHop = h;
        }
    }
    if (level - valley < kRiseDb || level < m_floorDb + kAboveFloorDb || hop - m_lastOnsetHop < kRefractoryHops)
        return;
    int64_t rise = hop;
    for (int64_t h = valleyHop + 1; h <= hop; ++h) {
        if (m_levels[h % kHistory] >= valley + kOnsetRiseDb) {
            rise = h;
            break;
        }
    }
    Onset& onset = m_pending;
    // The energy of a hop covers it and the hop before: a rise first seen
    // there began about where the hop starts.
    onset.sample = rise * kHop;
    onset.riseDb = static_cast<float>(level - valley);
    // The first syllable falls from nothing: out of the room's quiet.
    onset.dipDb = static_cast<float>(m_havePeak ? m_peakDb - valley : level - m_floorDb);
    const double room = m_havePeak ? m_peakDb - m_floorDb : 0;
    onset.dipShare = room > 0 ? static_cast<float>(std::clamp((m_peakDb - valley) / room, 0.0, 1.0)) : 1.0f;
    onset.attackDb = static_cast<float>(level);
    m_pendingHops = kConfirmHops;
    m_lastOnsetHop = hop;
    m_armed = false;
    m_peakDb = level;
    m_havePeak = true;
}
