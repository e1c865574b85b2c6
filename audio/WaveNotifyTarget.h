#pragma once
// Where the wave device reports a finished buffer. The outputs call it on
// the GUI thread, from the event loop rather than inside a call of theirs;
// it must only queue an event for the controller and return.
class WaveNotifyTarget {
public:
    virtual ~WaveNotifyTarget() = default;
    virtual void PostWaveDone() = 0;
};
