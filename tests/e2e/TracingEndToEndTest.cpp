// Tracing as a user meets it: Ctrl+T in the main window opens the sheet, a
// stroke dragged with the mouse across the first character's cell shows as
// black ink, and after a restart the stroke is there again. Screenshots of
// the sheet fitted, at 100 % and at 400 % are saved for a look.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <optional>
#include <thread>

#include <csignal>
#include <iostream>

#include "e2e/DesktopSession.h"
#include "store/PracticeDatabase.h"
#include "tracing/SheetLayout.h"
#include "tracing/SheetRenderer.h"
#include "tracing/SheetStore.h"

namespace {

QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

QImage Grab(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

void Save(const QImage& img, const char* name)
{
    QDir().mkpath(QStringLiteral(VELMORA_SHOTS_DIR));
    img.save(QStringLiteral(VELMORA_SHOTS_DIR "/%1").arg(QLatin1String(name)));
}

QString TracingWindowId()
{
    const QStringList ids = RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--name"), QStringLiteral("なぞり書き")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.last();
}

void Xdo(const QStringList& args) { RunTool(QStringLiteral("xdotool"), args); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The sheet's paper in the window: the white area on the grey desk, found
// from the middle of the window outwards.
std::optional<QRect> FindPaper(const QRect& window)
{
    const QImage img = Grab(window);
    const QRgb desk = SheetRenderer::DeskColour().rgb() & 0xFFFFFF;
    const int row = img.height() / 2;
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x) {
        if (At(img, x, row) == desk) {
            if (left >= 0 && right < 0) right = x - 1;
            continue;
        }
        if (left < 0 && x > 0 && At(img, x - 1, row) == desk) left = x;
    }
    if (left < 0 || right <= left) return std::nullopt;
    const int col = (left + right) / 2 + 3;  // off any rule
    int top = row, bottom = row;
    while (top > 0 && At(img, col, top - 1) != desk) --top;
    while (bottom + 1 < img.height() && At(img, col, bottom + 1) != desk) ++bottom;
    return QRect(left, top, right - left + 1, bottom - top + 1).translated(window.topLeft());
}

// Where a sheet box lands on the screen, the paper being where it is.
QRect OnScreen(const QRect& paper, const SheetBox& box)
{
    const double zoom = paper.width() / SheetLayout::kWidth;
    return QRect(QPoint(paper.left() + static_cast<int>(box.left * zoom), paper.top() + static_cast<int>(box.top * zoom)),
                 QPoint(paper.left() + static_cast<int>(box.right * zoom) - 1,
                        paper.top() + static_cast<int>(box.bottom * zoom) - 1));
}

int Black(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if (qGray(img.pixel(x, y)) < 40) ++n;
    return n;
}

// Opens the sheet with Ctrl+T in the main window; its window id.
QString OpenSheet(DesktopSession& s)
{
    const QString main = s.MainWindowId();
    Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    DesktopSession::WaitFor([&] { return DesktopSession::ActiveWindow() == main; }, 3000);
    Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+t")});
    QString id;
    DesktopSession::WaitFor([&] { return !(id = TracingWindowId()).isEmpty(); }, 5000);
    return id;
}

}  // namespace

TEST(EndToEnd, TracingAStrokeThatIsThereAgainAfterARestart)
{
    DesktopSession s;
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000))
        << s.ProgramOutput().toStdString();

    QString id = OpenSheet(s);
    ASSERT_FALSE(id.isEmpty()) << "Ctrl+T opened no sheet";
    QRect window = DesktopSession::WindowRect(id);
    std::optional<QRect> paper;
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return (paper = FindPaper(window)).has_value(); }, 5000))
        << "no sheet on the desk";
    EXPECT_NEAR(static_cast<double>(paper->width()) / paper->height(), SheetLayout::kWidth / SheetLayout::kHeight, 0.02);
    const QRect cell = OnScreen(*paper, SheetLayout::Cell(0));
    ASSERT_GT(cell.width(), 20);
    EXPECT_LT(Black(Grab(cell), QRect(QPoint(0, 0), cell.size())), 5) << "the sheet starts clean";
    // The first character's cell: top of the rightmost column, its model grey.
    const QImage before = Grab(cell);
    int grey = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (qGray(before.pixel(x, y)) > 120 && qGray(before.pixel(x, y)) < 230) ++grey;
    EXPECT_GT(grey, 30) << "the model of the first character";

    // A stroke across the cell with the mouse.
    const int y = cell.center().y();
    Xdo({QStringLiteral("mousemove"), QString::number(cell.left() + 4), QString::number(y)});
    Xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int x = cell.left() + 6; x <= cell.right() - 4; x += 3) {
        Xdo({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
        Sleep(8);
    }
    Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QRect band(cell.left() + 8, y - 2, cell.width() - 16, 5);
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return Black(Grab(band), QRect(QPoint(0, 0), band.size())) > band.width(); }, 2000))
        << "no black ink under the mouse";
    EXPECT_LT(Black(Grab(cell.translated(0, cell.height())), QRect(QPoint(0, 0), cell.size())), 5)
        << "ink only where it was drawn";
    Save(Grab(window), "tracing.png");

    // 100 %, then Ctrl+wheel over the cell up to 400 %.
    Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+1")});
    Sleep(400);
    Save(Grab(window), "tracing-100.png");
    // The stroke at 100 %: the black below the toolbars (the sheet is now
    // taller than the view, so its edges are out of sight).
    const QImage at100 = Grab(window);
    const QRgb desk = SheetRenderer::DeskColour().rgb() & 0xFFFFFF;
    int viewTop = 0;
    while (viewTop < at100.height() && At(at100, 2, viewTop) != desk) ++viewTop;
    long sx = 0, sy = 0, n = 0;
    for (int yy = viewTop; yy < at100.height() - 40; ++yy)
        for (int xx = 0; xx < at100.width(); ++xx)
            if (qGray(at100.pixel(xx, yy)) < 40) sx += xx, sy += yy, ++n;
    ASSERT_GT(n, 20) << "the stroke at 100 %";
    const QPoint stroke100 = window.topLeft() + QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n));
    Xdo({QStringLiteral("mousemove"), QString::number(stroke100.x()), QString::number(stroke100.y())});
    // Ctrl held down over a dozen turns of the wheel, in one go.
    QStringList wheel = {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("sleep"), QStringLiteral("0.2")};
    for (int i = 0; i < 12; ++i)
        wheel << QStringLiteral("click") << QStringLiteral("4") << QStringLiteral("sleep") << QStringLiteral("0.06");
    wheel << QStringLiteral("keyup") << QStringLiteral("ctrl");
    Xdo(wheel);
    Sleep(400);
    const QImage at400 = Grab(window);
    Save(at400, "tracing-400.png");
    // The stroke, four times as thick as at 100 % (2.8 units): the longest
    // run of black down any column of the view.
    int thickest = 0;
    for (int x = 0; x < at400.width(); x += 2) {
        int run = 0;
        for (int y = 80; y < at400.height() - 60; ++y) {
            run = qGray(at400.pixel(x, y)) < 40 ? run + 1 : 0;
            thickest = std::max(thickest, run);
        }
    }
    EXPECT_NEAR(thickest, 2.8 * 4, 2.5) << "the stroke at 400 %";

    // Restart: the stroke comes back.
    s.Stop();
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000));
    id = OpenSheet(s);
    ASSERT_FALSE(id.isEmpty());
    window = DesktopSession::WindowRect(id);
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return (paper = FindPaper(window)).has_value(); }, 5000));
    const QRect again = OnScreen(*paper, SheetLayout::Cell(0));
    const QRect bandAgain(again.left() + 8, again.center().y() - 2, again.width() - 16, 5);
    EXPECT_GT(Black(Grab(bandAgain), QRect(QPoint(0, 0), bandAgain.size())), bandAgain.width())
        << "the stroke is not there after the restart";
    Save(Grab(window), "tracing-again.png");
    s.Stop();
}

