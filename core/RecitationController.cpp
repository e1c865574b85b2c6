#include "core/RecitationController.h"

#include <algorithm>
#include <cstdio>

#include "core/PhraseTables.h"
#include "core/RecitationHost.h"

namespace {
constexpr int32_t kLastPhrase = PhraseTables::kPhraseCount - 1;
}

RecitationController::RecitationController(RecitationHost& host) : m_host(host) {}

std::string RecitationController::ClipPath(const std::string& moduleDirectory, int32_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, "V%2.2d.KVV", static_cast<int>(n));
    return moduleDirectory + name;
}

int32_t RecitationController::ScaledTime(int32_t n, int32_t k) const
{
    const int32_t t = PhraseTables::CharacterTime(n, k);
    if (m_options.speedSwitch == 0) return t;
    // 64-bit so that a hand-edited speed value cannot overflow.
    return static_cast<int32_t>(static_cast<int64_t>(t) * m_options.speedValue / 10);
}

int32_t RecitationController::StartClip()
{
    if (!m_host.LoadVoiceClip(ClipPath(m_host.ModuleDirectory(), m_nCurrentPhrase))) return 0;
    if (m_host.OpenOutput(11025, 16, 1) != 0) return 0;
    if (!m_host.Play()) {
        m_host.CloseOutput();
        return 0;
    }
    return 1;
}

void RecitationController::OnStart()
{
    m_nCurrentPhrase = m_nStartPhrase;
    m_nState = Starting;
    m_nStopRequest = 0;
    if (m_options.maximizeOption == 1 && !m_host.IsMaximized())
        m_host.Maximize();
    else
        m_host.InvalidateView();
    m_host.SetTimer(StartTimer, kStartDelay);
}

void RecitationController::OnStop()
{
    m_host.ResetOutput();
    m_nStopRequest = 1;
}

void RecitationController::OnTimer(int32_t id)
{
    switch (id) {
    case StartTimer:
        m_host.KillTimer(StartTimer);
        if (m_nCurrentPhrase > kLastPhrase) {
            EndRecitation();
            return;
        }
        if (!StartClip()) {
            EndRecitation();
            return;
        }
        m_nState = Reciting;
        m_nCharIndex = 0;
        m_bPassOpen = true;
        m_nPhrasesHeard = 0;
        m_host.PassStarted();
        m_host.HighlightChar(m_nCurrentPhrase, 0);
        m_host.SetTimer(CharTimer, ScaledTime(m_nCurrentPhrase, 0));
        return;
    case CharTimer:
        m_host.KillTimer(CharTimer);
        if (m_nState == Idle) return;
        ++m_nCharIndex;
        if (m_nCharIndex >= PhraseTables::CharacterCount(m_nCurrentPhrase)) return;
        m_host.HighlightChar(m_nCurrentPhrase, m_nCharIndex);
        m_host.SetTimer(CharTimer, ScaledTime(m_nCurrentPhrase, m_nCharIndex));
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
    m_host.CloseOutput();
    m_host.EraseColumn(m_nCurrentPhrase);
    if (m_nStopRequest == 1) {
        EndRecitation();
        return;
    }
    ++m_nPhrasesHeard;
    if (m_nCurrentPhrase >= m_nLastPhrase) {
        EndPass(true);
        if (m_options.repeatOption == 1) {
            m_nCurrentPhrase = m_nStartPhrase;
            m_nState = Starting;
            m_host.SetTimer(StartTimer, kStartDelay);
            m_host.InvalidateView();
        } else {
            EndRecitation();
        }
        return;
    }
    ++m_nCurrentPhrase;
    const int32_t cols = m_host.ColumnCount();
    // From memory nothing is drawn ahead: a character shows when it is spoken.
    if (m_nCurrentPhrase >= 3 && !MemoryMode()) {
        const int32_t m = m_nCurrentPhrase + cols - 4;
        if (m <= m_nLastPhrase) m_host.DrawColumn(m);
    }
    if (!MemoryMode() && !PhraseOnPage(m_nCurrentPhrase, cols)) m_host.DrawColumn(m_nCurrentPhrase);
    if (!StartClip()) {
        EndRecitation();
        return;
    }
    m_nCharIndex = 0;
    m_host.HighlightChar(m_nCurrentPhrase, 0);
    m_host.SetTimer(CharTimer, ScaledTime(m_nCurrentPhrase, 0));
}

void RecitationController::EndRecitation()
{
    if (m_bPassOpen) EndPass(false);
    m_nState = Idle;
    if (m_options.maximizeOption == 1)
        m_host.Restore();
    else
        m_host.InvalidateView();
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
