#pragma once
// Who reads the recitation without changing it: the command rules and the
// background view.
#include <cstdint>

#include "core/PhraseTables.h"

class RecitationStateSource {
public:
    virtual ~RecitationStateSource() = default;
    virtual int32_t RecitationState() const = 0;
    virtual int32_t CurrentPhrase() const = 0;
    // The passage a recitation runs through (the whole sutra unless one is
    // chosen), marked on the idle page.
    virtual int32_t StartPhrase() const { return 0; }
    virtual int32_t LastPhrase() const { return PhraseTables::kPhraseCount - 1; }
    // Reciting from memory: the page shows a character only as it is spoken.
    virtual bool MemoryMode() const { return false; }
};
