// The tracing window with synthetic pen and mouse events on the offscreen
// platform and a real practice database in a temporary folder.
#include <gtest/gtest.h>

#include <QToolTip>

#include <QAction>
#include <QFile>
#include <QImageReader>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "app/MainWindow.h"
#include "core/CommandIds.h"
#include "tracing/FinishedSheetsDialog.h"
#include "tracing/KanjiDate.h"
#include "store/PracticeDatabase.h"
#include "tracing/SheetExport.h"
#include "tracing/SheetLayout.h"
#include "tracing/StrokeShape.h"
#include "tracing/TracingWindow.h"
#include "tracing/SheetPictures.h"
#include "tracing/TracingFixtures.h"
#include "core/PhraseTables.h"
#include "core/PhraseTexts.h"

using namespace tracing_test;

namespace {

struct Window {
    explicit Window(const QString& path, double zoom = 0) : window(path)
    {
        window.resize(1100, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (zoom > 0) {
            window.View().SetZoom(zoom);
            // The top of the sheet, from a little left of the middle.
            window.View().ScrollTo(250, 0);
        }
        QApplication::processEvents();
    }
    SheetView& View() { return window.View(); }
    TracingWindow window;
};

struct Folder {
    QTemporaryDir dir;
    QString db = dir.filePath(QStringLiteral("practice.sqlite"));
};

// What a widget is asked to paint while it watches, added up; reset
// painted to watch afresh.
struct PaintedRegions : QObject {
    explicit PaintedRegions(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
    ~PaintedRegions() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QWidget* widget;
    QRegion painted;
};

// The device pixel row of a sheet y.
int Row(SheetView& v, double y) { return static_cast<int>(std::lround(v.ToViewport(0, y).y() * v.devicePixelRatioF())); }
int Col(SheetView& v, double x) { return static_cast<int>(std::lround(v.ToViewport(x, 0).x() * v.devicePixelRatioF())); }

// Stored strokes of the window's sheet, read from the file by a store of its own.
std::vector<NumberedStroke> StoredStrokes(const QString& path, qint64 sheet)
{
    PracticeDatabase db(path);
    SheetStore store(db);
    return store.LoadStrokes(sheet).strokes;
}

// Types text as the input method hands it over, a character at a time.
void Type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

}  // namespace

TEST(TracingWindow, PenStrokeWidthFollowsThePressure)
{
    Folder f;
    Window w(f.db, 2.0);
    SheetView& v = w.View();
    Pen pen(v);
    // In the top margin, clear of the models, one light and one firm.
    pen.Line({300, 14}, {500, 14}, 0.2);
    pen.Line({300, 34}, {500, 34}, 0.9);
    const QImage img = Shown(v);
    const double zoom = v.Zoom() * v.devicePixelRatioF();
    const int mid = Col(v, 400);
    const double light = InkDown(img, mid, Row(v, 14) - 12, Row(v, 14) + 12);
    const double firm = InkDown(img, mid, Row(v, 34) - 12, Row(v, 34) + 12);
    EXPECT_NEAR(light, SheetView::kPenWidth * StrokeShapes::PressureFactor(0.2) * zoom, 1.0);
    EXPECT_NEAR(firm, SheetView::kPenWidth * StrokeShapes::PressureFactor(0.9) * zoom, 1.0);
    EXPECT_GT(firm, 2 * light);
    // The brush tapers to its tips.
    EXPECT_LT(InkDown(img, Col(v, 301.5), Row(v, 34) - 12, Row(v, 34) + 12), 0.8 * firm);
    EXPECT_LT(InkDown(img, Col(v, 498.5), Row(v, 34) - 12, Row(v, 34) + 12), 0.8 * firm);

    // The file has both strokes, with their pressure and their times.
    const std::vector<NumberedStroke> stored = StoredStrokes(f.db, w.window.CurrentSheetId());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].stroke.tool, InkTool::Pen);
    EXPECT_NEAR(stored[0].stroke.points[stored[0].stroke.points.size() / 2].pressure, 0.2, 0.02);
    EXPECT_NEAR(stored[1].stroke.points[stored[1].stroke.points.size() / 2].pressure, 0.9, 0.02);
    EXPECT_GT(stored[0].stroke.points.back().t, 150u);
    EXPECT_NEAR(stored[0].stroke.points.front().x, 300, 0.05);
    EXPECT_NEAR(stored[0].stroke.points.back().x, 500, 0.05) << "the stroke ends where the pen lifted";
}

