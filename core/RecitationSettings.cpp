/*
 * Moves recitation settings between the profile and their structs. One table pairs each stored
 * option with its field, and both the reading loop and the span given to callers go through it, so
 * they cover the same options. The passage travels separately, as two integers that are judged
 * together when read.
 */
#include "core/RecitationSettings.h"

namespace {

// An option missing here keeps its default from RecitationOptions, whatever the profile holds.
constexpr StoredOption kStored[] = {
    {&Option::kMaximize, &RecitationOptions::maximizeOption},
    {&Option::kEchoTimes, &RecitationOptions::echoTimes},
    {&Option::kEchoLevel, &RecitationOptions::echoLevel},
    {&Option::kEchoSwitch, &RecitationOptions::echoSwitch},
    {&Option::kSpeedValue, &RecitationOptions::speedValue},
    {&Option::kSpeedSwitch, &RecitationOptions::speedSwitch},
    {&Option::kPauseValue, &RecitationOptions::pauseValue},
    {&Option::kMemory, &RecitationOptions::memoryOption},
    {&Option::kCallAndResponse, &RecitationOptions::callAndResponseOption},
    {&Option::kVoiceOff, &RecitationOptions::voiceOffOption},
    {&Option::kBeat, &RecitationOptions::beatOption},
    {&Option::kBeatLevel, &RecitationOptions::beatLevel},
};

}  // namespace

// The span views a static array, so it stays valid after the call.
std::span<const StoredOption> StoredRecitationOptions() { return kStored; }

RecitationOptions ReadRecitationOptions(Profile& profile)
{
    RecitationOptions o;
    for (const StoredOption& s : kStored) o.*s.field = s.spec->Read(profile);
    o.repeatOption = 0;
    return o;
}

Passage ReadPassage(Profile& profile)
{
    // Unclamped: a stored end outside the sutra makes the whole passage invalid.
    return ValidPassage(profile.GetProfileInt(Option::kFirstPhrase.section, Option::kFirstPhrase.key,
                                              Option::kFirstPhrase.defaultValue),
                        profile.GetProfileInt(Option::kLastPhrase.section, Option::kLastPhrase.key,
                                              Option::kLastPhrase.defaultValue));
}

// The two ends are not compared here; ReadPassage puts the pair through ValidPassage.
void WritePassage(Profile& profile, const Passage& passage)
{
    Option::kFirstPhrase.Write(profile, passage.first);
    Option::kLastPhrase.Write(profile, passage.last);
}
