// A sheet on paper: the exported PDF as poppler and Ghostscript render it
// (the latter fills as printer drivers do, every pixel a path touches) and
// the PNG, with ink only where the strokes are; portrait pages laid out to
// be filled, the ink moved with its cells.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "tracing/ModelGlyphs.h"
#include "tracing/SheetExport.h"
#include "tracing/SheetLayout.h"
#include "tracing/StrokeShape.h"
#include "tracing/TracingSheet.h"

namespace {

const ModelGlyphs& Models()
{
    static const ModelGlyphs models;
    return models;
}

// A mouse stroke along a polyline through the corners, a point every half unit.
InkStroke Polyline(const std::vector<SheetPoint>& corners, float width = 2.8f)
{
    InkStroke s;
    s.tool = InkTool::Mouse;
    s.width = width;
    uint32_t t = 0;
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        const SheetPoint a = corners[i], b = corners[i + 1];
        const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / 0.5)));
        for (int j = 0; j < n; ++j)
            s.points.push_back({static_cast<float>(a.x + (b.x - a.x) * j / n), static_cast<float>(a.y + (b.y - a.y) * j / n),
                                1, t += 5});
    }
    s.points.push_back({static_cast<float>(corners.back().x), static_cast<float>(corners.back().y), 1, t + 5});
    return s;
}

// A stroke drawn inside the cell of character k, corners in the cell's units.
InkStroke InCell(int32_t k, std::vector<SheetPoint> corners)
{
    const SheetBox cell = SheetLayout::Cell(k);
    for (SheetPoint& p : corners) p = {cell.left + p.x, cell.top + p.y};
    return Polyline(corners);
}

TracingSheet SheetOf(const std::vector<InkStroke>& strokes)
{
    std::vector<NumberedStroke> numbered;
    for (size_t i = 0; i < strokes.size(); ++i) numbered.push_back({static_cast<int32_t>(i + 1), strokes[i]});
    TracingSheet sheet;
    sheet.Load(numbered);
    return sheet;
}

struct Folder {
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

// The page of a PDF as a greyscale picture at dpi, made by another program.
QImage Rendered(const QString& tool, const QString& pdf, int dpi, const Folder& f)
{
    const QString png = f.Path(tool + QStringLiteral(".png"));
    QProcess p;
    if (tool == QLatin1String("gs"))
        p.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                       QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pnggray"),
                                       QStringLiteral("-r%1").arg(dpi), QStringLiteral("-sOutputFile=") + png, pdf});
    else
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                             QStringLiteral("-gray"), QStringLiteral("-singlefile"), pdf,
                                             png.chopped(4)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " (installed by scripts/setup) could not render the PDF: "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QImage(png).convertToFormat(QImage::Format_Grayscale8);
}

// Where the sheet lands on the page in pixels at dpi, inside the 10 mm margin.
SheetExport::Placement OnPage(const ExportOptions& options, int dpi)
{
    const QSizeF mm = SheetExport::PageLayoutOf(options).fullRect(QPageLayout::Millimeter).size();
    const double margin = SheetExport::kMarginMm, px = dpi / 25.4;
    return SheetExport::PlaceIn(QRectF(margin * px, margin * px, (mm.width() - 2 * margin) * px,
                                       (mm.height() - 2 * margin) * px));
}

}  // namespace

