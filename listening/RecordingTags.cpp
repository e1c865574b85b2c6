/*
 * Turns a recording's tags into one line of text and back. Text() puts the mark first and the
 * fields after it, parted by spaces; FromText() splits at the same spaces, so no value may hold
 * one. The start time stays out of that line and is handed to FromText() separately. What
 * FromText() returns has passed the range checks at its end.
 */
#include "listening/RecordingTags.h"

#include <charconv>
#include <sstream>

#include "core/OptionTable.h"

namespace {

constexpr const char* kMark = "velmora-recording=1";

// True only when the whole text is one number: from_chars stops at the first character it can't
// use, so "12x" leaves at short of end, and an empty text or an overflow sets error.
bool ReadNumber(const std::string& text, int64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

}  // namespace

std::string RecordingTags::Text() const
{
    std::ostringstream out;
    out << kMark << " first=" << first << " last=" << last << " speed=" << speed << " pause=" << pause
        << " voice=" << (voice ? 1 : 0) << " follow=" << (follow ? 1 : 0) << " passStart=" << passStart;
    return out.str();
}

std::optional<RecordingTags> RecordingTags::FromText(const std::string& text, const std::string& started)
{
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word != kMark) return std::nullopt;
    RecordingTags tags;
    tags.started = started;
    // A field that is missing keeps the default from RecordingTags, and of a field given twice the
    // last one counts.
    while (in >> word) {
        const size_t eq = word.find('=');
        int64_t value = 0;
        // Fields of a later version are passed over; a field of ours that
        // is no number makes the text no recording's.
        if (eq == std::string::npos) continue;
        const std::string key = word.substr(0, eq);
        const bool known = key == "first" || key == "last" || key == "speed" || key == "pause" || key == "voice" ||
                           key == "follow" || key == "passStart";
        if (!known) continue;
        if (!ReadNumber(word.substr(eq + 1), value)) return std::nullopt;
        if (key == "first") tags.first = static_cast<int>(value);
        if (key == "last") tags.last = static_cast<int>(value);
        if (key == "speed") tags.speed = static_cast<int>(value);
        if (key == "pause") tags.pause = static_cast<int>(value);
        if (key == "voice") tags.voice = value != 0;
        if (key == "follow") tags.follow = value != 0;
        if (key == "passStart") tags.passStart = value;
    }
    // A passage within the sutra and values the options can take, or none.
    if (!Option::kFirstPhrase.Holds(tags.first) || !Option::kLastPhrase.Holds(tags.last) || tags.first > tags.last)
        return std::nullopt;
    if (!Option::kSpeedValue.Holds(tags.speed) || !Option::kPauseValue.Holds(tags.pause) || tags.passStart < 0)
        return std::nullopt;
    return tags;
}
