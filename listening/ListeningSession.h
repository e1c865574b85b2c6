#pragma once
// The microphone while a recitation runs: what it hears goes into the
// recording of each pass as it comes, and, when the highlight follows the
// learner, through the onset detector to the follower, whose every step the
// window turns into a character lit.
//
// The capture fills a ring on the audio thread and wakes the window; the
// window drains it on the GUI thread (Drain), where the detector and the
// follower run; the recording is written on its writer's own thread. What
// is heard before a pass begins (Start's moment of quiet, the wait between
// two passes) is kept, up to kLeadInSamples, and goes into that pass's
// recording ahead of it, so that a learner who starts at once loses nothing.
//
// No Qt: the window names the files and says in words what went wrong.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/CaptureRing.h"
#include "listening/Follower.h"
#include "listening/OnsetDetector.h"
#include "listening/RecordingTags.h"
#include "listening/RecordingWriter.h"

class VoiceBuffer;

class ListeningSession {
public:
    static constexpr int kRate = 11025;
    static constexpr int64_t kLeadInSamples = 2 * kRate;
    // No sound from the microphone for this long: it is gone.
    static constexpr int64_t kSilentDeviceNs = 1500 * 1000000LL;

    enum class Trouble {
        None,
        NoMicrophone,        // no input device at all
        NoSuchMicrophone,    // the settings name a device number that is not there
        MicrophoneBusy,      // it could not be opened
        MicrophoneLost,      // it stopped delivering while recording
        CannotCreate,        // the recording file could not be made
        CannotWrite,         // writing it failed (the disk full)
    };

    // One character lit because the learner began it.
    struct Step {
        int place;              // in the passage
        int64_t onsetSample;    // where they began it, in samples since Begin
        int64_t decidedSample;  // how far the capture had come when it was taken
        int64_t litNs = 0;      // when the window had lit it (steady clock), 0 until it says
    };

    explicit ListeningSession(VoiceBuffer& voice);
    ~ListeningSession();
    ListeningSession(const ListeningSession&) = delete;
    ListeningSession& operator=(const ListeningSession&) = delete;

    // Called on the audio thread when samples are waiting: it must only ask
    // the GUI thread to call Drain.
    void SetWake(std::function<void()> wake);
    // The follower took an onset: steps characters (1, or 2 where one let go
    // turned out to begin a character) are begun.
    void SetOnAdvance(std::function<void(int steps)> onAdvance) { m_onAdvance = std::move(onAdvance); }

    // A recitation starts: the microphone opens. False, with the reason,
    // when it cannot; the recitation goes on without it.
    bool Begin(bool record, bool follow, Trouble* trouble);
    bool Active() const { return m_active; }
    bool Recording() const { return m_record; }
    bool Following() const { return m_follow; }

    // A pass through the passage begins: its recording opens at path (when
    // recording) and the follower starts at the passage's first character.
    // False when the file cannot be made; the pass goes on unrecorded.
    bool PassStarted(const std::string& path, RecordingTags tags, const Follower::Passage& passage,
                     Trouble* trouble);
    // The pass ended: its recording is closed. The file name written (also
    // when the recording was cut short), or empty when there was none.
    std::string PassEnded();
    // The recitation ended: the microphone closes, a recording still open
    // is closed.
    void End();

    // Takes what the capture has brought. Safe to call at any time.
    void Drain();
    // The trouble that came up while recording, once; None when all is well.
    // nowNs: the steady clock, to see whether the microphone is still there.
    Trouble Check(int64_t nowNs);

    // The follower of the pass under way; null when not following.
    const Follower* CurrentFollower() const { return m_follower.get(); }
    const std::vector<Step>& Steps() const { return m_steps; }
    void MarkLit(int64_t nowNs);
    // When the capture brought a sample: the steady clock, in nanoseconds,
    // at which it was heard (its chunk's arrival, less the samples after it).
    std::optional<int64_t> HeardAtNs(int64_t sample) const;
    // Samples taken since Begin.
    int64_t SamplesTaken() const { return m_taken; }

private:
    void Take(const int16_t* samples, size_t count);
    void Follow(const Onset& onset);
    void CloseRecording();

    VoiceBuffer& m_voice;
    CaptureRing m_ring;
    std::function<void(int)> m_onAdvance;
    bool m_active = false;
    bool m_record = false;
    bool m_follow = false;
    int64_t m_taken = 0;
    int64_t m_lastArrivalNs = 0;
    uint64_t m_lostSeen = 0;
    Trouble m_trouble = Trouble::None;

    std::vector<int16_t> m_leadIn;  // heard before the pass began
    RecordingWriter m_writer;
    std::string m_fileName;

    OnsetDetector m_detector;
    std::vector<Onset> m_onsets;
    std::unique_ptr<Follower> m_follower;
    std::vector<Step> m_steps;

    struct Arrival {
        int64_t endSample;
        int64_t ns;
    };
    std::deque<Arrival> m_arrivals;  // the last few seconds
};