TEST(TracingWindow, MouseStrokeHasOneWidthAndTheStylusEraserTakesWholeStrokes)
{
    Folder f;
    Window w(f.db, 2.0);
    SheetView& v = w.View();
    MouseLine(v, {300, 20}, {500, 20});
    MouseLine(v, {300, 36}, {500, 36});
    QImage img = Shown(v);
    const double zoom = v.Zoom() * v.devicePixelRatioF();
    for (double x : {310.0, 400.0, 490.0})
        EXPECT_NEAR(InkDown(img, Col(v, x), Row(v, 20) - 8, Row(v, 20) + 8), SheetView::kMouseWidth * zoom, 1.0)
            << "x " << x;
    ASSERT_EQ(w.window.ShownSheet().Strokes().size(), 2u);
    EXPECT_EQ(w.window.ShownSheet().Strokes()[0].stroke.tool, InkTool::Mouse);

    // The pen turned round: its eraser end touches the first stroke once.
    Pen eraser(v, StylusEraser());
    eraser.Line({400, 20}, {401, 20}, 0.5, 3);
    img = Shown(v);
    EXPECT_EQ(CountBlack(img, QRect(Col(v, 300), Row(v, 20) - 8, Col(v, 500) - Col(v, 300), 16)), 0)
        << "the whole stroke goes, not the part under the eraser";
    EXPECT_GT(CountBlack(img, QRect(Col(v, 300), Row(v, 36) - 8, Col(v, 500) - Col(v, 300), 16)), 100);
    EXPECT_EQ(StoredStrokes(f.db, w.window.CurrentSheetId()).size(), 1u);
}

TEST(TracingWindow, ATouchOnTheDeskBesideThePaperWritesNothing)
{
    Folder f;
    Window w(f.db);  // fitted: the desk shows round the sheet
    SheetView& v = w.View();
    const double W = SheetLayout::kWidth, H = SheetLayout::kHeight;
    const double off = SheetView::kPad / 2.0 / v.Zoom();  // half way across the desk
    ASSERT_GT(v.ToViewport(-off, 0).x(), 0) << "the desk is in view";
    const QPointF desk[] = {{-off, H / 2}, {W + off, H / 2}, {W / 2, -off}, {W / 2, H + off}, {-off, -off}};
    Pen pen(v);
    for (const QPointF& p : desk) {
        // A click, a pen's tap, and a drag from the desk onto the paper.
        MouseLine(v, p, p, 2);
        pen.Line(p, p, 0.5, 2);
        MouseLine(v, p, {W / 2, H / 2});
        pen.Line(p, {W / 2, H / 2}, 0.5);
    }
    EXPECT_TRUE(w.window.ShownSheet().Strokes().empty());
    EXPECT_TRUE(StoredStrokes(f.db, w.window.CurrentSheetId()).empty());
    EXPECT_FALSE(w.window.Action(QStringLiteral("undo"))->isEnabled());
    // On the paper, right by its edge, the same click writes a dot.
    MouseLine(v, {0.5, H / 2}, {0.5, H / 2}, 2);
    EXPECT_EQ(StoredStrokes(f.db, w.window.CurrentSheetId()).size(), 1u);
}

TEST(TracingWindow, UndoRedoEraserAndClearingFromTheKeyboardAndMenus)
{
    Folder f;
    Window w(f.db, 2.0);
    SheetView& v = w.View();
    const qint64 id = w.window.CurrentSheetId();
    MouseLine(v, {300, 20}, {500, 20});
    MouseLine(v, {300, 36}, {500, 36});
    const QRect first(Col(v, 300), Row(v, 20) - 8, Col(v, 500) - Col(v, 300), 16);
    const QRect second(Col(v, 300), Row(v, 36) - 8, Col(v, 500) - Col(v, 300), 16);
    auto key = [&](int k, Qt::KeyboardModifiers m) {
        QTest::keyClick(v.viewport(), static_cast<Qt::Key>(k), m);
        return Shown(v);
    };

    QImage img = key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_GT(CountBlack(img, first), 100);
    EXPECT_EQ(CountBlack(img, second), 0) << "Ctrl+Z takes the last stroke";
    EXPECT_EQ(StoredStrokes(f.db, id).size(), 1u);
    img = key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_GT(CountBlack(img, second), 100) << "Ctrl+Shift+Z brings it back";
    EXPECT_EQ(StoredStrokes(f.db, id).size(), 2u);
    EXPECT_FALSE(w.window.Action(QStringLiteral("redo"))->isEnabled());

    // The eraser tool with the mouse: a drag across the first stroke.
    w.window.Action(QStringLiteral("eraser"))->trigger();
    ASSERT_TRUE(v.Eraser());
    MouseLine(v, {400, 10}, {400, 26}, 8);
    img = Shown(v);
    EXPECT_EQ(CountBlack(img, first), 0);
    EXPECT_GT(CountBlack(img, second), 100);
    EXPECT_EQ(StoredStrokes(f.db, id).size(), 1u);
    img = key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_GT(CountBlack(img, first), 100) << "an erasure is undone too";
    w.window.Action(QStringLiteral("brush"))->trigger();
    EXPECT_FALSE(v.Eraser());

    // Clearing (the question answered yes), then undone.
    EXPECT_TRUE(w.window.ClearSheet(/*ask=*/false));
    img = Shown(v);
    EXPECT_EQ(CountBlack(img, first) + CountBlack(img, second), 0);
    EXPECT_TRUE(StoredStrokes(f.db, id).empty());
    EXPECT_FALSE(w.window.Action(QStringLiteral("clear"))->isEnabled()) << "nothing left to clear";
    w.window.Undo();
    EXPECT_EQ(StoredStrokes(f.db, id).size(), 2u);
}

