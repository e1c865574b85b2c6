#pragma once
// Where a sheet's strokes are kept, as the sheet sees it: each call stores
// its whole change or none of it. A false return means the change is not
// stored yet; the storage may keep it and store it later.
#include <cstdint>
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
    virtual bool DeleteStrokes(const std::vector<int32_t>& orders) = 0;
};
