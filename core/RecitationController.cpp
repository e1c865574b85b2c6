#include "core/RecitationController.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/PhraseTables.h"
#include "core/RecitationHost.h"

namespace {
constexpr int32_t kLastPhrase = PhraseTables::kPhraseCount - 1;
constexpr int32_t kSamplesPerSecond = 11025;
// A character timer that finds the clock standing still (a device that has
// stopped, which the device itself reports) looks again this much later
// rather than spinning.
constexpr int64_t kStalledRecheckMs = 20;
// A character lights once less than a millisecond of its wait is left: a
// window timer cannot aim closer, and the drawing takes about that long to
// reach the screen.
constexpr int64_t kEarlyUs = 999;
}  // namespace

RecitationController::RecitationController(RecitationHost& host) : m_host(host) {}

namespace {
std::string ClipName(const std::string& moduleDirectory, const char* format, int32_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, format, static_cast<int>(n));
    return moduleDirectory + name;
}
}  // namespace

std::string RecitationController::ClipPath(const std::string& moduleDirectory, int32_t n)
{
    return ClipName(moduleDirectory, "V%2.2d.KVV", n);
}

std::string RecitationController::VoiceOnlyClipPath(const std::string& moduleDirectory, int32_t n)
{
    return ClipName(moduleDirectory, "W%2.2d.KVV", n);
}

bool RecitationController::Chanting() const
{
    return m_options.callAndResponseOption == 1 || VoiceOff() || m_options.beatOption == 1;
}

ClipPlan RecitationController::PlanClip(int32_t n, bool first) const
{
    ClipPlan plan;
    plan.firstOfPass = first;
    plan.voice = !VoiceOff();
    plan.silentRepeat = m_options.callAndResponseOption == 1;
    plan.beat = m_options.beatOption == 1;
    if (!plan.beat) return plan;
    plan.beatLevel = m_options.beatLevel;
    // The bells open and close a recitation; a repeated one runs on until
    // it is stopped, so only its passes' openings ring.
    plan.bellBefore = first;
    plan.bellAfter = n == m_nLastPhrase && m_options.repeatOption == 0;
    for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k)
        plan.strokes.push_back(ClipPlan::SampleAtUs(CharacterOffsetUs(n, k)));
    return plan;
}

int32_t RecitationController::ScaledTime(int32_t n, int32_t k) const
{
    const int32_t t = PhraseTables::CharacterTime(n, k);
    if (m_options.speedSwitch == 0) return t;
    // 64-bit so that a hand-edited speed value cannot overflow.
    return static_cast<int32_t>(static_cast<int64_t>(t) * m_options.speedValue / 10);
}

int64_t RecitationController::CharacterOffsetUs(int32_t n, int32_t k) const
{
    // Summed in milliseconds first, as the timer chain of the times would.
    int64_t ms = 0;
    for (int32_t j = 0; j < k; ++j) ms += ScaledTime(n, j);
    return ms * 1000;
}

bool RecitationController::QueueClip(int32_t n, bool first, Block& block, int64_t notBeforeUs)
{
    ClipLayout layout;
    if (!Chanting()) {
        if (!m_host.LoadVoiceClip(ClipPath(m_host.ModuleDirectory(), n))) return false;
    } else {
        const ClipPlan plan = PlanClip(n, first);
        // Under the beat the voice comes without its own knock, so that no
        // character is struck twice.
        const std::string path = plan.beat ? VoiceOnlyClipPath(m_host.ModuleDirectory(), n)
                                           : ClipPath(m_host.ModuleDirectory(), n);
        if (!m_host.LoadPracticeClip(path, plan, layout)) return false;
    }
    // Opened at Start; should that have failed, once more here.
    if (!m_bOutputOpen) {
        if (m_host.OpenOutput(kSamplesPerSecond, 16, 1) != 0) return false;
        m_bOutputOpen = true;
    }
    if (!m_host.Play(notBeforeUs)) return false;
    AudioClock& clock = m_host.Clock();
    block.startUs = clock.LastQueuedStartUs();
    block.endUs = clock.LastQueuedEndUs();
    block.parts = std::clamp(layout.parts, 1, 2);
    for (int32_t p = 0; p < 2; ++p)
        block.partStartUs[p] =
            block.startUs + ClipPlan::UsAtSample(layout.voiceStart + (p < block.parts ? p : 0) * layout.partLength);
    ++m_nPendingDone;
    return true;
}

