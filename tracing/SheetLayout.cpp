#include "tracing/SheetLayout.h"

#include <algorithm>

namespace SheetLayout {

static_assert(kTextColumns * kCharsPerColumn >= PhraseTables::kTotalCharacters &&
                  (kTextColumns - 1) * kCharsPerColumn < PhraseTables::kTotalCharacters,
              "the text columns hold the whole sutra and no more");

namespace {

// Rows of the field column: the wish from the top, then five for the date
// and five for the name; a longer column gives the wish the room.
struct FieldSpan {
    int32_t first, count;
};

FieldSpan FieldRows(Field f, int32_t rows)
{
    const int32_t wish = rows - 10;
    if (f == Field::Wish) return {0, wish};
    if (f == Field::Date) return {wish, 5};
    return {wish + 5, 5};
}

}  // namespace

SheetBox Sheet() { return SheetGrid().Sheet(); }
SheetBox Frame() { return SheetGrid().Frame(); }
SheetBox Column(int32_t c) { return SheetGrid().Column(c); }
SheetBox Cell(int32_t k) { return SheetGrid().Cell(k); }
SheetBox ModelBox(int32_t k) { return SheetGrid().ModelBox(k); }
SheetBox FieldBox(Field f) { return SheetGrid().FieldBox(f); }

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

VerticalSetting SetVertically(int32_t characters, double width, double height)
{
    VerticalSetting best;
    if (characters <= 0 || !(width > 0) || !(height > 0)) return best;
    for (int32_t columns = 1; columns <= characters; ++columns) {
        // A character takes most of its column's width, the rest parts the columns.
        const double across = width / columns * 0.72;
        if (across <= best.step) break;  // narrower columns cannot do better
        const int32_t perColumn = (characters + columns - 1) / columns;
        const double step = std::min(across, height / perColumn);
        if (step > best.step) best = {columns, perColumn, step};
    }
    return best;
}

SheetGrid SheetGrid::ForPage(double width, double height)
{
    SheetGrid best;
    if (!(width > 0) || !(height > 0)) return best;
    double bestScale = 0;
    for (int32_t rows = kCharsPerColumn; rows <= PhraseTables::kTotalCharacters; ++rows) {
        const SheetGrid grid(rows);
        const double scale = std::min(width / grid.Width(), height / grid.Height());
        // Longer columns only where they make the characters larger.
        if (scale > bestScale * 1.0001) best = grid, bestScale = scale;
    }
    return best;
}

SheetBox SheetGrid::Sheet() const { return {0, 0, Width(), Height()}; }

SheetBox SheetGrid::Frame() const
{
    return {kMarginX, kMarginY, Width() - kMarginX, kMarginY + m_rows * kCellHeight};
}

SheetBox SheetGrid::Column(int32_t c) const
{
    const double right = Width() - kMarginX - c * kColumnWidth;
    return {right - kColumnWidth, kMarginY, right, kMarginY + m_rows * kCellHeight};
}

SheetBox SheetGrid::Cell(int32_t k) const
{
    const SheetBox column = Column(k / m_rows);
    const double top = kMarginY + (k % m_rows) * kCellHeight;
    return {column.left, top, column.right, top + kCellHeight};
}

SheetBox SheetGrid::ModelBox(int32_t k) const
{
    const SheetBox cell = Cell(k);
    const double x = cell.left + (kColumnWidth - kModelSize) / 2;
    const double y = cell.top + (kCellHeight - kModelSize) / 2;
    return {x, y, x + kModelSize, y + kModelSize};
}

SheetBox SheetGrid::FieldBox(Field f) const
{
    // Half a cell kept free at each end of a field.
    const FieldSpan rows = FieldRows(f, m_rows);
    const SheetBox column = Column(FieldColumn());
    const double top = kMarginY + rows.first * kCellHeight;
    return {column.left, top + kCellHeight / 4, column.right, top + rows.count * kCellHeight - kCellHeight / 4};
}

SheetPoint SheetGrid::Move(const SheetBox& written) const
{
    const SheetGrid sheet;
    if (*this == sheet) return {};
    // The cell under the middle of the ink, or the nearest one.
    const SheetBox frame = sheet.Frame();
    const double x = std::clamp((written.left + written.right) / 2, frame.left, frame.right);
    const double y = std::clamp((written.top + written.bottom) / 2, frame.top, frame.bottom);
    const int32_t column = std::clamp(static_cast<int32_t>((frame.right - x) / kColumnWidth), 0, kColumns - 1);
    const int32_t row = std::clamp(static_cast<int32_t>((y - frame.top) / kCellHeight), 0, kCharsPerColumn - 1);
    SheetBox from, to;
    if (column == kFieldColumn) {
        Field field = Field::Wish;
        for (Field f : {Field::Date, Field::Name})
            if (row >= FieldRows(f, kCharsPerColumn).first) field = f;
        from = sheet.FieldBox(field);
        to = FieldBox(field);
    } else {
        // An empty cell after the sutra's end that this grid has not got
        // keeps its place beside the last character.
        int32_t k = column * kCharsPerColumn + row;
        if (k >= TextColumns() * m_rows) k = PhraseTables::kTotalCharacters - 1;
        from = sheet.Cell(k);
        to = Cell(k);
    }
    return {to.left - from.left, to.top - from.top};
}

}  // namespace SheetLayout
