#pragma once
// Where everything stands on a tracing sheet: ruled columns from right to
// left, 17 characters to a column, the sutra's characters in the order of
// the phrase tables, and after them one column for the wish, the date and
// the writer's name. The same cells in longer columns fill a page taller
// than the sheet. All in sheet units; no window framework.
#include <cstdint>

#include "core/PhraseTables.h"
#include "tracing/InkStroke.h"
#include "tracing/SheetGeometry.h"

namespace SheetLayout {

inline constexpr int32_t kCharsPerColumn = 17;
// Columns holding the sutra: 266 characters, 17 to a column.
inline constexpr int32_t kTextColumns = 16;
// The column after the text: wish, date and name.
inline constexpr int32_t kFieldColumn = kTextColumns;
inline constexpr int32_t kColumns = kTextColumns + 1;

inline constexpr double kColumnWidth = 54;
inline constexpr double kCellHeight = 48;
// The model's square, centred in its cell.
inline constexpr double kModelSize = 46;
inline constexpr double kMarginX = 40;
inline constexpr double kMarginY = 48;

inline constexpr double kWidth = 2 * kMarginX + kColumns * kColumnWidth;
inline constexpr double kHeight = 2 * kMarginY + kCharsPerColumn * kCellHeight;

// The whole sheet, paper edge to paper edge.
SheetBox Sheet();
// The ruled area: every column, inside the frame.
SheetBox Frame();
// Column c, counted from the right edge (0 is the first column of text).
SheetBox Column(int32_t c);
// Cell of character k of the sutra (0..265): column k / 17, row k % 17.
SheetBox Cell(int32_t k);
// The square in which character k's model is drawn.
SheetBox ModelBox(int32_t k);
// The character whose cell holds the point, or -1.
int32_t CharacterAt(double x, double y);

// Every point of the stroke lies on the paper, where the sheet puts ink
// (its edges included).
bool OnPaper(const InkStroke& stroke);

enum class Field { Wish, Date, Name };
// The part of the last column that a field's text is written into, top to
// bottom: the wish, then the date, then the name.
SheetBox FieldBox(Field f);

// How a field's text of so many characters is set down a box of this
// size: in as many columns, from the right, as make its characters the
// largest (one while it fits), each character step units high and wide.
struct VerticalSetting {
    int32_t columns = 0;
    int32_t perColumn = 0;
    double step = 0;
};
VerticalSetting SetVertically(int32_t characters, double width, double height);

// The cells in columns of a given length, from the right, the sutra's
// columns first and the field column last; SheetGrid() is the sheet as it
// is written on, and the functions above are its own.
class SheetGrid {
public:
    explicit constexpr SheetGrid(int32_t rows = kCharsPerColumn) : m_rows(rows < kCharsPerColumn ? kCharsPerColumn : rows) {}

    // The grid that shows the cells largest on a page of this shape: the
    // sheet as written, or on a page taller than it, longer columns.
    static SheetGrid ForPage(double width, double height);

    constexpr int32_t Rows() const { return m_rows; }
    constexpr int32_t TextColumns() const { return (PhraseTables::kTotalCharacters + m_rows - 1) / m_rows; }
    constexpr int32_t FieldColumn() const { return TextColumns(); }
    constexpr int32_t Columns() const { return TextColumns() + 1; }
    constexpr double Width() const { return 2 * kMarginX + Columns() * kColumnWidth; }
    constexpr double Height() const { return 2 * kMarginY + m_rows * kCellHeight; }

    SheetBox Sheet() const;
    SheetBox Frame() const;
    SheetBox Column(int32_t c) const;
    SheetBox Cell(int32_t k) const;
    SheetBox ModelBox(int32_t k) const;
    SheetBox FieldBox(Field f) const;

    // How far ink written on the sheet at these bounds moves to stand here:
    // with the cell it was written in, or the field, or, off the cells, the
    // nearest cell. Nothing on the sheet as written.
    SheetPoint Move(const SheetBox& written) const;

    constexpr bool operator==(const SheetGrid&) const = default;

private:
    int32_t m_rows;
};

static_assert(SheetGrid().Width() == kWidth && SheetGrid().Height() == kHeight &&
              SheetGrid().TextColumns() == kTextColumns);

}  // namespace SheetLayout
