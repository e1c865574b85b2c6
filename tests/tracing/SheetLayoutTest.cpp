// Where the sheet puts each character and field: 17 characters to a column,
// the columns from the right, the last column for the wish, date and name.
#include <gtest/gtest.h>

#include "core/PhraseTables.h"
#include "tracing/SheetLayout.h"

using namespace SheetLayout;

TEST(SheetLayout, CharactersRunDownEachColumnThenOneColumnLeft)
{
    const SheetBox frame = Frame();
    struct Case {
        int32_t k;
        int32_t column;  // from the right
        int32_t row;
    };
    const Case cases[] = {
        {0, 0, 0},     // the first character: top of the rightmost column
        {16, 0, 16},   // the last of the first column, at its foot
        {17, 1, 0},    // character 17 at the top of the second column
        {33, 1, 16},
        {34, 2, 0},
        {254, 14, 16},
        {255, 15, 0},
        {265, 15, 10},  // the sutra's last character, 11 into the sixteenth column
    };
    for (const Case& c : cases) {
        const SheetBox cell = Cell(c.k);
        EXPECT_DOUBLE_EQ(cell.right, frame.right - c.column * kColumnWidth) << "k " << c.k;
        EXPECT_DOUBLE_EQ(cell.left, cell.right - kColumnWidth) << "k " << c.k;
        EXPECT_DOUBLE_EQ(cell.top, frame.top + c.row * kCellHeight) << "k " << c.k;
        EXPECT_DOUBLE_EQ(cell.Height(), kCellHeight) << "k " << c.k;
    }
}

TEST(SheetLayout, EveryCellHoldsItsOwnCharacterAndNothingElseHoldsOne)
{
    for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k) {
        const SheetBox cell = Cell(k);
        const SheetBox model = ModelBox(k);
        EXPECT_EQ(CharacterAt((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), k);
        EXPECT_EQ(CharacterAt(cell.left + 0.01, cell.top + 0.01), k);
        EXPECT_EQ(CharacterAt(cell.right - 0.01, cell.bottom - 0.01), k);
        // The model sits inside its cell, centred.
        EXPECT_GE(model.left, cell.left);
        EXPECT_LE(model.right, cell.right);
        EXPECT_GE(model.top, cell.top);
        EXPECT_LE(model.bottom, cell.bottom);
        EXPECT_NEAR(model.left - cell.left, cell.right - model.right, 1e-9);
    }
    const SheetBox frame = Frame();
    // The margins, the empty foot of the sixteenth column and the last column.
    EXPECT_EQ(CharacterAt(frame.right + 5, frame.top + 5), -1);
    EXPECT_EQ(CharacterAt(frame.right - 5, frame.top - 5), -1);
    EXPECT_EQ(CharacterAt(frame.right - 5, frame.bottom + 5), -1);
    const SheetBox last = Cell(265);
    EXPECT_EQ(CharacterAt(last.left + 5, last.bottom + 5), -1);
    const SheetBox fields = Column(kFieldColumn);
    EXPECT_EQ(CharacterAt(fields.left + 5, fields.top + 5), -1);
    EXPECT_DOUBLE_EQ(fields.left, frame.left) << "the field column is the last one";
}

TEST(SheetLayout, FieldsStandInTheLastColumnTopToBottomWithoutOverlapping)
{
    const SheetBox column = Column(kFieldColumn);
    const SheetBox wish = FieldBox(Field::Wish), date = FieldBox(Field::Date), name = FieldBox(Field::Name);
    for (const SheetBox& f : {wish, date, name}) {
        EXPECT_DOUBLE_EQ(f.left, column.left);
        EXPECT_DOUBLE_EQ(f.right, column.right);
        EXPECT_GE(f.top, column.top);
        EXPECT_LE(f.bottom, column.bottom);
        EXPECT_GT(f.Height(), 3 * kCellHeight);
    }
    EXPECT_LE(wish.bottom, date.top);
    EXPECT_LE(date.bottom, name.top);
    const SheetBox sheet = Sheet();
    EXPECT_TRUE(sheet.Contains(Frame().left, Frame().top));
    EXPECT_DOUBLE_EQ(sheet.Width(), kWidth);
    EXPECT_DOUBLE_EQ(sheet.Height(), kHeight);
}

TEST(SheetLayout, LongerColumnsHoldTheWholeSutraInOrderAndFitThePageTheyAreFor)
{
    // 19 and 38 rows divide the sutra exactly; 23 suits a portrait page.
    for (int32_t rows : {17, 19, 23, 38}) {
        SCOPED_TRACE(rows);
        const SheetGrid grid(rows);
        const SheetBox frame = grid.Frame();
        const SheetBox fields = grid.Column(grid.FieldColumn());
        for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k) {
            const SheetBox cell = grid.Cell(k);
            EXPECT_GE(cell.left, fields.right) << "k " << k << " clear of the field column";
            EXPECT_LE(cell.right, frame.right);
            EXPECT_GE(cell.top, frame.top);
            EXPECT_LE(cell.bottom, frame.bottom) << "k " << k;
            if (k == 0) continue;
            // Down the column, then the top of the next one to the left.
            const SheetBox before = grid.Cell(k - 1);
            if (k % rows) {
                EXPECT_DOUBLE_EQ(cell.top, before.bottom);
                EXPECT_DOUBLE_EQ(cell.left, before.left);
            } else {
                EXPECT_DOUBLE_EQ(cell.right, before.left);
                EXPECT_DOUBLE_EQ(cell.top, frame.top);
            }
        }
        EXPECT_DOUBLE_EQ(fields.left, frame.left);
        const SheetBox wish = grid.FieldBox(Field::Wish), date = grid.FieldBox(Field::Date),
                       name = grid.FieldBox(Field::Name);
        EXPECT_LT(wish.bottom, date.top);
        EXPECT_LT(date.bottom, name.top);
        EXPECT_LE(name.bottom, frame.bottom);
        EXPECT_DOUBLE_EQ(date.Height(), FieldBox(Field::Date).Height()) << "the wish takes the room gained";
    }
    EXPECT_EQ(SheetGrid(5), SheetGrid()) << "never shorter than the sheet's own";

    // Pages by their printable size in millimetres: across the page the
    // sheet as written; upright (A4, B4, a letter page) longer columns.
    EXPECT_EQ(SheetGrid::ForPage(277, 190), SheetGrid());
    EXPECT_EQ(SheetGrid::ForPage(344, 237), SheetGrid());
    EXPECT_EQ(SheetGrid::ForPage(0, 190), SheetGrid());
    for (const auto& [w, h] : {std::pair{190.0, 277.0}, {237.0, 344.0}, {196.0, 259.0}}) {
        const SheetGrid grid = SheetGrid::ForPage(w, h);
        EXPECT_GT(grid.Rows(), kCharsPerColumn) << w << " x " << h;
        const double filled = std::min(w / grid.Width(), h / grid.Height()) * grid.Width() *
                              std::min(w / grid.Width(), h / grid.Height()) * grid.Height() / (w * h);
        EXPECT_GT(filled, 0.9) << w << " x " << h;
    }
    // On the sheet as written nothing moves.
    const SheetPoint still = SheetGrid().Move(Cell(100));
    EXPECT_EQ(still.x, 0);
    EXPECT_EQ(still.y, 0);
}
