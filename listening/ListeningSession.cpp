/*
 * Moves microphone samples from the capture ring to the recording, the onset detector and the
 * follower. Begin opens the capture and starts the counts afresh; between PassStarted and
 * PassEnded the samples belong to that pass, before it they wait in a short store. Drain alone
 * empties the ring, and the calls that bound a pass run it first so that each chunk falls on the
 * right side. Onsets, steps and arrivals share one scale, the samples counted in m_taken. A
 * failure to close a file waits in m_trouble for Check.
 */
#include "listening/ListeningSession.h"

#include <algorithm>
#include <chrono>

#include "audio/VoiceBuffer.h"

namespace {

constexpr size_t kArrivalsKept = 65536;  // some 12 minutes of chunks

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ListeningSession::ListeningSession(VoiceBuffer& voice) : m_voice(voice) {}

ListeningSession::~ListeningSession() { End(); }

void ListeningSession::SetWake(std::function<void()> wake) { m_ring.SetWake(std::move(wake)); }

bool ListeningSession::Begin(bool record, bool follow, Trouble* trouble)
{
    End();
    if (!record && !follow) return false;
    m_ring.Reset();
    const uint32_t result = m_voice.StartCapture(m_ring);
    if (result != WaveResult::kOk) {
        if (trouble) {
            *trouble = result == WaveResult::kBadDeviceId ? Trouble::NoSuchMicrophone
                       : result == WaveResult::kNoDriver || result == WaveResult::kError ? Trouble::NoMicrophone
                                                                                         : Trouble::MicrophoneBusy;
        }
        return false;
    }
    m_active = true;
    m_record = record;
    m_follow = follow;
    m_taken = 0;
    // Counting from now gives the device the full 1.5 seconds to bring its first chunk before
    // Check takes it for lost.
    m_lastArrivalNs = SteadyNs();
    m_lostSeen = 0;
    m_trouble = Trouble::None;
    m_leadIn.clear();
    m_fileName.clear();
    m_detector.Reset();
    m_onsets.clear();
    m_follower.reset();
    m_steps.clear();
    m_arrivals.clear();
    return true;
}

bool ListeningSession::PassStarted(const std::string& path, RecordingTags tags, const Follower::Passage& passage,
                                   Trouble* trouble)
{
    if (!m_active) return false;
    Drain();
    bool opened = true;
    if (m_record) {
        CloseRecording();
        m_fileName.clear();
        // The pass begins in the file where the lead-in ends: at sample 11025 after a wait of one
        // second, at 22050 at the latest.
        tags.passStart = static_cast<int64_t>(m_leadIn.size());
        if (m_writer.Open(path, tags)) {
            m_fileName = path.substr(path.find_last_of('/') + 1);
            m_writer.Append(m_leadIn.data(), m_leadIn.size());
        } else {
            opened = false;
            if (trouble) *trouble = Trouble::CannotCreate;
        }
        m_leadIn.clear();
    }
    if (m_follow) {
        m_follower = std::make_unique<Follower>(passage);
        // What the learner began before the pass did (they may start at once).
        std::vector<Onset> waiting;
        // Moved out first, so that m_onsets is empty for the chunks to come.
        waiting.swap(m_onsets);
        for (const Onset& o : waiting) Follow(o);
    }
    return opened;
}

// Needs a follower. If Offer moves the position from 4 to 6, steps 5 and 6 both get this onset's
// sample and the callback is told 2. The steps are stored before the callback, so MarkLit can
// already find them there.
void ListeningSession::Follow(const Onset& onset)
{
    const int from = m_follower->Position();
    if (!m_follower->Offer(onset)) return;
    for (int p = from + 1; p <= m_follower->Position(); ++p) m_steps.push_back({p, onset.sample, onset.decidedAt});
    if (m_onAdvance) m_onAdvance(m_follower->Position() - from);
}

std::string ListeningSession::PassEnded()
{
    Drain();
    m_follower.reset();
    m_onsets.clear();
    // Also a recording cut short by a microphone lost or a disk full: what
    // it holds belongs to the pass.
    CloseRecording();
    // The swap hands the name out once; a second call gives an empty one.
    std::string name;
    name.swap(m_fileName);
    return name;
}

void ListeningSession::End()
{
    if (!m_active) return;
    m_voice.StopCapture();
    // What came in before the capture stopped still belongs to the pass.
    Drain();
    m_active = false;
    CloseRecording();
    m_follower.reset();
    m_leadIn.clear();
}

void ListeningSession::CloseRecording()
{
    if (!m_writer.IsOpen()) return;
    if (!m_writer.Close() && m_trouble == Trouble::None) m_trouble = Trouble::CannotWrite;
}

void ListeningSession::Drain()
{
    m_ring.TakeWake();
    static const std::vector<int16_t> kSilence(CaptureRing::kChunkSamples, 0);
    while (const CaptureRing::Chunk* c = m_ring.Front()) {
        // Samples the ring had no room for: silence in their place, so that
        // what follows keeps its time.
        for (uint32_t lost = c->lostBefore; lost > 0;) {
            // A gap longer than one chunk is filled in turns: two and a half chunks take three.
            const uint32_t n = std::min<uint32_t>(lost, static_cast<uint32_t>(kSilence.size()));
            Take(kSilence.data(), n);
            lost -= n;
        }
        Take(c->samples.data(), c->count);
        m_lastArrivalNs = c->arrivalNs;
        // Stored after Take, so that m_taken already counts this chunk and endSample marks its
        // end.
        m_arrivals.push_back({m_taken, c->arrivalNs});
        if (m_arrivals.size() > kArrivalsKept) m_arrivals.pop_front();
        m_ring.Release();
    }
}

void ListeningSession::Take(const int16_t* samples, size_t count)
{
    if (m_record) {
        if (m_writer.IsOpen()) {
            m_writer.Append(samples, count);
        } else {
            m_leadIn.insert(m_leadIn.end(), samples, samples + count);
            if (m_leadIn.size() > static_cast<size_t>(kLeadInSamples))
                m_leadIn.erase(m_leadIn.begin(), m_leadIn.end() - kLeadInSamples);
        }
    }
    m_taken += static_cast<int64_t>(count);
    if (!m_follow) return;
    // The detector is fed the same counts as m_taken and reset only in Begin, so its onsets keep
    // to that scale from pass to pass.
    const size_t before = m_onsets.size();
    m_detector.Feed(samples, count, m_onsets);
    if (m_follower) {
        // While a pass runs each onset is followed as it comes.
        for (size_t i = before; i < m_onsets.size(); ++i) Follow(m_onsets[i]);
        m_onsets.clear();
        return;
    }
    // Between passes they wait for the next one, as far back as its lead-in.
    const int64_t since = m_taken - kLeadInSamples;
    m_onsets.erase(m_onsets.begin(), std::find_if(m_onsets.begin(), m_onsets.end(),
                                                  [since](const Onset& o) { return o.sample >= since; }));
}

ListeningSession::Trouble ListeningSession::Check(int64_t nowNs)
{
    if (m_trouble != Trouble::None) {
        const Trouble t = m_trouble;
        m_trouble = Trouble::None;
        return t;
    }
    if (!m_active) return Trouble::None;
    // CloseRecording may store the same trouble again, so it is cleared and told only once.
    // Without m_record later passes go unrecorded, but following goes on.
    if (m_writer.IsOpen() && m_writer.Failed()) {
        CloseRecording();
        m_trouble = Trouble::None;
        m_record = false;
        return Trouble::CannotWrite;
    }
    // Only Drain moves the last arrival on, so the ring must have been drained lately for this to
    // be a fair test.
    if (nowNs - m_lastArrivalNs > kSilentDeviceNs) {
        // Nothing more will come: what there is stays recorded.
        m_voice.StopCapture();
        Drain();
        m_active = false;
        CloseRecording();
        m_trouble = Trouble::None;
        return Trouble::MicrophoneLost;
    }
    return Trouble::None;
}

// Goes back from the newest step to the first one already marked, so steps taken together get the
// same time.
void ListeningSession::MarkLit(int64_t nowNs)
{
    for (auto it = m_steps.rbegin(); it != m_steps.rend() && it->litNs == 0; ++it) it->litNs = nowNs;
}

// Finds the first chunk ending at or after the sample and counts back from its arrival: sample
// 8820 in a chunk ending at 11025 was heard 0.2 seconds before it. Empty for a negative sample or
// one not yet taken.
std::optional<int64_t> ListeningSession::HeardAtNs(int64_t sample) const
{
    const auto it = std::lower_bound(m_arrivals.begin(), m_arrivals.end(), sample,
                                     [](const Arrival& a, int64_t s) { return a.endSample < s; });
    if (it == m_arrivals.end() || (it == m_arrivals.begin() && sample < 0)) return std::nullopt;
    return it->ns - (it->endSample - sample) * 1000000000LL / kRate;
}
