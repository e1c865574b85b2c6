#include "picture/PictureStatus.h"

#include <cstdio>

std::string StatusMessage(const std::string& operation, const PictureStatus& status)
{
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(status.code));
    std::string text = status.text;
    if (text.empty()) {
        char unknown[40];
        std::snprintf(unknown, sizeof unknown, "Unknown error 0x%X", static_cast<unsigned>(status.code));
        text = unknown;
    }
    // A trailing line break would leave an empty last line in the box.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return operation + "\n" + code + " - " + text;
}