int32_t RecitationController::StartClip() { return QueueClip(m_nCurrentPhrase, true, m_current) ? 1 : 0; }

void RecitationController::QueueAhead()
{
    m_nAheadPhrase = -1;
    const int32_t next = m_nCurrentPhrase + 1;
    // A repetition starts with its own pause; a clip that cannot be loaded or
    // queued ends the recitation once the current block has played.
    if (next > m_nLastPhrase) return;
    if (QueueClip(next, false, m_ahead)) m_nAheadPhrase = next;
    // The one after is made ready while these two play (a chanted block is
    // built when it is queued).
    if (next + 1 <= m_nLastPhrase && !Chanting())
        m_host.PrepareVoiceClip(ClipPath(m_host.ModuleDirectory(), next + 1));
}

void RecitationController::BeginStarting()
{
    m_nState = Starting;
    m_bFirstQueued = false;
    m_bFirstResult = false;
    m_host.SetTimer(StartTimer, kStartDelay);
    if (m_nCurrentPhrase > kLastPhrase) return;
    if (!Chanting()) m_host.PrepareVoiceClip(ClipPath(m_host.ModuleDirectory(), m_nCurrentPhrase));
    m_nFirstSoundAtUs = m_host.Clock().SteadyUs() + int64_t{kStartDelay} * 1000;
    m_host.SetTimer(CueTimer, kCuePoll);
}

void RecitationController::OnCue()
{
    // Once, while the start timer runs, and only on an output that plays:
    // one that has not started yet gets the clip when the timer ends.
    if (m_nState != Starting || m_bFirstQueued || !m_bOutputOpen) return;
    AudioClock& clock = m_host.Clock();
    if (!clock.Sounding()) {
        m_host.SetTimer(CueTimer, kCuePoll);
        return;
    }
    // The position the listener reaches when the start timer ends; a device
    // whose latency is longer plays it as soon as it can.
    const int64_t aim = clock.HeardUs() + (m_nFirstSoundAtUs - clock.SteadyUs());
    m_bFirstQueued = true;
    m_bFirstResult = QueueClip(m_nCurrentPhrase, true, m_current, aim);
}

void RecitationController::NoteSounded()
{
    if (!m_bPassPending) return;
    m_bPassPending = false;
    m_bPassOpen = true;
    m_host.PassStarted();
}

void RecitationController::CloseOutputIfOpen()
{
    if (!m_bOutputOpen) return;
    m_host.CloseOutput();
    m_bOutputOpen = false;
}

void RecitationController::OnStart()
{
    // Nothing of an earlier run may light a character of this one.
    m_host.KillTimer(CharTimer);
    m_nCurrentPhrase = m_nStartPhrase;
    m_nStopRequest = 0;
    m_nAheadPhrase = -1;
    m_nLingering = -1;
    m_nPendingDone = 0;
    m_nRetiredEarly = 0;
    m_nState = Starting;
    if (m_options.maximizeOption == 1 && !m_host.IsMaximized())
        m_host.Maximize();
    else
        m_host.InvalidateView();
    // The device opens while the page shows, so the first clip does not
    // wait for it; the learner followed needs none.
    if (!m_bFollowing && !m_bOutputOpen && m_host.OpenOutput(kSamplesPerSecond, 16, 1) == 0) m_bOutputOpen = true;
    BeginStarting();
}

void RecitationController::OnStop()
{
    if (m_bFollowing) {
        // No clip whose hand-back would end it: it ends now.
        m_nStopRequest = 1;
        m_host.EraseColumn(m_nCurrentPhrase);
        EndRecitation();
        return;
    }
    m_host.ResetOutput();
    m_nStopRequest = 1;
}

