#pragma once
// What the recitation controller asks of the window that hosts it. The main
// frame implements it over Qt, SDL and the background view; tests implement
// it on a simulated clock.
#include <cstdint>
#include <string>

#include "core/AudioClock.h"
#include "core/ClipPlan.h"

class RecitationHost {
public:
    virtual ~RecitationHost() = default;

    // Numbered window timers; setting a running one restarts it.
    virtual void SetTimer(int32_t id, int32_t milliseconds) = 0;
    virtual void KillTimer(int32_t id) = 0;

    // Reads one voice clip into the wave device and processes it with the
    // current options; non-zero when it is ready to play.
    virtual int32_t LoadVoiceClip(const std::string& path) = 0;
    // The same, built into the block the plan asks for while the learner
    // chants; layout says where its parts lie. Non-zero when it is ready.
    virtual int32_t LoadPracticeClip(const std::string& path, const ClipPlan& plan, ClipLayout& layout) = 0;
    // Asks for the clip at path to be made ready ahead, away from the GUI
    // thread, for the LoadVoiceClip that will follow.
    virtual void PrepareVoiceClip(const std::string& /*path*/) {}
    // The wave device: 0 from OpenOutput when open; non-zero from Play when
    // the whole buffer is queued, behind any block still playing and heard
    // no earlier than the clock's position notBeforeUs (-1: as soon as it
    // can be). A clip-done notification follows for every queued block, in
    // order, when its last sample has been heard or at once after
    // ResetOutput; never inside one of these calls.
    virtual uint32_t OpenOutput(int32_t samplesPerSecond, int32_t bitsPerSample,
                                int32_t channels) = 0;
    virtual int32_t Play(int64_t notBeforeUs) = 0;
    virtual uint32_t ResetOutput() = 0;
    virtual void CloseOutput() = 0;
    // Where the queued sound stands for the listener.
    virtual AudioClock& Clock() = 0;

    // The column operations of the background view; they draw at once.
    virtual int32_t ColumnCount() = 0;
    virtual void EraseColumn(int32_t n) = 0;
    virtual void DrawColumn(int32_t n) = 0;
    virtual void HighlightChar(int32_t n, int32_t k) = 0;
    // A full repaint later, in the layout of the recitation state of then.
    virtual void InvalidateView() = 0;

    // The main window's show state.
    virtual bool IsMaximized() = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;

    virtual void ShowTitle(const std::string& pictureName, const std::string& soundName) = 0;
    virtual void HideTitle() = 0;
    virtual void ShowOverlay() = 0;

    // Where the clips lie, with its trailing separator.
    virtual std::string ModuleDirectory() = 0;

    // The record of practice. A pass through the passage begins when its
    // first clip is first heard and ends at the passage's last phrase (completed), or at a
    // stop or a failure; phrasesHeard counts its clips heard to their end.
    virtual void PassStarted() {}
    virtual void PassEnded(int32_t /*firstPhrase*/, int32_t /*lastPhrase*/, int32_t /*phrasesHeard*/,
                           bool /*completed*/) {}

    // The recitation has ended, whichever way: the state is idle again.
    virtual void RecitationEnded() {}

    // Timers the controller does not know.
    virtual void DefaultTimerHandling(int32_t /*id*/) {}
};