// The pointer resting on a character of the sheet shows its phrase's
// reading and meaning beside it.
TEST(EndToEnd, ThePhraseUnderThePointerOfTheSheetShowsItsReadingAndMeaning)
{
    DesktopSession s;
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000))
        << s.ProgramOutput().toStdString();
    const QString id = OpenSheet(s);
    ASSERT_FALSE(id.isEmpty()) << "Ctrl+T opened no sheet";
    const QRect window = DesktopSession::WindowRect(id);
    std::optional<QRect> paper;
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return (paper = FindPaper(window)).has_value(); }, 5000));
    Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    const QRect cell = OnScreen(*paper, SheetLayout::Cell(5));  // phrase 1's first character
    const QRect around = cell.adjusted(-300, -40, 300, 160).intersected(window);
    Xdo({QStringLiteral("mousemove"), QString::number(window.left() + 5), QString::number(window.bottom() - 5)});
    Sleep(300);
    const QImage before = Grab(around);
    Xdo({QStringLiteral("mousemove"), QString::number(cell.center().x()), QString::number(cell.center().y())});
    auto changed = [&] {
        const QImage now = Grab(around);
        int n = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) n += At(now, x, y) != At(before, x, y);
        return n;
    };
    EXPECT_TRUE(DesktopSession::WaitFor([&] { return changed() > 300; }, 4000)) << "no tooltip over the sheet";
    Sleep(200);
    Save(Grab(around), "tooltip-tracing.png");
    s.Stop();
}