int64_t RecitationController::StepUs(int32_t part, int32_t k) const
{
    return m_current.partStartUs[part] + CharacterOffsetUs(m_nCurrentPhrase, k);
}

void RecitationController::Step(int32_t part, int32_t k)
{
    const int32_t n = m_nCurrentPhrase;
    const int32_t count = PhraseTables::CharacterCount(n);
    const int32_t previousPart = m_nPart;
    m_nPart = part;
    m_nCharIndex = k;
    if (part != previousPart) {
        // The repeat: the phrase's characters light once more from the
        // first, from memory again only as their time comes.
        m_host.EraseColumn(n);
        if (!MemoryMode()) m_host.DrawColumn(n);
    }
    // Chanting alone from memory, a character shows once its time is over,
    // so that the learner checks what they have just chanted.
    if (part == 0 && RevealsAfterItsTime()) {
        if (k == 0) return;
        if (m_nLingering >= 0) {
            m_host.EraseColumn(m_nLingering);
            m_nLingering = -1;
        }
        m_host.HighlightChar(n, k - 1);
        return;
    }
    if (k < count) m_host.HighlightChar(n, k);
}

void RecitationController::Pace(bool fromTimer)
{
    // An output not playing yet: nothing is heard, so nothing lights.
    if (!m_host.Clock().Sounding()) {
        m_host.SetTimer(CharTimer, static_cast<int32_t>(kStalledRecheckMs));
        return;
    }
    const int64_t heard = m_host.Clock().HeardUs();
    if (m_nAheadPhrase >= 0 && heard + kEarlyUs >= m_current.endUs) {
        // Heard to its end: the next phrase sounds now. The block's done
        // notification, still to come, has nothing left to do.
        ++m_nRetiredEarly;
        RetireBlock();
        return;
    }
    const int32_t count = PhraseTables::CharacterCount(m_nCurrentPhrase);
    if (heard + kEarlyUs >= m_current.startUs) NoteSounded();
    // Every step whose time has come, in order, none skipped; but a part
    // that is over leaves its remaining characters unlit.
    int64_t next = std::numeric_limits<int64_t>::max();
    for (;;) {
        int32_t part = m_nPart, k = m_nCharIndex + 1;
        if (k > count) {
            if (part + 1 >= m_current.parts) break;
            ++part;
            k = 0;
        }
        int64_t at = StepUs(part, k);
        if (part + 1 < m_current.parts) {
            // The characters a part has no time left for stay unlit; its
            // last character's time runs out with it at the latest.
            const int64_t end = m_current.partStartUs[part + 1];
            if (k < count && at >= end) {
                m_nCharIndex = count - 1;
                continue;
            }
            at = std::min(at, end);
        }
        if (heard + kEarlyUs < at) {
            next = at;
            break;
        }
        Step(part, k);
    }
    if (m_nAheadPhrase >= 0) next = std::min(next, m_current.endUs);
    if (next == std::numeric_limits<int64_t>::max()) {
        // The last character stays lit until the block's done notification.
        m_host.KillTimer(CharTimer);
        return;
    }
    int64_t delayMs = std::max<int64_t>(1, (next - heard - kEarlyUs + 999) / 1000);
    if (fromTimer && heard == m_nAimedAtUs) delayMs = std::max(delayMs, kStalledRecheckMs);
    m_nAimedAtUs = heard;
    m_host.SetTimer(CharTimer, static_cast<int32_t>(std::min<int64_t>(delayMs, std::numeric_limits<int32_t>::max())));
}

