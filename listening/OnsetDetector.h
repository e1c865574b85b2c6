#pragma once
// Where chanted syllables begin, found as the samples come: the chant has
// one syllable to a character, each rising out of the breath before it, so
// an onset is a quick rise of the voice's energy out of a dip, well above
// the room's own noise.
//
// The signal is band-passed to the voice (120 Hz to 5 kHz, so that hum
// and rumble count for little and a fricative still does), its energy
// taken over 10 ms every 5 ms, in decibels. After an onset the detector waits for the syllable to
// fall back well below its peak before it takes the next rise, so a syllable
// whose loudness wavers counts once; the noise floor follows the quietest
// moments, rising slowly.
//
// Plain buffers of 16-bit samples at 11025 per second; no clock but the
// samples' own count.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Onset {
    int64_t sample = 0;    // where the syllable begins, in samples fed so far
    int64_t decidedAt = 0; // the sample count when it was found
    float riseDb = 0;      // how far the energy rose out of the dip before it
    // How far the energy fell from the syllable before down to that dip: a
    // breath between two syllables falls far, the stop inside one (しき,
    // そく) or the gap after a struck wooden fish much less.
    float dipDb = 0;
    // The dip as a share of the way from the syllable before down to the
    // room's noise: 1 where the voice fell silent (a breath), 0 where it
    // did not fall at all.
    float dipShare = 0;
    // The loudest the energy came within kConfirmHops of the rise: a new
    // syllable soon stands as loud as the others, the soft second half of
    // one (the devoiced く of やく) stays low.
    float attackDb = 0;
};

class OnsetDetector {
public:
    static constexpr int kRate = 11025;
    // Samples per step of the energy: 5 ms.
    static constexpr int kHop = 55;
    // An onset is told once its attack has been heard this many steps more.
    static constexpr int kConfirmHops = 3;

    OnsetDetector();

    // Takes the next count samples and appends the onsets they complete.
    void Feed(const int16_t* samples, size_t count, std::vector<Onset>& onsets);
    // Samples fed so far.
    int64_t Position() const { return m_fed; }
    // Starts again as new: position 0, no history.
    void Reset();

private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double Run(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    void Step(std::vector<Onset>& onsets);

    static constexpr int kHistory = 16;

    Biquad m_highPass;
    Biquad m_lowPass;
    int64_t m_fed = 0;
    int m_inHop = 0;
    double m_hopEnergy = 0;
    double m_lastHopEnergy = 0;
    int64_t m_hops = 0;

    double m_floorDb = 0;
    bool m_haveFloor = false;
    bool m_armed = true;
    double m_valleyDb = 0;
    int64_t m_valleyHop = 0;
    double m_peakDb = 0;
    bool m_havePeak = false;
    int64_t m_lastOnsetHop = -1000;
    double m_levels[kHistory] = {};  // by hop, modulo kHistory
    // The onset found and not told yet, and the steps of its attack still to hear.
    Onset m_pending;
    int m_pendingHops = 0;
};
