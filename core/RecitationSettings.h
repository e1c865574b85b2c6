#pragma once
// The recitation options as the settings hold them.
#include <span>

#include "core/OptionTable.h"
#include "core/Passage.h"
#include "core/Profile.h"
#include "core/RecitationOptions.h"

// A stored option and the field of the recitation options that holds it.
struct StoredOption {
    const OptionSpec* spec;
    int32_t RecitationOptions::* field;
};

// Every stored recitation option; the repeat option is not stored.
std::span<const StoredOption> StoredRecitationOptions();

// Each stored option, taken at the nearest end of its range when a hand
// edit put it outside; the repeat option starts off.
RecitationOptions ReadRecitationOptions(Profile& profile);

// The passage chosen on the idle page; the whole sutra when none is stored
// or the stored one is no passage.
Passage ReadPassage(Profile& profile);
void WritePassage(Profile& profile, const Passage& passage);