void RecitationController::OnTimer(int32_t id)
{
    switch (id) {
    case StartTimer: {
        m_host.KillTimer(StartTimer);
        m_host.KillTimer(CueTimer);
        if (m_nCurrentPhrase > kLastPhrase) {
            EndRecitation();
            return;
        }
        if (m_bFollowing) {
            // Nothing lights before the learner begins.
            m_nState = Reciting;
            m_nCharIndex = -1;
            m_bPassOpen = true;
            m_nPhrasesHeard = 0;
            m_host.PassStarted();
            return;
        }
        // Queued by the cue already, or now.
        const bool queued = m_bFirstQueued ? m_bFirstResult : StartClip() == 1;
        m_bFirstQueued = false;
        if (!queued) {
            EndRecitation();
            return;
        }
        m_nState = Reciting;
        m_nCharIndex = -1;
        m_nPart = 0;
        m_nAimedAtUs = -1;
        m_bPassPending = true;
        m_nPhrasesHeard = 0;
        // Character 0 lights when the clip's first sample is heard; the next
        // clip is loaded behind it meanwhile.
        Pace(false);
        QueueAhead();
        Pace(false);
        return;
    }
    case CueTimer:
        m_host.KillTimer(CueTimer);
        OnCue();
        return;
    case CharTimer:
        m_host.KillTimer(CharTimer);
        // Only a recitation under way lights characters; Stop cuts at once.
        if (m_nState != Reciting || m_nStopRequest == 1) return;
        if (m_bFollowing) {
            FollowedPassDone();
            return;
        }
        Pace(true);
        return;
    case TitleTimer:
        m_host.KillTimer(TitleTimer);
        m_host.ShowTitle("Copyright.bmp", "Title.WAV");
        m_host.SetTimer(TitleEndTimer, kTitleDuration);
        return;
    case TitleEndTimer:
        // Only the title goes; a recitation started meanwhile runs on.
        m_host.KillTimer(TitleEndTimer);
        m_host.HideTitle();
        return;
    case ShowOverlayTimer:
        m_host.KillTimer(ShowOverlayTimer);
        m_host.ShowOverlay();
        m_host.DefaultTimerHandling(id);
        return;
    default:
        m_host.DefaultTimerHandling(id);
        return;
    }
}

void RecitationController::OnClipDone()
{
    // A block of a run that has ended, handed back as it closed.
    if (m_nPendingDone <= 0) return;
    --m_nPendingDone;
    if (m_nRetiredEarly > 0) {
        --m_nRetiredEarly;
        return;
    }
    // Handed back before it was heard to its end (Stop, or a device that
    // went away): the recitation ends with it, as for a clip that cannot be
    // played.
    if (m_host.Clock().HeardUs() < m_current.endUs) m_nStopRequest = 1;
    RetireBlock();
}

void RecitationController::RetireBlock()
{
    if (RevealsAfterItsTime() && m_nStopRequest == 0 && m_nPart == 0) {
        // The characters that were chanted show once the block is over, the
        // last among them; the column stays until the next phrase's first
        // character shows, so that the learner can check it.
        const int32_t count = PhraseTables::CharacterCount(m_nCurrentPhrase);
        for (int32_t k = std::max(m_nCharIndex, 0); k < count && StepUs(0, k) < m_current.endUs; ++k)
            m_host.HighlightChar(m_nCurrentPhrase, k);
        m_nCharIndex = count;
        m_nLingering = m_nCurrentPhrase;
    } else {
        m_host.EraseColumn(m_nCurrentPhrase);
    }
    if (m_nStopRequest == 1) {
        EndRecitation();
        return;
    }
    // Heard to its end, so heard.
    NoteSounded();
    ++m_nPhrasesHeard;
    if (m_nCurrentPhrase >= m_nLastPhrase) {
        PassCompleted();
        return;
    }
    NextPhrase();
    if (m_nAheadPhrase != m_nCurrentPhrase) {
        EndRecitation();
        return;
    }
    m_current = m_ahead;
    m_nAheadPhrase = -1;
    m_nCharIndex = -1;
    m_nPart = 0;
    Pace(false);
    QueueAhead();
    Pace(false);
}

