#include "core/RecitationSettings.h"

#include <algorithm>

#include "core/SettingKeys.h"

namespace {

int32_t Clamped(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

RecitationOptions ReadRecitationOptions(Profile& profile)
{
    using namespace Setting;
    RecitationOptions o;
    o.maximizeOption = Clamped(profile.GetProfileInt(kReading, kMaximized, 0), 0, 1);
    o.echoTimes = Clamped(profile.GetProfileInt(kEcho, kTimes, 3), 1, 6);
    o.echoLevel = Clamped(profile.GetProfileInt(kEcho, kLevel, 5), 1, 6);
    o.echoSwitch = Clamped(profile.GetProfileInt(kEcho, kEnable, 0), 0, 1);
    o.speedValue = Clamped(profile.GetProfileInt(kSpeed, kVal, 10), 10, 20);
    o.speedSwitch = Clamped(profile.GetProfileInt(kSpeed, kEnable, 0), 0, 1);
    o.pauseValue = Clamped(profile.GetProfileInt(kPause, kVal, 0), 0, 20);
    o.repeatOption = 0;
    o.memoryOption = Clamped(profile.GetProfileInt(kPractice, kMemory, 0), 0, 1);
    return o;
}

Passage ReadPassage(Profile& profile)
{
    using namespace Setting;
    const Passage whole;
    return ValidPassage(profile.GetProfileInt(kPractice, kFirstPhrase, whole.first),
                        profile.GetProfileInt(kPractice, kLastPhrase, whole.last));
}

void WritePassage(Profile& profile, const Passage& passage)
{
    using namespace Setting;
    profile.WriteProfileInt(kPractice, kFirstPhrase, passage.first);
    profile.WriteProfileInt(kPractice, kLastPhrase, passage.last);
}