TEST(SheetExport, StrokesThatTurnSharplyLeaveNoHairlinesInAnyRenderer)
{
    // A Z, a three-sided stroke (as the frame of a character), a hook, each
    // alone in its cell: every turn cuts the ink into bands of its own.
    const std::vector<InkStroke> strokes = {
        InCell(0, {{12, 10}, {42, 10}, {12, 38}, {42, 38}}),
        InCell(1, {{12, 8}, {42, 8}, {42, 40}, {12, 40}}),
        InCell(2, {{27, 6}, {27, 40}, {18, 32}}),
    };
    const TracingSheet sheet = SheetOf(strokes);
    for (const SheetStroke& s : sheet.Strokes()) ASSERT_GT(s.shape.contours.size(), 1u) << "a stroke of several bands";
    SheetScene scene;
    scene.strokes = &sheet.Strokes();
    scene.models = false;
    const SheetRenderer renderer(Models());
    Folder f;
    QString error;
    const QString pdf = f.Path(QStringLiteral("sheet.pdf"));
    ASSERT_TRUE(SheetExport::WritePdf(pdf, {}, renderer, scene, &error)) << error.toStdString();
    const QString png = f.Path(QStringLiteral("sheet.png"));
    ASSERT_TRUE(SheetExport::WritePng(png, {}, renderer, scene, &error)) << error.toStdString();

    // The PNG, painted as the screen is, against the strokes themselves:
    // ink within the brush (and a pixel of antialiasing) and nowhere else.
    const int dpi = 300;
    const QImage reference = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(reference.size(), QSize(3508, 2480)) << "A4 landscape at 300 dpi";
    const SheetExport::Placement place = OnPage({}, dpi);
    const QTransform toSheet = place.transform.inverted();
    const double pixel = 1 / place.transform.m11();  // sheet units a pixel
    std::vector<QRect> cells;
    for (size_t n = 0; n < strokes.size(); ++n) {
        // The cell, clear of the rules round it.
        const SheetBox c = SheetLayout::Cell(static_cast<int32_t>(n));
        cells.push_back(place.transform.mapRect(QRectF(c.left + 4, c.top + 2, c.Width() - 8, c.Height() - 4)).toAlignedRect());
        int stray = 0, holes = 0, inside = 0;
        for (int y = cells[n].top(); y <= cells[n].bottom(); ++y)
            for (int x = cells[n].left(); x <= cells[n].right(); ++x) {
                const QPointF at = toSheet.map(QPointF(x + 0.5, y + 0.5));
                const int grey = qGray(reference.pixel(x, y));
                if (grey < 250 && !StrokeShapes::Touches(strokes[n], at.x(), at.y(), 1.5 * pixel)) ++stray;
                if (StrokeShapes::Touches(strokes[n], at.x(), at.y(), -1.5 * pixel)) {
                    ++inside;
                    if (grey > 30) ++holes;
                }
            }
        EXPECT_EQ(stray, 0) << "stroke " << n << ": ink off the stroke in the PNG";
        EXPECT_GT(inside, 400) << "stroke " << n;
        EXPECT_EQ(holes, 0) << "stroke " << n << ": the PNG's stroke is all ink";
    }

    // The PDF through both renderers against the PNG, allowing for their
    // own rounding to whole pixels (ink up to two pixels off): no line
    // where the PNG has none, and its solid ink solid there too.
    auto near = [&](int x, int y, int reach, auto&& pred) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (pred(qGray(reference.pixel(x + dx, y + dy)))) return true;
        return false;
    };
    for (const QString& tool : {QStringLiteral("gs"), QStringLiteral("pdftoppm")}) {
        SCOPED_TRACE(tool.toStdString());
        const QImage page = Rendered(tool, pdf, dpi, f);
        ASSERT_NEAR(page.width(), reference.width(), 1);
        ASSERT_NEAR(page.height(), reference.height(), 1);
        for (size_t n = 0; n < cells.size(); ++n) {
            int stray = 0, holes = 0, solid = 0;
            for (int y = cells[n].top(); y <= cells[n].bottom(); ++y)
                for (int x = cells[n].left(); x <= cells[n].right(); ++x) {
                    const bool dark = qGray(page.pixel(x, y)) < 160;
                    if (dark && !near(x, y, 2, [](int g) { return g < 250; })) ++stray;
                    if (!near(x, y, 2, [](int g) { return g > 30; })) {
                        ++solid;
                        if (!dark) ++holes;
                    }
                }
            EXPECT_EQ(stray, 0) << "stroke " << n << ": a line where there is no ink";
            EXPECT_GT(solid, 100) << "stroke " << n;
            EXPECT_EQ(holes, 0) << "stroke " << n;
        }
    }
}