bool RecitationController::NextPhrase()
{
    if (m_nCurrentPhrase >= m_nLastPhrase) return false;
    ++m_nCurrentPhrase;
    const int32_t cols = m_host.ColumnCount();
    // From memory nothing is drawn ahead: a character shows when it is spoken.
    if (m_nCurrentPhrase >= 3 && !MemoryMode()) {
        const int32_t m = m_nCurrentPhrase + cols - 4;
        if (m <= m_nLastPhrase) m_host.DrawColumn(m);
    }
    if (!MemoryMode() && !PhraseOnPage(m_nCurrentPhrase, cols)) m_host.DrawColumn(m_nCurrentPhrase);
    return true;
}

bool RecitationController::SetFollowing(bool following)
{
    if (m_nState != Idle) return false;
    m_bFollowing = following;
    return true;
}

void RecitationController::OnLearnerSteps(int32_t steps)
{
    if (!m_bFollowing || m_nState != Reciting || m_nStopRequest == 1) return;
    for (int32_t i = 0; i < steps; ++i) {
        if (m_nCharIndex + 1 >= PhraseTables::CharacterCount(m_nCurrentPhrase)) {
            // The phrase is through: it goes, and the next one begins.
            const int32_t done = m_nCurrentPhrase;
            if (!NextPhrase()) return;
            m_host.EraseColumn(done);
            ++m_nPhrasesHeard;
            m_nCharIndex = -1;
        }
        ++m_nCharIndex;
        m_host.HighlightChar(m_nCurrentPhrase, m_nCharIndex);
    }
    // The passage's last character begun: the pass is through once it has
    // had its time.
    if (m_nCurrentPhrase == m_nLastPhrase && m_nCharIndex + 1 == PhraseTables::CharacterCount(m_nCurrentPhrase))
        m_host.SetTimer(CharTimer, std::max<int32_t>(1, ScaledTime(m_nCurrentPhrase, m_nCharIndex)));
}

void RecitationController::FollowedPassDone()
{
    m_host.EraseColumn(m_nCurrentPhrase);
    ++m_nPhrasesHeard;
    PassCompleted();
}

void RecitationController::PassCompleted()
{
    EndPass(true);
    if (m_options.repeatOption == 1) {
        m_host.KillTimer(CharTimer);
        m_nCurrentPhrase = m_nStartPhrase;
        m_nLingering = -1;
        BeginStarting();
        m_host.InvalidateView();
    } else {
        EndRecitation();
    }
}

void RecitationController::EndRecitation()
{
    // A run that never sounded is no attempt at all: nothing is recorded.
    if (m_bPassOpen) EndPass(false);
    m_bPassPending = false;
    m_bFirstQueued = false;
    // The whole view is drawn again: nothing lingers.
    m_nLingering = -1;
    m_nState = Idle;
    m_host.KillTimer(CharTimer);
    m_host.KillTimer(CueTimer);
    m_nAheadPhrase = -1;
    m_nPendingDone = 0;
    m_nRetiredEarly = 0;
    // No sound stream is held while nobody recites.
    CloseOutputIfOpen();
    if (m_options.maximizeOption == 1)
        m_host.Restore();
    else
        m_host.InvalidateView();
    m_host.RecitationEnded();
}

bool RecitationController::SetPassage(const Passage& passage)
{
    if (m_nState != Idle) return false;
    const Passage valid = ValidPassage(passage.first, passage.last);
    m_nStartPhrase = valid.first;
    m_nLastPhrase = valid.last;
    return true;
}

void RecitationController::EndPass(bool completed)
{
    m_bPassOpen = false;
    m_host.PassEnded(m_nStartPhrase, m_nLastPhrase, m_nPhrasesHeard, completed);
}

bool RecitationController::PhraseOnPage(int32_t n, int32_t cols) const
{
    // On the page of the pass's first phrase, or brought in when the phrase
    // cols - 4 before it started. A passage that starts late in its page
    // reaches phrases that are neither, which would be highlighted with no
    // outline around them.
    if (cols <= 0) return true;
    const int32_t pageEnd = m_nStartPhrase - m_nStartPhrase % cols + cols;
    if (n < pageEnd) return true;
    const int32_t bringer = n - cols + 4;
    return bringer >= std::max<int32_t>(3, m_nStartPhrase + 1) && bringer <= n;
}