// A sheet holding one stroke of 2^20 points, the most the stored form
// allows, as a damaged or hostile file holds one: sweeping back and forth
// over a patch of the paper. It opens with its ink in a moment, not minutes,
// and a SIGTERM ends the program.
TEST(EndToEnd, ASheetHoldingAStrokeOfAMillionPointsOpensAtOnce)
{
    DesktopSession s;
    const QString folder = s.ConfigDir() + QStringLiteral("/data/Talvix/Velmora");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        PracticeDatabase db(folder + QStringLiteral("/practice.sqlite"));
        SheetStore store(db);
        const qint64 sheet = store.CurrentSheet();
        ASSERT_NE(sheet, 0) << db.Error().Describe();
        NumberedStroke n;
        n.order = 1;
        n.stroke.tool = InkTool::Mouse;
        n.stroke.width = 2.8f;
        n.stroke.started = 1797600000000;
        for (int k = 0; k < (1 << 20); ++k)
            n.stroke.points.push_back({static_cast<float>(300 + 0.5 * (k % 50)), static_cast<float>(300 + 0.01 * (k / 50)),
                                       1.0f, static_cast<uint32_t>(k)});
        ASSERT_TRUE(store.ApplyChanges(sheet, {{{n}, {}}}));
    }
    ASSERT_TRUE(s.Start(QStringLiteral(VELMORA_EXECUTABLE)));
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return !s.MainWindowRect().isEmpty(); }, 15000))
        << s.ProgramOutput().toStdString();
    const int64_t asked = s.Elapsed();
    const QString id = OpenSheet(s);
    ASSERT_FALSE(id.isEmpty()) << "Ctrl+T opened no sheet";
    const QRect window = DesktopSession::WindowRect(id);
    std::optional<QRect> paper;
    // Every point drawn, it took minutes; the bound leaves a loaded machine
    // room and is still far below that.
    ASSERT_TRUE(DesktopSession::WaitFor([&] { return (paper = FindPaper(window)).has_value(); }, 20000))
        << "no sheet on the desk";
    const QRect patch = OnScreen(*paper, {300, 300, 325, 510});
    // A stroke no hand draws is drawn through few enough of its points to
    // bound the cost, so it may lose detail, never its place: ink down the
    // patch.
    const bool inked = DesktopSession::WaitFor(
        [&] { return Black(Grab(patch), QRect(QPoint(0, 0), patch.size())) > patch.height(); }, 20000);
    const int64_t shown = s.Elapsed() - asked;
    Save(Grab(window), "tracing-million-points.png");
    EXPECT_TRUE(inked) << "the patch is not inked";
    std::cout << "[ measured ] Ctrl+T to the ink of 2^20 points on the screen: " << shown << " ms" << std::endl;

    ASSERT_TRUE(s.SendSignal(SIGTERM));
    // Within the watchdog's grace period and some, however busy it is.
    s.WaitForExit(10000);
    EXPECT_FALSE(s.Running()) << "SIGTERM did not end the program";
}
