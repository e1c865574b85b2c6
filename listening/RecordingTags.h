#pragma once
// What a recording says about the recitation it holds, kept in the file
// itself so that it can be played with its text and charted even when its
// row in the practice record was never written (the program was killed):
// the passage, the speed and pause of the voice it went with, whether the
// voice sounded and whether the highlight followed the learner, where in
// the file the recitation's first character came due, and when it began.
#include <cstdint>
#include <optional>
#include <string>

struct RecordingTags {
    int first = 0;
    int last = 53;
    int speed = 10;       // tenths of the voice's duration
    int pause = 0;        // tenths of a second after each phrase
    bool voice = true;    // the voice sounded
    bool follow = false;  // the highlight followed the learner
    int64_t passStart = 0;  // samples before the first character came due
    std::string started;  // ISO 8601, as the practice record writes it

    // One line of key=value pairs; the start goes in a field of its own.
    std::string Text() const;
    // Nothing when the text is no recording's: another program's file.
    static std::optional<RecordingTags> FromText(const std::string& text, const std::string& started);
};