// The pointer over a character's cell shows the reading and meaning of its
// phrase, the same as the idle page does; over the margin or the column of
// the wish, nothing.
TEST(TracingWindow, ThePhraseUnderThePointerShowsItsReadingAndMeaning)
{
    Folder f;
    Window w(f.db, 1.0);
    SheetView& v = w.View();
    auto hover = [&](double x, double y) {
        // Hidden, and not only on its way out.
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
        const QPoint at = v.ToViewport(x, y).toPoint();
        QHelpEvent help(QEvent::ToolTip, at, v.viewport()->mapToGlobal(at));
        QApplication::sendEvent(v.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    for (int32_t k : {0, 4, 5, 17, 120, 265}) {
        const SheetBox cell = SheetLayout::Cell(k);
        v.ScrollTo(cell.left - 100, cell.top - 100);
        const int32_t n = PhraseTables::PhraseOfCharacter(k);
        const QString tip = hover((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        EXPECT_TRUE(tip.contains(QString::fromUtf8(PhraseTexts::Reading(n)))) << "character " << k;
        EXPECT_TRUE(tip.contains(QString::fromUtf8(PhraseTexts::Meaning(n)))) << "character " << k;
    }
    const SheetBox wish = SheetLayout::FieldBox(SheetLayout::Field::Wish);
    v.ScrollTo(wish.left - 100, wish.top);
    EXPECT_EQ(hover((wish.left + wish.right) / 2, wish.top + 20), QString());
    v.ScrollTo(0, 0);
    EXPECT_EQ(hover(SheetLayout::kMarginX / 2, SheetLayout::kMarginY / 2), QString());
}

TEST(TracingWindow, EachCharactersModelStandsInTheCellTheColumnsGiveIt)
{
    Folder f;
    Window w(f.db, 1.0);
    ASSERT_TRUE(w.window.Models().IsComplete());
    SheetView& v = w.View();
    const double scale = v.Zoom() * v.devicePixelRatioF();
    const int size = static_cast<int>(std::lround(SheetLayout::kModelSize * scale));
    v.ScrollTo(SheetLayout::kWidth, 0);
    const QImage img = Shown(v);
    int seen = 0;
    for (int32_t k : {0, 1, 16, 17, 33, 34, 150, 254, 255, 265}) {
        const SheetBox box = SheetLayout::ModelBox(k);
        const QPoint at(Col(v, box.left), Row(v, box.top));
        if (!img.rect().contains(QRect(at, QSize(size, size)))) continue;
        const QImage model = w.window.Models().Scaled(k, size);
        int differ = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if ((img.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (model.pixel(x, y) & 0xFFFFFF)) ++differ;
        EXPECT_EQ(differ, 0) << "character " << k;
        ++seen;
        // And it is not the model of a neighbour.
        if (k + 1 < 266) {
            EXPECT_NE(model, w.window.Models().Scaled(k + 1, size));
        }
    }
    EXPECT_GE(seen, 6) << "most of them in view";
    // The first character at the top of the rightmost column, 17 at the top
    // of the second.
    EXPECT_GT(v.ToViewport(SheetLayout::Cell(0)).left(), v.ToViewport(SheetLayout::Cell(17)).left());
    EXPECT_DOUBLE_EQ(v.ToViewport(SheetLayout::Cell(0)).top(), v.ToViewport(SheetLayout::Cell(17)).top());
}

TEST(TracingWindow, ANewPieceOfAStrokeRepaintsOnlyItsOwnRectangle)
{
    Folder f;
    Window w(f.db, 1.0);
    SheetView& v = w.View();
    PaintedRegions regions(v.viewport());
    Pen pen(v);
    pen.Send(QEvent::TabletPress, 200, 200, 0.6);
    for (int i = 1; i < 30; ++i) pen.Send(QEvent::TabletMove, 200 + i * 2, 200 + i, 0.6);
    QApplication::processEvents();
    regions.painted = QRegion();
    pen.Send(QEvent::TabletMove, 262, 231, 0.6);
    QApplication::processEvents();
    const QRect touched = regions.painted.boundingRect();
    const QPointF tip = v.ToViewport(262, 231);
    EXPECT_TRUE(touched.contains(tip.toPoint())) << "the new piece is shown";
    EXPECT_LT(touched.width() * touched.height(), 40 * 40) << "and nothing far from it is painted";
    EXPECT_TRUE(v.Drawing());
    pen.Send(QEvent::TabletRelease, 262, 231, 0.6);
    EXPECT_FALSE(v.Drawing());
}

// A scroll moves what is on the screen: only the strip it uncovers is
// painted, and the field column (painted for the view's exact offset), and
// the view then shows what a fresh paint would, however it was scrolled.
TEST(TracingWindow, AScrollPaintsOnlyTheStripItUncoversAndTheFieldColumn)
{
    Folder f;
    Window w(f.db, 1.75);
    SheetView& v = w.View();
    MouseLine(v, {300, 60}, {420, 90});
    v.ScrollTo(150, 40);
    QApplication::processEvents();
    PaintedRegions regions(v.viewport());
    const QSize vp = v.viewport()->size();
    struct Step {
        const char* name;
        int dx, dy;  // scroll bar steps
    };
    for (const Step& s : {Step{"down", 0, 24}, Step{"up", 0, -48}, Step{"right", 30, 0}, Step{"left", -60, 0},
                          Step{"both", 17, 9}}) {
        regions.painted = QRegion();
        QScrollBar* h = v.horizontalScrollBar();
        QScrollBar* vs = v.verticalScrollBar();
        h->setValue(h->value() + s.dx);
        vs->setValue(vs->value() + s.dy);
        QApplication::processEvents();
        // The strips uncovered, and the field column grown by its text's
        // reach, wherever it is now.
        const int strips = std::abs(s.dy) * vp.width() + std::abs(s.dx) * vp.height();
        const double fields = (v.ToViewport(SheetLayout::Column(SheetLayout::kFieldColumn)).width() + 12) * vp.height();
        int area = 0;
        for (const QRect& r : regions.painted) area += r.width() * r.height();
        EXPECT_GT(area, 0) << s.name;
        EXPECT_LE(area, strips + fields) << s.name;
        // What the screen was moved to and the strips painted, and a fresh
        // paint.
        EXPECT_TRUE(SamePicture(OnScreen(v), DirectRender(v, w.window.Models()))) << s.name << ", on the screen";
        EXPECT_TRUE(SamePicture(Shown(v), DirectRender(v, w.window.Models()))) << s.name;
    }
}

TEST(TracingWindow, ShowsTheSheetAsAFreshPaintWouldAfterEveryChange)
{
    Folder f;
    Window w(f.db, 1.0);
    ExpectShownAsPaintedAfresh(w.View(), w.window.Models(), w.window.Action(QStringLiteral("eraser")));
}

// The view painted onto a device that is not an image at its own pixels (a
// recorded picture, a painter that scales) shows the same sheet, through an
// image made for the paint: a stroke written, half of it in the region
// painted, the rest beyond it.
TEST(TracingWindow, PaintedThroughAnotherDeviceTheViewShowsTheSameSheet)
{
    Folder f;
    Window w(f.db, 1.75);
    SheetView& v = w.View();
    const SheetBox cell = SheetLayout::Cell(1);
    MouseLine(v, {cell.left + 4, cell.top + 10}, {cell.right - 4, cell.bottom - 10});
    const QImage want = DirectRender(v, w.window.Models());
    QWidget* vp = v.viewport();

    QPicture picture;
    vp->render(&picture);
    QImage replayed(vp->size(), QImage::Format_RGB32);
    replayed.fill(Qt::red);
    {
        QPainter p(&replayed);
        p.drawPicture(0, 0, picture);
    }
    EXPECT_TRUE(SamePicture(replayed, want)) << "through a picture";

    // Twice the size, each pixel of the view on four; the upper half alone.
    QImage scaled(vp->size() * 2, QImage::Format_RGB32);
    scaled.fill(Qt::red);
    const QRegion upper(0, 0, vp->width(), vp->height() / 2);
    {
        QPainter p(&scaled);
        p.scale(2, 2);
        vp->render(&p, QPoint(), upper);
    }
    const QImage wantScaled = want.scaled(want.size() * 2);
    const QRect half(0, 0, scaled.width(), vp->height() / 2 * 2);
    EXPECT_TRUE(SamePicture(scaled.copy(half), wantScaled.copy(half))) << "scaled by a painter";
    EXPECT_EQ(scaled.pixel(5, scaled.height() - 5), QColor(Qt::red).rgb()) << "nothing beyond the region";
}

// Closing the window gives back what it painted with, and the window
// system's window that it was shown in; opening it again paints the sheet
// as before.
TEST(TracingWindow, ClosingGivesBackTheCachedPictures)
{
    Folder f;
    Window w(f.db, 1.0);
    MouseLine(w.View(), {300, 20}, {500, 20});
    Shown(w.View());
    EXPECT_GT(w.View().Cache().Bytes(), 0);
    EXPECT_GT(w.window.Models().KeptBytes(), 0);
    ASSERT_TRUE(w.window.close());
    QApplication::processEvents();
    EXPECT_EQ(w.View().Cache().Bytes(), 0);
    EXPECT_EQ(w.window.Models().KeptBytes(), 0);
    EXPECT_EQ(w.window.windowHandle(), nullptr) << "the window system's window, and its picture, given back";
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    EXPECT_TRUE(SamePicture(Shown(w.View()), DirectRender(w.View(), w.window.Models())));
}

TEST(TracingWindow, ZoomsFromHalfToFourTimesByWheelKeysAndFit)
{
    Folder f;
    Window w(f.db);
    SheetView& v = w.View();
    EXPECT_TRUE(v.Fitting()) << "the sheet opens fitted to the window";
    const double fitted = v.Zoom();
    const QSize vp = v.viewport()->size();
    EXPECT_LE(SheetLayout::kHeight * fitted, vp.height());
    EXPECT_LE(SheetLayout::kWidth * fitted, vp.width());

    // Ctrl+wheel zooms round the cursor: the sheet point under it stays.
    const QPointF at(vp.width() * 0.7, vp.height() * 0.3);
    auto wheel = [&](int delta) {
        const QPointF before = v.ToSheet(at);
        QWheelEvent e(at, v.viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &e);
        const QPointF after = v.ToViewport(before.x(), before.y());
        // Where the sheet is wider (taller) than the view; else it is centred.
        if (SheetLayout::kWidth * v.Zoom() > v.viewport()->width()) {
            EXPECT_NEAR(after.x(), at.x(), 1.5);
        }
        if (SheetLayout::kHeight * v.Zoom() > v.viewport()->height()) {
            EXPECT_NEAR(after.y(), at.y(), 1.5);
        }
    };
    wheel(120);
    EXPECT_GT(v.Zoom(), fitted);
    EXPECT_FALSE(v.Fitting());
    for (int i = 0; i < 20; ++i) wheel(120);
    EXPECT_DOUBLE_EQ(v.Zoom(), SheetView::kMaxZoom);
    // The scroll bars span the zoomed sheet, and scroll it edge to edge.
    QScrollBar* h = v.horizontalScrollBar();
    EXPECT_EQ(h->maximum(), static_cast<int>(std::ceil(SheetLayout::kWidth * 4 + 2 * SheetView::kPad)) - vp.width());
    h->setValue(h->maximum());
    EXPECT_NEAR(v.ToViewport(SheetLayout::kWidth, 0).x(), vp.width() - SheetView::kPad, 1.0);
    h->setValue(0);
    EXPECT_NEAR(v.ToViewport(0, 0).x(), SheetView::kPad, 1.0);
    for (int i = 0; i < 30; ++i) QTest::keyClick(&w.window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v.Zoom(), SheetView::kMinZoom);
    QTest::keyClick(&w.window, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(v.Zoom(), SheetView::kMinZoom);
    QTest::keyClick(&w.window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v.Zoom(), 1.0);
    QTest::keyClick(&w.window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(v.Fitting());
    EXPECT_DOUBLE_EQ(v.Zoom(), fitted);

    // Writing at 400 % lands where the pen is, in sheet units.
    v.SetZoom(4.0);
    v.ScrollTo(SheetLayout::Cell(0).left - 20, 0);
    QApplication::processEvents();
    const SheetBox cell = SheetLayout::Cell(0);
    MouseLine(v, {cell.left + 10, cell.top + 24}, {cell.right - 10, cell.top + 24});
    ASSERT_EQ(w.window.ShownSheet().Strokes().size(), 1u);
    const InkStroke& s = w.window.ShownSheet().Strokes()[0].stroke;
    EXPECT_NEAR(s.points.front().x, cell.left + 10, 0.3);
    EXPECT_NEAR(s.points.front().y, cell.top + 24, 0.3);
    const QImage img = Shown(v);
    EXPECT_GT(CountBlack(img, v.ToViewport(cell).toAlignedRect()), 200);
}

TEST(TracingWindow, TheSheetComesBackAsItWasAndFinishingStartsAFreshOne)
{
    Folder f;
    qint64 id = 0;
    QImage before;
    {
        Window w(f.db, 1.0);
        id = w.window.CurrentSheetId();
        MouseLine(w.View(), {900, 60}, {900, 100});
        Pen(w.View()).Line({880, 60}, {880, 100}, 0.7);
        w.window.WishEdit()->setText(QString());
        Type(w.window.WishEdit(), QStringLiteral("家内安全"));
        Type(w.window.NameEdit(), QStringLiteral("山田"));
        w.window.SaveFields();
        before = Shown(w.View());
    }
    Window w(f.db, 1.0);
    EXPECT_EQ(w.window.CurrentSheetId(), id);
    EXPECT_EQ(w.window.ShownSheet().Strokes().size(), 2u);
    EXPECT_EQ(w.window.WishEdit()->text(), QStringLiteral("家内安全"));
    EXPECT_EQ(w.window.NameEdit()->text(), QStringLiteral("山田"));
    EXPECT_EQ(Shown(w.View()), before) << "the same sheet, pixel for pixel";
    EXPECT_FALSE(w.window.Action(QStringLiteral("undo"))->isEnabled()) << "a reopened sheet starts a new history";

    ASSERT_TRUE(w.window.FinishSheet(/*ask=*/false));
    EXPECT_NE(w.window.CurrentSheetId(), id);
    EXPECT_TRUE(w.window.ShownSheet().IsEmpty());
    EXPECT_EQ(w.window.WishEdit()->text(), QStringLiteral("家内安全"));
    EXPECT_TRUE(w.window.DateEdit()->text().isEmpty());
    EXPECT_FALSE(w.window.Action(QStringLiteral("finish"))->isEnabled()) << "an empty sheet is not finished";
    const std::optional<SheetRecord> done = w.window.Store()->Sheet(id);
    ASSERT_TRUE(done);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(done->dateLine, QString::fromStdU16String(KanjiDate(today.year(), today.month(), today.day())))
        << "an empty date line is filled with the day it was finished, in kanji numerals";

    // The finished sheet opens to be looked at, not written on.
    ASSERT_TRUE(w.window.OpenFinishedSheet(id));
    EXPECT_TRUE(w.window.ShowingFinished());
    EXPECT_EQ(w.window.ShownSheet().Strokes().size(), 2u);
    EXPECT_TRUE(w.window.windowTitle().contains(QStringLiteral("完成")));
    MouseLine(w.View(), {500, 20}, {600, 20});
    EXPECT_EQ(w.window.ShownSheet().Strokes().size(), 2u);
    EXPECT_TRUE(w.window.DateEdit()->isReadOnly());
    w.window.BackToCurrentSheet();
    EXPECT_FALSE(w.window.ShowingFinished());
    EXPECT_TRUE(w.window.ShownSheet().IsEmpty());
    EXPECT_EQ(StoredStrokes(f.db, id).size(), 2u);
}

TEST(TracingWindow, ExportsAPdfAndA300DpiPngWithTheInkOverTheModel)
{
    Folder f;
    Window w(f.db, 1.0);
    const SheetBox cell = SheetLayout::Cell(0);
    MouseLine(w.View(), {cell.left + 8, cell.top + 24}, {cell.right - 8, cell.top + 24});

    const QString pdf = f.dir.filePath(QStringLiteral("sheet.pdf"));
    QString error;
    ASSERT_TRUE(w.window.ExportTo(pdf, ExportDialog::Format::Pdf, {}, 0, &error)) << error.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_GT(file.size(), 50000) << "the models are in it";
    file.close();

    // The PDF as a picture (poppler's pdftoppm, at 150 dpi): A4 landscape,
    // the stroke black where it was drawn, the models grey.
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                    f.dir.filePath(QStringLiteral("from-pdf"))});
    ASSERT_TRUE(pdftoppm.waitForFinished(30000) && pdftoppm.exitCode() == 0)
        << "pdftoppm (poppler-utils, installed by scripts/setup) could not render the PDF";
    const QImage fromPdf(f.dir.filePath(QStringLiteral("from-pdf.png")));
    ASSERT_NEAR(fromPdf.width(), 1754, 1) << "A4 landscape at 150 dpi";
    ASSERT_NEAR(fromPdf.height(), 1240, 1);

    for (int pass = 0; pass < 3; ++pass) {
        const bool models = pass != 1;
        ExportOptions o;
        o.models = models;
        QImage img = fromPdf;
        int dpi = 150;
        if (pass < 2) {
            const QString png = f.dir.filePath(QStringLiteral("sheet-%1.png").arg(models));
            ASSERT_TRUE(w.window.ExportTo(png, ExportDialog::Format::Png, o, 0, &error)) << error.toStdString();
            img = QImage(png);
            ASSERT_EQ(img.size(), QSize(3508, 2480)) << "A4 landscape at 300 dpi";
            EXPECT_EQ(img.dotsPerMeterX(), 11811);
            dpi = 300;
        }
        // Where the sheet lands on the page: centred in the 10 mm margin.
        const double margin = 10 / 25.4 * dpi;
        const double scale = std::min((img.width() - 2 * margin) / SheetLayout::kWidth,
                                      (img.height() - 2 * margin) / SheetLayout::kHeight);
        const double left = (img.width() - SheetLayout::kWidth * scale) / 2,
                     top = (img.height() - SheetLayout::kHeight * scale) / 2;
        auto page = [&](const SheetBox& b) {
            return QRect(static_cast<int>(left + b.left * scale), static_cast<int>(top + b.top * scale),
                         static_cast<int>(b.Width() * scale), static_cast<int>(b.Height() * scale));
        };
        const QRect inkBand = page({cell.left + 12, cell.top + 22, cell.right - 12, cell.top + 26});
        EXPECT_GT(CountBlack(img, inkBand), inkBand.width() * inkBand.height() / 2) << "the stroke, pass " << pass;
        // Grey of the model in a cell with no ink.
        const QRect otherModel = page(SheetLayout::ModelBox(5));
        int grey = 0;
        for (int y = otherModel.top(); y <= otherModel.bottom(); ++y)
            for (int x = otherModel.left(); x <= otherModel.right(); ++x) {
                const int g = qGray(img.pixel(x, y));
                if (g < 230 && g > 120) ++grey;
            }
        if (models) {
            EXPECT_GT(grey, dpi == 300 ? 500 : 120) << "the model is there, pass " << pass;
        } else {
            EXPECT_EQ(grey, 0) << "the model is left out";
        }
    }
    // A place that cannot be written to is reported, and nothing is left there.
    const QString nowhere = f.dir.filePath(QStringLiteral("missing/sheet.pdf"));
    EXPECT_FALSE(w.window.ExportTo(nowhere, ExportDialog::Format::Pdf, {}, 0, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST(TracingWindow, CtrlTInTheMainWindowOpensTheSheet)
{
    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.Tracing(), nullptr) << "made on first use";
    QTest::keyClick(&frame, Qt::Key_T, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_NE(frame.Tracing(), nullptr);
    EXPECT_TRUE(frame.Tracing()->isVisible());
    EXPECT_TRUE(frame.CommandStateOf(Command::kTracing).enabled);
    EXPECT_EQ(frame.ActionOf(Command::kTracing)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // Closed and opened again: the same window, still holding its sheet.
    TracingWindow* first = frame.Tracing();
    first->close();
    frame.OnCommand(Command::kTracing);
    EXPECT_EQ(frame.Tracing(), first);
    EXPECT_TRUE(first->isVisible());
    frame.close();
    EXPECT_FALSE(first->isVisible()) << "the sheet closes with the program";
}

TEST(TracingWindow, ASheetThatCannotBeStartedYetIsSaidSo)
{
    // The first sheet is started while another copy of the program holds
    // the file for a write: the window has no sheet to store strokes on yet,
    // and says so (what is written meanwhile waits for it: see the next test).
    Folder f;
    { PracticeDatabase made(f.db); }
    const QString name = QStringLiteral("tracing-test-other");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(f.db);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        {
            Window w(f.db);
            EXPECT_EQ(w.window.CurrentSheetId(), 0);
            EXPECT_TRUE(w.window.StorageWarning().contains(QStringLiteral("画を保存できません")))
                << w.window.StorageWarning().toStdString();
        }
        lock.exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    Window w(f.db);
    EXPECT_NE(w.window.CurrentSheetId(), 0);
    EXPECT_TRUE(w.window.StorageWarning().isEmpty()) << w.window.StorageWarning().toStdString();
}

namespace {

// Another program holding the practice database's write lock.
class LockHolder {
public:
    explicit LockHolder(const QString& path) : m_name(QStringLiteral("tracing-test-lock-%1").arg(++s_count))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_db.open();
    }
    ~LockHolder()
    {
        Release();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Take()
    {
        QSqlQuery q(m_db);
        return m_held = q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    void Release()
    {
        if (!m_held) return;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
        m_held = false;
    }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
    bool m_held = false;
};

// Answers the first question a message box asks while it looks, with the
// button given, and keeps the question.
struct Answerer {
    explicit Answerer(QMessageBox::StandardButton answer)
    {
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [this, answer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && asked.isEmpty()) {
                    asked = box->text();
                    box->button(answer)->click();
                }
        });
    }
    // Looks afresh, for a question not yet asked.
    void Start()
    {
        asked.clear();
        look.start();
    }
    void Stop() { look.stop(); }
    QString asked;
    QTimer look;
};

// Closes the window as Ctrl+W does, answering the question it asks, if it
// asks one, with the button given; returns the question.
QString CloseAnswering(TracingWindow& window, QMessageBox::StandardButton answer)
{
    window.activateWindow();
    const bool active = QTest::qWaitForWindowActive(&window, 2000);
    // Looks for the question until the close is over (it stops with it).
    Answerer answerer(answer);
    answerer.Start();
    if (active)
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    else
        window.Action(QStringLiteral("close"))->trigger();  // what Ctrl+W runs
    QApplication::processEvents();
    return answerer.asked;
}

}  // namespace

TEST(TracingWindow, StrokesKeptBackByAnotherProgramsLockAreStoredOnceItPasses)
{
    // The lock taken before the window opens (no sheet can be started, or
    // had: the window has none to store on) and after (the strokes wait on
    // the sheet): the strokes stay, closing warns, the status bar speaks of
    // them, and they are stored once the lock passes, by the window's own
    // retry or when it is opened again.
    for (const bool lockFirst : {true, false}) {
        for (const bool reopen : {true, false}) {
            SCOPED_TRACE(std::string(lockFirst ? "locked before opening" : "locked while writing") +
                         (reopen ? ", opened again" : ", left open"));
            Folder f;
            PracticeDatabase shared(f.db, 50);
            ASSERT_TRUE(shared.IsOpen());
            LockHolder other(f.db);
            if (lockFirst) {
                ASSERT_TRUE(other.Take());
            }
            TracingWindow window(shared);
            window.resize(1100, 900);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            if (!lockFirst) {
                MouseLine(window.View(), {900, 40}, {900, 80});
                ASSERT_TRUE(other.Take());
            }
            MouseLine(window.View(), {880, 40}, {880, 80});
            MouseLine(window.View(), {860, 40}, {860, 80});
            const int drawn = lockFirst ? 2 : 3;
            EXPECT_EQ(window.ShownSheet().Strokes().size(), static_cast<size_t>(drawn)) << "nothing drawn is dropped";
            EXPECT_TRUE(window.HasUnsavedStrokes());
            const QString warning = window.StorageWarning();
            EXPECT_TRUE(warning.contains(QStringLiteral("保存できていない画"))) << warning.toStdString();
            EXPECT_FALSE(warning.contains(QStringLiteral("記録は"))) << "of the strokes, not the record: " << warning.toStdString();

            // Ctrl+W asks first, and Cancel keeps the window.
            const QString asked = CloseAnswering(window, QMessageBox::Cancel);
            EXPECT_TRUE(asked.contains(QStringLiteral("保存できていない画"))) << asked.toStdString();
            EXPECT_TRUE(window.isVisible());

            if (reopen) {
                EXPECT_FALSE(CloseAnswering(window, QMessageBox::Close).isEmpty());
                EXPECT_FALSE(window.isVisible());
                other.Release();
                window.show();
                QApplication::processEvents();
            } else {
                other.Release();
                // The window's retry comes every two seconds; the wait is
                // long for a loaded machine's sake.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window.HasUnsavedStrokes(); }, 30000));
            }
            EXPECT_FALSE(window.HasUnsavedStrokes());
            EXPECT_TRUE(window.StorageWarning().isEmpty()) << window.StorageWarning().toStdString();
            ASSERT_NE(window.CurrentSheetId(), 0);
            EXPECT_EQ(StoredStrokes(f.db, window.CurrentSheetId()).size(), static_cast<size_t>(drawn));
            // The next stroke goes straight in, and closing asks nothing.
            MouseLine(window.View(), {840, 40}, {840, 80});
            EXPECT_EQ(StoredStrokes(f.db, window.CurrentSheetId()).size(), static_cast<size_t>(drawn + 1));
            EXPECT_TRUE(CloseAnswering(window, QMessageBox::Close).isEmpty());
        }
    }
}

TEST(TracingWindow, QuittingAsksAboutStrokesTheClosedSheetStillHolds)
{
    // The sheet closed with strokes a lock kept back stays in the program,
    // still trying; quitting then asks, as closing it did.
    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.OnCommand(Command::kTracing);
    TracingWindow* tracing = frame.Tracing();
    ASSERT_NE(tracing, nullptr);
    ASSERT_NE(tracing->CurrentSheetId(), 0);
    const size_t before = StoredStrokes(PracticeDatabase::DefaultPath(), tracing->CurrentSheetId()).size();
    LockHolder other(PracticeDatabase::DefaultPath());
    ASSERT_TRUE(other.Take());
    MouseLine(tracing->View(), {700, 40}, {700, 80});
    ASSERT_TRUE(tracing->HasUnsavedStrokes());
    EXPECT_FALSE(CloseAnswering(*tracing, QMessageBox::Close).isEmpty());
    ASSERT_FALSE(tracing->isVisible());

    Answerer cancel(QMessageBox::Cancel);
    cancel.Start();
    EXPECT_FALSE(frame.close()) << "the program stays when told to";
    cancel.Stop();
    EXPECT_TRUE(cancel.asked.contains(QStringLiteral("保存できていない画"))) << cancel.asked.toStdString();
    EXPECT_TRUE(frame.isVisible());

    // The lock gone, quitting stores them and asks nothing.
    other.Release();
    cancel.Start();
    EXPECT_TRUE(frame.close());
    cancel.Stop();
    EXPECT_TRUE(cancel.asked.isEmpty()) << cancel.asked.toStdString();
    EXPECT_EQ(StoredStrokes(PracticeDatabase::DefaultPath(), tracing->CurrentSheetId()).size(), before + 1);
}

TEST(TracingWindow, FinishedSheetsAreListedNewestFirstToOpenOrDelete)
{
    Folder f;
    Window w(f.db, 1.0);
    std::vector<qint64> finished;
    for (int i = 0; i < 3; ++i) {
        MouseLine(w.View(), {900, 60.0 + 10 * i}, {940, 60.0 + 10 * i});
        const qint64 id = w.window.CurrentSheetId();
        ASSERT_TRUE(w.window.FinishSheet(false));
        finished.push_back(id);
    }
    qint64 opened = 0;
    FinishedSheetsDialog dialog(*w.window.Store(), [&](qint64 id) { opened = id; }, {}, &w.window);
    ASSERT_EQ(dialog.Sheets().size(), 3u);
    EXPECT_EQ(dialog.Sheets()[0].id, finished[2]) << "newest first";
    EXPECT_EQ(dialog.Sheets()[2].id, finished[0]);
    EXPECT_EQ(dialog.Table()->rowCount(), 3);
    EXPECT_EQ(dialog.Table()->item(0, 3)->text(), QStringLiteral("1")) << "its strokes";
    dialog.Table()->selectRow(1);
    ASSERT_TRUE(dialog.DeleteSelected(/*ask=*/false));
    EXPECT_EQ(dialog.Sheets().size(), 2u);
    EXPECT_FALSE(w.window.Store()->Sheet(finished[1]));
    EXPECT_TRUE(w.window.Store()->Sheet(finished[0]));
    EXPECT_TRUE(StoredStrokes(f.db, finished[1]).empty());
    dialog.Table()->selectRow(1);
    dialog.OpenSelected();
    EXPECT_EQ(opened, finished[0]);
}

TEST(TracingWindow, PrintsThroughAPrinterLikeAnyOther)
{
    Folder f;
    Window w(f.db, 1.0);
    MouseLine(w.View(), {900, 60}, {940, 60});
    // A printer writing a PDF stands for the one the print dialog sets up.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString out = f.dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(out);
    printer.setPageLayout(SheetExport::PageLayoutOf({ExportOptions::Paper::B4, false, true}));
    TracingSheet& sheet = w.window.ShownSheet();
    SheetScene scene;
    scene.strokes = &sheet.Strokes();
    SheetRenderer renderer(w.window.Models());
    ASSERT_TRUE(SheetExport::Print(printer, renderer, scene));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // JIS B4 upright: 257 x 364 mm, 728.5 x 1031.8 points.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 728") || pdf.contains("/MediaBox [0 0 729")) << "a B4 page";
}
