#pragma once
// The recitation options as the settings hold them: their defaults, and the
// ranges that hand-edited values are brought back into.
#include "core/Passage.h"
#include "core/Profile.h"
#include "core/RecitationOptions.h"

// Each stored option, taken at the nearest end of its range when a hand
// edit put it outside; the repeat option is not stored and starts off.
RecitationOptions ReadRecitationOptions(Profile& profile);

// The passage chosen on the idle page; the whole sutra when none is stored
// or the stored one is no passage.
Passage ReadPassage(Profile& profile);
void WritePassage(Profile& profile, const Passage& passage);
