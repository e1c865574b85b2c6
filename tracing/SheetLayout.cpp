#include "tracing/SheetLayout.h"

#include <algorithm>

#include "core/PhraseTables.h"

namespace SheetLayout {

static_assert(kTextColumns * kCharsPerColumn >= PhraseTables::kTotalCharacters &&
                  (kTextColumns - 1) * kCharsPerColumn < PhraseTables::kTotalCharacters,
              "the text columns hold the whole sutra and no more");

SheetBox Sheet() { return {0, 0, kWidth, kHeight}; }

SheetBox Frame()
{
    return {kMarginX, kMarginY, kWidth - kMarginX, kMarginY + kCharsPerColumn * kCellHeight};
}

SheetBox Column(int32_t c)
{
    const double right = kWidth - kMarginX - c * kColumnWidth;
    return {right - kColumnWidth, kMarginY, right, kMarginY + kCharsPerColumn * kCellHeight};
}

SheetBox Cell(int32_t k)
{
    const SheetBox column = Column(k / kCharsPerColumn);
    const double top = kMarginY + (k % kCharsPerColumn) * kCellHeight;
    return {column.left, top, column.right, top + kCellHeight};
}

SheetBox ModelBox(int32_t k)
{
    const SheetBox cell = Cell(k);
    const double x = cell.left + (kColumnWidth - kModelSize) / 2;
    const double y = cell.top + (kCellHeight - kModelSize) / 2;
    return {x, y, x + kModelSize, y + kModelSize};
}

int32_t CharacterAt(double x, double y)
{
    const SheetBox frame = Frame();
    if (!frame.Contains(x, y)) return -1;
    const auto column = static_cast<int32_t>((frame.right - x) / kColumnWidth);
    const auto row = static_cast<int32_t>((y - frame.top) / kCellHeight);
    if (column >= kTextColumns || row >= kCharsPerColumn) return -1;
    const int32_t k = column * kCharsPerColumn + row;
    return k < PhraseTables::kTotalCharacters ? k : -1;
}

bool OnPaper(const InkStroke& stroke)
{
    // The edges as a stored position rounds them.
    const SheetBox paper = Sheet().Grown(1.0 / 64);
    return std::all_of(stroke.points.begin(), stroke.points.end(), [&](const InkPoint& p) {
        return p.x >= paper.left && p.x <= paper.right && p.y >= paper.top && p.y <= paper.bottom;
    });
}

SheetBox FieldBox(Field f)
{
    // Rows of the last column: the wish in 0..6, the date in 7..11, the
    // name in 12..16, with half a cell kept free at each end of a field.
    int32_t first = 0, rows = 7;
    if (f == Field::Date) first = 7, rows = 5;
    if (f == Field::Name) first = 12, rows = 5;
    const SheetBox column = Column(kFieldColumn);
    const double top = kMarginY + first * kCellHeight;
    return {column.left, top + kCellHeight / 4, column.right, top + rows * kCellHeight - kCellHeight / 4};
}

}  // namespace SheetLayout
