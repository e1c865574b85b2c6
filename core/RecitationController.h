#pragma once
// Runs a recitation: plays each phrase's clip in turn and highlights its
// characters one after another while it sounds. Driven only by events on the
// GUI thread: Start, Stop, the numbered timers and the clip-done notification.
//
// Phrase follows phrase without a gap: while a clip plays, the next one is
// loaded and queued behind it. The characters light on the audio clock: the
// character timer is aimed at the moment the listener reaches a character's
// scaled time in its clip, and at the moment the playing block has been
// heard to its end, when the next phrase takes over.
//
// While the learner chants (call and response, the voice off, the beat) a
// phrase's block is built to a plan: its characters light once in the
// voice's part and, with call and response, once more in the silent repeat
// behind it.
#include <cstdint>
#include <string>

#include "core/ClipPlan.h"
#include "core/Passage.h"
#include "core/RecitationOptions.h"
#include "core/RecitationStateSource.h"

class RecitationHost;

class RecitationController : public RecitationStateSource {
public:
    enum State : int32_t { Idle = 0, Starting = 1, Reciting = 2 };
    enum Timer : int32_t {
        StartTimer = 10,
        // While the start timer runs: queues the first clip as soon as the
        // output plays, aimed to be heard when the start timer ends.
        CueTimer = 11,
        CharTimer = 20,
        TitleTimer = 30,
        TitleEndTimer = 31,
        ShowOverlayTimer = 40,
    };
    static constexpr int32_t kStartDelay = 300;
    static constexpr int32_t kTitleDelay = 200;
    static constexpr int32_t kTitleDuration = 6000;
    static constexpr int32_t kOverlayDelay = 300;
    static constexpr int32_t kCuePoll = 10;

    explicit RecitationController(RecitationHost& host);

    void OnStart();
    void OnStop();
    void OnTimer(int32_t id);
    void OnClipDone();
    void EndRecitation();
    // 1 when the current phrase's clip is queued, 0 on any failure.
    int32_t StartClip();
    // The character time, lengthened by the speed value when the speed
    // switch is on.
    int32_t ScaledTime(int32_t n, int32_t k) const;

    // "V%2.2d.KVV" of phrase n in the given directory.
    static std::string ClipPath(const std::string& moduleDirectory, int32_t n);
    // "W%2.2d.KVV": the same voice without the soft knock at each character,
    // recited under the wooden-fish beat.
    static std::string VoiceOnlyClipPath(const std::string& moduleDirectory, int32_t n);

    int32_t RecitationState() const override { return m_nState; }
    int32_t CurrentPhrase() const override { return m_nCurrentPhrase; }
    int32_t StopRequest() const { return m_nStopRequest; }
    int32_t StartPhrase() const override { return m_nStartPhrase; }
    int32_t LastPhrase() const override { return m_nLastPhrase; }
    bool MemoryMode() const override { return m_options.memoryOption == 1; }
    // The learner chants alone: the characters light on their times, no
    // voice sounds.
    // 追唱 has the voice off too: where the learner cannot be heard, the
    // characters light at the voice's times, without it.
    bool VoiceOff() const { return m_options.voiceOffOption == 1 || m_options.followOption == 1; }
    // The voice off and from memory: a character shows once its time is over.
    bool RevealsAfterItsTime() const { return VoiceOff() && MemoryMode(); }
    // Any of the options under which the learner chants is on: the blocks
    // are built to a plan (PlanClip) rather than played as the clips are.
    bool Chanting() const;
    // The block phrase n gets; first: the first phrase of a pass.
    ClipPlan PlanClip(int32_t n, bool first) const;
    // The character lit last; -1 until the clip's first sample is heard,
    // the character count once the last one's time has run out.
    int32_t CharIndex() const { return m_nCharIndex; }
    // 0 in the voice's part of the block, 1 in the silent repeat.
    int32_t Part() const { return m_nPart; }
    // The phrase queued behind the current one, or -1.
    int32_t PhraseQueuedAhead() const { return m_nAheadPhrase; }

