#pragma once
// The sample buffer of the current voice clip and the wave-output device
// that plays it. (Placeholder until the audio subsystem lands: every
// operation fails, so a recitation ends quietly.)
#include <cstdint>

#include "app/Profile.h"
#include "audio/WaveNotifyTarget.h"

class CWave {
public:
    explicit CWave(Profile& profile) : m_profile(profile) {}
    virtual ~CWave() = default;

    virtual uint32_t OpenOutput(WaveNotifyTarget*, int32_t, int32_t, int32_t) { return 2; }
    virtual int32_t Play() { return 0; }
    virtual uint32_t ResetOutput() { return 0; }
    virtual void CloseOutput() {}

private:
    Profile& m_profile;
};
