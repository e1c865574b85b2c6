#pragma once
// Where everything stands on a tracing sheet: ruled columns from right to
// left, 17 characters to a column, the sutra's characters in the order of
// the phrase tables, and after them one column for the wish, the date and
// the writer's name. All in sheet units; no window framework.
#include <cstdint>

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

}  // namespace SheetLayout
