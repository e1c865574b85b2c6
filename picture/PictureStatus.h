#pragma once
// The status of a picture operation and the message that reports a failure:
// the operation's text, a line break, the status in lowercase hexadecimal and
// a text for it.
#include <cstdint>
#include <string>

// Negative as a 32-bit signed value means failure.
inline constexpr uint32_t kStatusFail = 0x80004005;         // cannot open, decode or start
inline constexpr uint32_t kStatusOutOfMemory = 0x8007000E;  // memory ran out

struct PictureStatus {
    uint32_t code = 0;
    std::string text;  // what went wrong, for the user; may be empty

    bool Failed() const { return (code & 0x80000000u) != 0; }
};

// "<operation>\n<code> - <text>"; a status without a text of its own gets
// "Unknown error 0x<CODE>".
std::string StatusMessage(const std::string& operation, const PictureStatus& status);