TEST(SheetExport, PortraitPagesAreFilledByLongerColumnsWithTheInkInItsCells)
{
    // Ink in three characters' cells, a name signed by hand in its field
    // and a mark in the margin above the second column.
    const SheetBox name = SheetLayout::FieldBox(SheetLayout::Field::Name);
    const SheetBox second = SheetLayout::Cell(17);
    const std::vector<InkStroke> strokes = {
        InCell(0, {{12, 10}, {42, 10}, {12, 38}, {42, 38}}),
        InCell(150, {{27, 6}, {27, 40}}),
        InCell(265, {{10, 24}, {44, 24}}),
        Polyline({{name.left + 20, name.top + 30}, {name.left + 30, name.top + 90}}),
        Polyline({{second.left + 20, second.top - 30}, {second.left + 34, second.top - 30}}),
    };
    const TracingSheet sheet = SheetOf(strokes);
    SheetScene scene;
    scene.strokes = &sheet.Strokes();
    scene.models = false;
    scene.fields = {QStringLiteral("為 家内安全"), QStringLiteral("二〇二六年十二月十八日"), QString()};
    const SheetRenderer renderer(Models());
    Folder f;
    const int dpi = SheetExport::kPngDpi;

    // How much of the printable area the ruled columns take.
    auto used = [&](const ExportOptions& o, SheetLayout::SheetGrid* grid) {
        const QString png = f.Path(QStringLiteral("page.png"));
        QString error;
        EXPECT_TRUE(SheetExport::WritePng(png, o, renderer, scene, &error)) << error.toStdString();
        const QImage page(png);
        const SheetExport::Placement place = OnPage(o, dpi);
        *grid = place.grid;
        const QTransform toSheet = place.transform.inverted();
        // The rules' colour marks the frame.
        const QRgb rule = SheetRenderer::RuleColour().rgb() & 0xFFFFFF;
        QRect frame;
        std::vector<int> inCell(strokes.size(), 0);
        int elsewhere = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y) & 0xFFFFFF;
                if (c == rule) frame |= QRect(x, y, 1, 1);
                if (qGray(c) >= 60) continue;
                // Black: the ink of a stroke in the cell of its character
                // (or its field, or beside the cell it was next to), or a field's text.
                const QPointF at = toSheet.map(QPointF(x + 0.5, y + 0.5));
                const SheetBox homes[] = {
                    place.grid.Cell(0), place.grid.Cell(150), place.grid.Cell(265),
                    place.grid.FieldBox(SheetLayout::Field::Name),
                    {place.grid.Cell(17).left, 0, place.grid.Cell(17).right, place.grid.Cell(17).top},
                };
                bool home = false;
                for (size_t n = 0; n < strokes.size(); ++n)
                    if (homes[n].Contains(at.x(), at.y())) ++inCell[n], home = true;
                if (!home && !place.grid.FieldBox(SheetLayout::Field::Wish).Contains(at.x(), at.y()) &&
                    !place.grid.FieldBox(SheetLayout::Field::Date).Contains(at.x(), at.y()))
                    ++elsewhere;
            }
        for (size_t n = 0; n < strokes.size(); ++n) EXPECT_GT(inCell[n], 200) << "stroke " << n;
        EXPECT_EQ(elsewhere, 0) << "ink out of its cell";
        const double mm = 25.4 / dpi;
        const QSizeF printable = SheetExport::PageLayoutOf(o).paintRect(QPageLayout::Millimeter).size();
        return frame.width() * mm * frame.height() * mm / (printable.width() * printable.height());
    };

    for (const ExportOptions::Paper paper : {ExportOptions::Paper::A4, ExportOptions::Paper::B4}) {
        SCOPED_TRACE(paper == ExportOptions::Paper::A4 ? "A4" : "B4");
        SheetLayout::SheetGrid across, upright;
        const double landscape = used({paper, true, false}, &across);
        const double portrait = used({paper, false, false}, &upright);
        EXPECT_EQ(across, SheetLayout::SheetGrid()) << "across the page, the sheet as it was written";
        EXPECT_GT(upright.Rows(), SheetLayout::kCharsPerColumn);
        EXPECT_GT(portrait, 0.75) << "the portrait page is filled";
        EXPECT_GE(portrait, landscape);
    }
}

TEST(SheetExport, ALongWishGoesOnInFurtherColumnsAndStaysReadable)
{
    // The wish box of the sheet: 54 x 312 units.
    const SheetBox box = SheetLayout::FieldBox(SheetLayout::Field::Wish);
    struct Case {
        int32_t characters;
        int32_t columns;
        double atLeast;  // units a character
    };
    const Case cases[] = {
        {6, 1, 38},   // 為 家内安全: one column, as large as the column allows
        {8, 1, 38},
        {16, 1, 19},  // still one column, each character a cell high
        {58, 3, 12},  // a long wish: three columns of 20, not one of 58 (5 units)
        {60, 3, 12},
    };
    for (const Case& c : cases) {
        const SheetLayout::VerticalSetting set = SheetLayout::SetVertically(c.characters, box.Width(), box.Height());
        EXPECT_EQ(set.columns, c.columns) << c.characters;
        EXPECT_GE(set.step, c.atLeast) << c.characters;
        EXPECT_GE(set.columns * set.perColumn, c.characters);
        EXPECT_LE(set.perColumn * set.step, box.Height() + 1e-9) << "within the box";
        EXPECT_LE(set.columns * set.step, box.Width()) << "side by side in the box";
    }
    EXPECT_EQ(SheetLayout::SetVertically(0, box.Width(), box.Height()).columns, 0);

    // Painted: 58 characters of 口 in three columns of ink from the right,
    // none below the box, each character some 2.5 mm on an A4 sheet.
    const double scale = 8;
    QImage img(static_cast<int>(box.Width() * scale) + 20, static_cast<int>(box.Height() * scale) + 20,
               QImage::Format_Grayscale8);
    img.fill(255);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(10, 10);
        p.scale(scale, scale);
        PaintVerticalText(p, QRectF(0, 0, box.Width(), box.Height()), QString(58, QChar(u'口')), Qt::black);
    }
    std::vector<bool> inked(img.width(), false);
    int lowest = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) inked[x] = true, lowest = std::max(lowest, y);
    std::vector<int> runs;
    for (int x = 0; x < img.width(); ++x)
        if (inked[x] && (x == 0 || !inked[x - 1])) runs.push_back(1);
        else if (inked[x]) ++runs.back();
    ASSERT_EQ(runs.size(), 3u) << "three columns";
    // One column of 58 gave characters under 4 units wide, under a millimetre.
    for (int w : runs) EXPECT_GT(w / scale, 8) << "characters over 8 units wide, near 2 mm on A4";
    EXPECT_LE(lowest, 10 + box.Height() * scale);
}