    // Following the learner (追唱): the voice is silent and no clip plays;
    // each step of the learner lights the next character, and the phrase
    // after it once the phrase is through; where they pause, the highlight
    // waits. The pass is complete once the passage's last character has had
    // its time. Taken only when idle; the host says at Start whether it can
    // listen, and without it the recitation goes on as the options say.
    bool SetFollowing(bool following);
    bool Following() const { return m_bFollowing; }
    void OnLearnerSteps(int32_t steps);

    // The passage the next recitation runs through; taken only when idle.
    bool SetPassage(const Passage& passage);
    Passage CurrentPassage() const { return {m_nStartPhrase, m_nLastPhrase}; }
    // Clips of the pass under way that were heard to their end.
    int32_t PhrasesHeard() const { return m_nPhrasesHeard; }

    RecitationOptions& Options() { return m_options; }
    const RecitationOptions& Options() const { return m_options; }

private:
    void EndPass(bool completed);
    bool PhraseOnPage(int32_t n, int32_t cols) const;
    // Where a queued block lies on the audio clock.
    struct Block {
        int64_t startUs = 0;
        int64_t endUs = 0;
        // Where the voice's part and the silent repeat begin.
        int64_t partStartUs[2] = {0, 0};
        int32_t parts = 1;
    };
    // Loads and queues the clip of phrase n, heard no earlier than
    // notBeforeUs; the block's place on the clock goes into block. first:
    // the first phrase of a pass.
    bool QueueClip(int32_t n, bool first, Block& block, int64_t notBeforeUs = -1);
    // A run or a repetition begins: the start timer and the first clip's cue.
    void BeginStarting();
    void OnCue();
    // The pass's first sound has been heard: it counts from here.
    void NoteSounded();
    // Loads the next phrase's clip and queues it behind the current one.
    void QueueAhead();
    // The current block has been heard to its end, or handed back.
    void RetireBlock();
    // Lights the characters whose time has come, moves on to the queued
    // phrase when the current block has been heard, and aims the character
    // timer at the next of these moments.
    // fromTimer: the character timer fired, so a clock that has not moved
    // since it was aimed stands still.
    void Pace(bool fromTimer);
    // The moment of step k of a part: character k lights (k may be the
    // count: the last one's time out).
    int64_t StepUs(int32_t part, int32_t k) const;
    // What the view shows at that step.
    void Step(int32_t part, int32_t k);
    // Microseconds from the start of the clip to the moment character k of
    // phrase n lights (k may be the count: its last character's time out).
    int64_t CharacterOffsetUs(int32_t n, int32_t k) const;
    void CloseOutputIfOpen();
    // The phrase after the current one comes up: its column drawn where the
    // page needs it. False at the end of the passage.
    bool NextPhrase();
    // The learner's pass is through its last character's time.
    void FollowedPassDone();
    // The pass reached the passage's end: again from its start with the
    // repeat option, otherwise the recitation ends.
    void PassCompleted();

    RecitationHost& m_host;
    int32_t m_nState = Idle;
    int32_t m_nStopRequest = 0;
    int32_t m_nStartPhrase = 0;
    int32_t m_nCurrentPhrase = 0;
    int32_t m_nCharIndex = 0;
    int32_t m_nPart = 0;
    // A phrase whose column stays after its block, until the next one's
    // first character shows; -1 for none.
    int32_t m_nLingering = -1;
    int32_t m_nLastPhrase = PhraseTables::kPhraseCount - 1;
    // The record of the pass under way: open from its first sound to its
    // end; a pass whose first clip is queued but not heard yet is pending.
    bool m_bPassOpen = false;
    bool m_bPassPending = false;
    // The first clip, queued by the cue before the start timer ends (its
    // result), and the steady moment it is aimed at.
    bool m_bFirstQueued = false;
    bool m_bFirstResult = false;
    int64_t m_nFirstSoundAtUs = 0;
    int32_t m_nPhrasesHeard = 0;
    RecitationOptions m_options;

    bool m_bOutputOpen = false;
    Block m_current;
    Block m_ahead;
    int32_t m_nAheadPhrase = -1;
    // Done notifications still to come for the blocks queued in this run,
    // and how many of those blocks the clock has already moved past.
    int32_t m_nPendingDone = 0;
    int32_t m_nRetiredEarly = 0;
    // The clock's reading when the character timer was last aimed.
    int64_t m_nAimedAtUs = -1;
    bool m_bFollowing = false;
};
