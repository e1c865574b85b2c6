#pragma once
// Recordings that stand in for a learner chanting, made here, with where
// each character was truly begun. The chant is either the program's own
// voice clips (with their knock, or the voice alone), stretched to another pace as the program stretches them and
// cut at each character's time, or plain synthetic syllables (a voiced tone
// with a breath of consonant in front, no knock); every interval between two
// characters is then moved a little at random, as a person never keeps
// exact time, one phrase may start late and one character may be held long;
// the room adds a faint noise and a little reverberation.
//
// All in 16-bit samples at 11025 per second; deterministic for a seed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/VoiceProcessing.h"
#include "core/PhraseTables.h"

namespace learner {

inline constexpr int kRate = 11025;

inline int64_t MsToSamples(double ms) { return static_cast<int64_t>(std::llround(ms * kRate / 1000.0)); }

struct Plan {
    int first = 0;
    int last = 53;
    int speed = 13;          // tenths of the clips' own duration
    int leadInMs = 600;      // silence before the first character
    int jitterMs = 25;       // each interval moved by up to this much, either way
    int latePhrase = -1;     // this phrase starts lateMs later than its time
    int lateMs = 0;
    int holdPhrase = -1;     // character holdChar of this phrase is held holdMs longer
    int holdChar = 0;
    int holdMs = 0;
    int tailMs = 1500;       // silence after the last character's time
    bool synthetic = false;  // synthetic syllables rather than the clips
    std::string clipDir;     // where V00.KVV .. V53.KVV lie
    // V: the clips with their soft knock at each character; W: the voice
    // alone, as a learner would chant without a wooden fish.
    char clipLetter = 'V';
    double noiseDbfs = -55;  // room noise, RMS
    double reverb = 0.25;    // the reverberation's level against the voice
    uint32_t seed = 1;
};

struct Voice {
    std::vector<int16_t> samples;
    // Per character of the passage, in order: the sample where it begins.
    std::vector<int64_t> onsets;
    // Per character: its phrase, and per phrase of the passage its first
    // character's place in onsets.
    std::vector<int> phraseOf;
    std::vector<size_t> firstOfPhrase;
};

class Random {
public:
    explicit Random(uint32_t seed) : m_x(seed * 2654435761u + 0x9E3779B9u) {}
    // Uniform in [0, 1).
    double Next()
    {
        m_x ^= m_x << 13;
        m_x ^= m_x >> 17;
        m_x ^= m_x << 5;
        return (m_x >> 8) / 16777216.0;
    }
    double Between(double lo, double hi) { return lo + (hi - lo) * Next(); }
    // Roughly normal, mean 0, deviation 1.
    double Gauss()
    {
        double s = 0;
        for (int i = 0; i < 12; ++i) s += Next();
        return s - 6;
    }

private:
    uint32_t m_x;
};

// The samples of a clip file, without its 4-byte length; empty when it
// cannot be read.
inline std::vector<int16_t> ReadClip(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4) return {};
    std::vector<int16_t> out((bytes.size() - 4) / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 + 2 * i]) |
                                      static_cast<uint8_t>(bytes[5 + 2 * i]) << 8);
    return out;
}

// One syllable of about the given length: a breath of noise, then a voiced
// tone on a low pitch with a few formants, rising in 12 ms and fading over
// its last 40 ms. Peak about -14 dBFS.
inline std::vector<double> SyntheticSyllable(int64_t length, Random& random)
{
    constexpr double kPi = 3.141592653589793;
    std::vector<double> out(static_cast<size_t>(std::max<int64_t>(length, 1)));
    const int64_t breath = MsToSamples(random.Between(0, 25));
    const double f0 = random.Between(95, 125);
    const double formant[3] = {random.Between(400, 800), random.Between(1000, 1800), 2600};
    const int64_t attack = MsToSamples(12), release = MsToSamples(40);
    double phase = 0;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        if (i < breath) {
            v = 0.15 * random.Gauss() * (static_cast<double>(i) / std::max<int64_t>(breath, 1));
        } else {
            const int64_t j = i - breath;
            const double env = std::min(1.0, static_cast<double>(j) / attack) *
                               std::min(1.0, static_cast<double>(length - i) / release);
            phase += 2 * kPi * f0 * (1 + 0.01 * std::sin(2 * kPi * 5 * t)) / kRate;
            for (int h = 1; h * f0 < 3500; ++h) {
                double g = 0;
                for (double f : formant) g += std::exp(-std::pow((h * f0 - f) / 180.0, 2));
                v += (g + 0.05) / h * std::sin(h * phase);
            }
            v *= env * 0.5;
        }
        out[static_cast<size_t>(i)] = v;
    }
    return out;
}

// A small room: four combs and two all-passes (a Schroeder reverberator)
// tuned to about 0.3 s, mixed in at the given level.
inline void AddRoom(std::vector<double>& x, double level)
{
    if (level <= 0) return;
    const int combs[4] = {347, 389, 431, 467};
    const double rt60 = 0.3;
    std::vector<double> wet(x.size(), 0.0);
    for (int d : combs) {
        const double g = std::pow(10.0, -3.0 * d / (rt60 * kRate));
        std::vector<double> y(x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i) y[i] = x[i] + (i >= static_cast<size_t>(d) ? g * y[i - d] : 0.0);
        for (size_t i = 0; i < x.size(); ++i) wet[i] += y[i] * 0.25;
    }
    for (int d : {113, 37}) {
        const double g = 0.7;
        std::vector<double> y(wet.size(), 0.0);
        for (size_t i = 0; i < wet.size(); ++i) {
            const double delayedIn = i >= static_cast<size_t>(d) ? wet[i - d] : 0.0;
            const double delayedOut = i >= static_cast<size_t>(d) ? y[i - d] : 0.0;
            y[i] = -g * wet[i] + delayedIn + g * delayedOut;
        }
        wet.swap(y);
    }
    // The tail's energy against the voice's, whatever the tuning gives.
    double dry = 0, tail = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        dry += x[i] * x[i];
        tail += wet[i] * wet[i];
    }
    const double gain = tail > 0 ? level * std::sqrt(dry / tail) : 0;
    for (size_t i = 0; i < x.size(); ++i) x[i] += gain * wet[i];
}

