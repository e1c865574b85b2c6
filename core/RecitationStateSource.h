#pragma once
// Who reads the recitation without changing it: the command rules and the
// background view.
#include <cstdint>

class RecitationStateSource {
public:
    virtual ~RecitationStateSource() = default;
    virtual int32_t RecitationState() const = 0;
    virtual int32_t CurrentPhrase() const = 0;
};
