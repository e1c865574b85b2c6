#pragma once
// Where the wave device reports a finished buffer. PostWaveDone may be
// called from the audio thread; it must only queue an event for the GUI
// thread and return.
class WaveNotifyTarget {
public:
    virtual ~WaveNotifyTarget() = default;
    virtual void PostWaveDone() = 0;
};