inline Voice Make(const Plan& plan)
{
    Random random(plan.seed);
    Voice v;
    std::vector<double> track(static_cast<size_t>(MsToSamples(plan.leadInMs)), 0.0);
    const int64_t back = MsToSamples(10);  // a cut falls this far before a character's time
    for (int n = plan.first; n <= plan.last; ++n) {
        const int count = PhraseTables::CharacterCount(n);
        // Character times in the clip as recorded, and the slots they get
        // at the learner's pace.
        std::vector<int64_t> starts;
        int64_t ms = 0;
        for (int k = 0; k <= count; ++k) {
            starts.push_back(MsToSamples(static_cast<double>(ms)));
            if (k < count) ms += PhraseTables::CharacterTime(n, k);
        }
        std::vector<double> clip;
        if (!plan.synthetic) {
            char name[16];
            std::snprintf(name, sizeof name, "/%c%02d.KVV", plan.clipLetter, n);
            const std::vector<int16_t> raw = ReadClip(plan.clipDir + name);
            clip.assign(raw.begin(), raw.end());
            for (double& s : clip) s /= 32768.0;
        }
        if (n == plan.latePhrase) track.insert(track.end(), static_cast<size_t>(MsToSamples(plan.lateMs)), 0.0);
        v.firstOfPhrase.push_back(v.onsets.size());
        for (int k = 0; k < count; ++k) {
            const int64_t slot = (starts[k + 1] - starts[k]) * plan.speed / 10;
            std::vector<double> piece;
            if (plan.synthetic) {
                piece.assign(static_cast<size_t>(back), 0.0);
                const std::vector<double> syllable = SyntheticSyllable(slot * 3 / 4, random);
                piece.insert(piece.end(), syllable.begin(), syllable.end());
            } else {
                // The character's part of the clip, from just before its
                // time, stretched to its slot as the program stretches a
                // clip: the syllable begins where it began.
                std::vector<int16_t> part;
                for (int64_t i = starts[k] - back; i < starts[k + 1] - back; ++i) {
                    const double x = i >= 0 && i < static_cast<int64_t>(clip.size()) ? clip[static_cast<size_t>(i)] : 0.0;
                    part.push_back(static_cast<int16_t>(std::lround(x * 32768.0)));
                }
                std::vector<int16_t> stretched(static_cast<size_t>(std::max<int64_t>(slot, 1)), 0);
                StretchSamples(part.data(), stretched.data(), static_cast<int32_t>(part.size()),
                               static_cast<int32_t>(stretched.size()));
                for (int16_t x : stretched) piece.push_back(x / 32768.0);
            }
            int64_t interval = slot + MsToSamples(random.Between(-plan.jitterMs, plan.jitterMs));
            if (n == plan.holdPhrase && k == plan.holdChar) interval += MsToSamples(plan.holdMs);
            interval = std::max<int64_t>(interval, MsToSamples(120));
            // Shorter than the piece: its end (the breath before the next
            // character) is cut, with a short fade.
            if (static_cast<int64_t>(piece.size()) > interval) {
                piece.resize(static_cast<size_t>(interval));
                const size_t fade = std::min<size_t>(piece.size(), 110);
                for (size_t i = 0; i < fade; ++i) piece[piece.size() - 1 - i] *= static_cast<double>(i) / fade;
            }
            piece.resize(static_cast<size_t>(interval), 0.0);
            v.onsets.push_back(static_cast<int64_t>(track.size()) + back);
            v.phraseOf.push_back(n);
            track.insert(track.end(), piece.begin(), piece.end());
        }
    }
    track.insert(track.end(), static_cast<size_t>(MsToSamples(plan.tailMs)), 0.0);
    AddRoom(track, plan.reverb);
    // Room noise: white noise through a gentle low-pass, at its RMS level.
    std::vector<double> noise(track.size());
    double lp = 0, power = 0;
    for (double& s : noise) {
        lp = 0.85 * lp + 0.15 * random.Gauss();
        s = lp;
        power += s * s;
    }
    const double gain = std::pow(10.0, plan.noiseDbfs / 20) / std::sqrt(power / std::max<size_t>(noise.size(), 1));
    v.samples.resize(track.size());
    for (size_t i = 0; i < track.size(); ++i)
        v.samples[i] = static_cast<int16_t>(std::clamp(std::lround((track[i] + gain * noise[i]) * 32768.0), -32768L, 32767L));
    return v;
}

// The learner's pace over one phrase, in characters per minute: its
// characters' onsets from the first to the last.
inline double TruePace(const Voice& v, size_t phraseIndex)
{
    const size_t from = v.firstOfPhrase[phraseIndex];
    const size_t to = phraseIndex + 1 < v.firstOfPhrase.size() ? v.firstOfPhrase[phraseIndex + 1] : v.onsets.size();
    if (to - from < 2) return 0;
    const double spanMs = (v.onsets[to - 1] - v.onsets[from]) * 1000.0 / kRate;
    return 60000.0 * static_cast<double>(to - from - 1) / spanMs;
}

}  // namespace learner
