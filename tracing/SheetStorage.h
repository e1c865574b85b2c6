#pragma once
// Where a sheet's strokes are kept, as the sheet sees it: each call stores
// its whole change or none of it. A false return means the change is not
// stored yet; the storage may keep it and store it later.
//
// Another copy of the program may write the same sheet, so the storage
// chooses a stroke's place when it stores it: a place another copy took
// meanwhile is not the sheet's to give. The places it chose otherwise are
// handed back by TakeRenumbered, for the sheet to follow.
#include <cstdint>
#include <utility>
#include <vector>

#include "tracing/InkStroke.h"

struct NumberedStroke {
    int32_t order = 0;  // the stroke's place on the sheet, drawn in rising order
    InkStroke stroke;
};

class SheetStorage {
public:
    virtual ~SheetStorage() = default;
    virtual bool InsertStrokes(const std::vector<NumberedStroke>& strokes) = 0;
    // Takes away the strokes this sheet stored, and nothing else: a stroke
    // no longer as it was stored (erased, its place taken by another copy)
    // is not touched.
    virtual bool DeleteStrokes(const std::vector<NumberedStroke>& strokes) = 0;
    // The orders proposed that were stored under others since the last call,
    // (proposed, stored), each proposed once.
    virtual std::vector<std::pair<int32_t, int32_t>> TakeRenumbered() { return {}; }
    // Stores what was kept waiting; true when nothing is left waiting.
    virtual bool Flush() { return true; }
};
