// The background view as a widget: what its client image shows in each
// recitation state, what the column operations change, and what a paint or
// a size change does to it.
#include <gtest/gtest.h>

#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "recitation/RecitationView.h"
#include "recitation/ViewFixtures.h"
#include "platform/ModuleDirectory.h"

using namespace testing_support;

namespace {

constexpr uint32_t kGreen = 0x00FF00;

uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

QImage NoisePicture(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    QImage p(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
    return p;
}

// A view of a given client size inside a shown parent, so that a resize is
// delivered at once.
struct Harness {
    FakeRecitation recitation;
    FakeProfile profile;
    QWidget parent;
    std::unique_ptr<RecitationView> view;

    Harness(int W, int H, const QString& picture, bool withGlyphs = true)
    {
        profile.strings["Reading/Picture"] = picture.toStdString();
        view = std::make_unique<RecitationView>(profile, recitation, &parent);
        view->SetBitmapLoader(withGlyphs ? TestBitmap : [](int) { return QImage(); });
        parent.resize(W + 200, H + 200);
        parent.show();
        view->setGeometry(0, 0, W + 4, H + 4);
        view->InvalidateAll();
    }
    void Recite(int phrase)
    {
        recitation.state = RecitationController::Reciting;
        recitation.phrase = phrase;
        view->InvalidateAll();
    }
    const QImage& Image() const { return view->ClientImage(); }
};

struct Pictures {
    QTemporaryDir dir;
    QString Save(const QString& name, const QImage& image)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString Missing() const { return dir.filePath(QStringLiteral("missing.png")); }
};

bool InAnyBox(int W, int x, int y, int firstPhrase, int lastPhrase)
{
    for (int n = firstPhrase; n <= lastPhrase; ++n) {
        const int left = W - 114 * (n % 6 + 1);
        const int count = PhraseTables::CharacterCount(n);
        if (x >= left && x < left + 70 && y >= 10 && y < 10 + 40 * (count - 1) + 46) return true;
    }
    return false;
}

TEST(RecitationView, IdleShowsTheWholeSutraOnWhite)
{
    Pictures pictures;
    Harness h(727, 457, pictures.Save("p.png", NoisePicture(727, 457, 1)));
    const QImage& img = h.Image();
    ASSERT_EQ(img.size(), QSize(727, 457));
    int black = 0, white = 0;
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x) {
            const uint32_t p = Rgb(img, x, y);
            black += p == 0;
            white += p == 0xFFFFFF;
        }
    EXPECT_EQ(black, 266 * 27 * 27);
    EXPECT_EQ(white, 727 * 457 - black);  // the picture never shows while idle
    EXPECT_EQ(Rgb(img, 698, 0), 0u);
    EXPECT_EQ(Rgb(img, 725, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(img, 698, 135), 0xFFFFFFu);
}

TEST(RecitationView, RecitationShowsThePageOverThePicture)
{
    Pictures pictures;
    const QImage picture = NoisePicture(727, 457, 2);
    Harness h(727, 457, pictures.Save("p.png", picture));
    ASSERT_TRUE(h.view->HasPicture());
    h.Recite(7);
    const QImage& img = h.Image();
    // Same size as the view: the picture 1:1 wherever no character box is.
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x)
            if (!InAnyBox(727, x, y, 7, 11)) {
                ASSERT_EQ(Rgb(img, x, y), Rgb(picture, x, y)) << x << "," << y;
            }
    // Phrase 7 in column 1: its bar at cell column 7 in white, outlined.
    const int left = 727 - 114 * 2;
    EXPECT_EQ(Rgb(img, left + 3 + 7, 10 + 3), 0xFFFFFFu);
    EXPECT_EQ(Rgb(img, left + 3 + 7 - 3, 10), 0u);
    EXPECT_EQ(Rgb(img, left + 3 + 60, 10 + 3 + 35), 0xFFFFFFu);  // the reading
}

// The program opens on the idle page, which never shows the picture, so the
// view does not decode it while the window is made: it is read when a
// recitation first needs it, or from when the window is up on a thread of
// its own, which the first recitation waits for. Either way the page shows
// the picture the file held when it was read, and a missing picture leaves
// the pattern, as a view that decoded at once would.
TEST(RecitationView, ThePictureIsReadAfterTheViewIsMadeOnTheSpotOrInTheBackground)
{
    struct Case {
        const char* name;
        bool background;
        bool missing;
    };
    const Case cases[] = {
        {"on the spot", false, false},
        {"in the background", true, false},
        {"missing, on the spot", false, true},
        {"missing, in the background", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pictures pictures;
        const QString path = pictures.Save("p.png", NoisePicture(727, 457, 2));
        Harness h(727, 457, c.missing ? pictures.Missing() : path);
        // Changed after the view was made: what shows is what is read later.
        const QImage later = NoisePicture(727, 457, 5);
        ASSERT_EQ(pictures.Save("p.png", later), path);
        if (c.background) h.view->ReadPictureInBackground();
        h.Recite(7);
        const QImage& img = h.Image();
        EXPECT_EQ(h.view->HasPicture(), !c.missing);
        if (c.missing) {
            Harness plain(727, 457, pictures.Missing());
            plain.Recite(7);
            EXPECT_EQ(img, plain.Image());
            continue;
        }
        for (int y = 0; y < 457; ++y)
            for (int x = 0; x < 727; ++x)
                if (!InAnyBox(727, x, y, 7, 11)) {
                    ASSERT_EQ(Rgb(img, x, y), Rgb(later, x, y)) << x << "," << y;
                }
    }
}

TEST(RecitationView, WithoutAPictureThePatternIsTiledFromTheCorner)
{
    Pictures pictures;
    for (const char* name : {"missing", "corrupt"}) {
        QString path = pictures.Missing();
        if (std::string(name) == "corrupt") {
            path = pictures.dir.filePath(QStringLiteral("corrupt.png"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x89PNG\r\n\x1a\n this is no picture at all"));
        }
        Harness h(727, 457, path);
        EXPECT_FALSE(h.view->HasPicture()) << name;
        h.Recite(0);
        h.view->EraseColumn(3);
        const QImage& img = h.Image();
        for (int y = 0; y < 457; ++y)
            for (int x = 0; x < 727; ++x)
                if (!InAnyBox(727, x, y, 0, 2) && !InAnyBox(727, x, y, 4, 5)) {
                    ASSERT_EQ(Rgb(img, x, y), (x % 2 && y % 2) ? 0xFFFFFFu : 0xC0C0C0u) << name << " " << x << "," << y;
                }
    }
}

TEST(RecitationView, WithoutThePatternBitmapTheBackgroundIsItsGrey)
{
    Pictures pictures;
    Harness h(300, 200, pictures.Missing(), false);
    h.Recite(0);
    QImage grey(300, 200, QImage::Format_RGB32);
    grey.fill(0xFFC0C0C0);
    EXPECT_TRUE(h.Image() == grey);
}

TEST(RecitationView, ThePictureComesFromTheSettingElseBesideTheExecutable)
{
    Pictures pictures;
    QImage red(10, 10, QImage::Format_RGB32), blue(10, 10, QImage::Format_RGB32);
    red.fill(0xFFFF0000);
    blue.fill(0xFF0000FF);
    pictures.Save("default.bmp", red);
    const QString other = pictures.Save("other.png", blue);
    SetModuleDirectoryForTesting(pictures.dir.path().toStdString());

    FakeRecitation recitation;
    recitation.state = RecitationController::Starting;
    FakeProfile none;
    RecitationView byDefault(none, recitation);
    byDefault.SetBitmapLoader([](int) { return QImage(); });
    byDefault.resize(204, 104);
    byDefault.InvalidateAll();
    EXPECT_EQ(Rgb(byDefault.ClientImage(), 50, 50), 0xFF0000u);

    FakeProfile chosen;
    chosen.strings["Reading/Picture"] = other.toStdString();
    RecitationView byChoice(chosen, recitation);
    byChoice.SetBitmapLoader([](int) { return QImage(); });
    byChoice.resize(204, 104);
    byChoice.InvalidateAll();
    EXPECT_EQ(Rgb(byChoice.ClientImage(), 50, 50), 0x0000FFu);

    SetModuleDirectoryForTesting("");
}

TEST(RecitationView, EraseColumnRepaintsTheBackgroundInsideItsColumnOnly)
{
    Pictures pictures;
    // Not the view's shape, so the placement crops and stretches.
    const QString path = pictures.Save("p.png", NoisePicture(333, 211, 3));
    Harness background(727, 457, path, false);
    background.Recite(0);
    Harness h(727, 457, path);
    h.Recite(0);
    h.view->HighlightChar(2, 1);
    h.view->DrawColumn(8);  // into phrase 2's column, over it
    h.view->HighlightChar(1, 0);
    const QImage before = h.Image().copy();

    h.view->EraseColumn(2);
    const QImage& after = h.Image();
    const int left = 727 - 114 * 3;
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x) {
            const bool inside = x >= left && x < left + 114;
            ASSERT_EQ(Rgb(after, x, y), inside ? Rgb(background.Image(), x, y) : Rgb(before, x, y)) << x << "," << y;
        }
    EXPECT_EQ(Rgb(after, 727 - 114 * 2 + 3 + 1, 10 + 3), kGreen);  // phrase 1 keeps its green
}

TEST(RecitationView, ASizeChangeRedrawsEverythingForTheNewSize)
{
    Pictures pictures;
    const QString path = pictures.Save("p.png", NoisePicture(500, 300, 4));
    Harness h(727, 457, path);
    h.Recite(0);
    h.view->HighlightChar(0, 0);
    ASSERT_EQ(Rgb(h.Image(), 613 + 3, 10 + 3), kGreen);

    h.view->resize(1000 + 4, 600 + 4);
    Harness fresh(1000, 600, path);
    fresh.Recite(0);
    EXPECT_EQ(h.view->ColumnCount(), 8);
    ASSERT_EQ(h.Image().size(), QSize(1000, 600));
    EXPECT_TRUE(h.Image() == fresh.Image());

    h.recitation.state = RecitationController::Idle;
    h.view->resize(727 + 4, 457 + 4);
    Harness idle(727, 457, path);
    EXPECT_TRUE(h.Image() == idle.Image());
}

// Until its first paint a view leaves a size change for the first time its
// page is wanted, by a paint, a column drawn or a look at its image: the
// window is resized as it is shown, before anyone can see it. Whichever
// comes first, the page is then what drawing it at the size change and
// going on from there gives.
TEST(RecitationView, BeforeTheFirstPaintASizeChangeIsDrawnWhenThePageIsFirstWanted)
{
    Pictures pictures;
    const QString path = pictures.Save("p.png", NoisePicture(500, 300, 6));
    const auto count = [](const QImage& image, uint32_t rgb) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += Rgb(image, x, y) == rgb;
        return n;
    };
    struct Case {
        const char* name;
        bool reciting;  // the recitation begun before the size change, a character and a column drawn after
        bool thereAndBack;  // resized back to the size it was drawn at
        bool lookThroughPaint;
    };
    for (const Case c : {Case{"idle, painted", false, false, true}, Case{"idle, looked at", false, false, false},
                         Case{"reciting, painted", true, false, true}, Case{"reciting, looked at", true, false, false},
                         Case{"reciting, back to its size", true, true, false}}) {
        SCOPED_TRACE(c.name);
        Harness atOnce(727, 457, path), later(727, 457, path);
        atOnce.view->grab();  // painted once: each size change is drawn at once
        for (Harness* h : {&atOnce, &later}) {
            if (c.reciting) {
                h->recitation.state = RecitationController::Reciting;
                h->recitation.phrase = 0;
            }
            h->view->resize(1000 + 4, 600 + 4);
            if (c.thereAndBack) h->view->resize(727 + 4, 457 + 4);
            if (c.reciting) {
                h->view->HighlightChar(0, 0);
                h->view->DrawColumn(1);
            }
        }
        if (c.lookThroughPaint) {
            const QImage shown = later.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(shown == atOnce.view->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
        ASSERT_EQ(later.Image().size(), c.thereAndBack ? QSize(727, 457) : QSize(1000, 600));
        EXPECT_TRUE(later.Image() == atOnce.Image());
        EXPECT_EQ(count(later.Image(), kGreen), c.reciting ? 3 + 1 : 0);  // a bar and a reading mark
        EXPECT_GT(count(later.Image(), 0), 0) << "the page's ink";
    }
}

TEST(RecitationView, APaintShowsTheImageAndKeepsTheHighlights)
{
    Pictures pictures;
    Harness h(727, 457, pictures.Save("p.png", NoisePicture(640, 480, 5)));
    h.Recite(0);
    h.view->HighlightChar(0, 0);
    h.view->HighlightChar(0, 1);
    for (int pass = 0; pass < 2; ++pass) {
        const QImage shown = h.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(731, 461));
        int green = 0;
        for (int y = 0; y < 457; ++y)
            for (int x = 0; x < 727; ++x) {
                ASSERT_EQ(Rgb(shown, x + 2, y + 2), Rgb(h.Image(), x, y)) << x << "," << y;
                green += Rgb(shown, x + 2, y + 2) == kGreen;
            }
        EXPECT_EQ(green, 2 * (3 + 1));  // two characters: a 3-pixel bar and a reading mark each
    }
}

TEST(RecitationView, NoColumnOrNoAreaDrawsNoPage)
{
    Pictures pictures;
    Harness narrow(113, 300, pictures.Missing());
    narrow.Recite(0);
    const QImage background = narrow.Image().copy();
    EXPECT_EQ(narrow.view->ColumnCount(), 0);
    narrow.view->EraseColumn(0);
    narrow.view->DrawColumn(3);
    narrow.view->DrawColumn(-1);  // what the controller asks for at phrase 3 with no column
    narrow.view->HighlightChar(0, 0);
    EXPECT_TRUE(narrow.Image() == background);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 113; ++x) ASSERT_EQ(Rgb(background, x, y), (x % 2 && y % 2) ? 0xFFFFFFu : 0xC0C0C0u);

    Harness wide(727, 457, pictures.Missing());
    wide.Recite(0);
    const QImage page = wide.Image().copy();
    wide.view->DrawColumn(54);
    wide.view->HighlightChar(0, 5);
    wide.view->HighlightChar(54, 0);
    wide.view->EraseColumn(-1);
    EXPECT_TRUE(wide.Image() == page);

    for (QSize outer : {QSize(4, 4), QSize(1, 300), QSize(300, 3)}) {
        narrow.view->resize(outer);
        narrow.view->InvalidateAll();
        narrow.view->EraseColumn(0);
        narrow.view->HighlightChar(0, 0);
        EXPECT_TRUE(narrow.Image().isNull());
        narrow.view->grab();
    }
}

TEST(RecitationView, ThePictureCommandIsEnabledInEveryState)
{
    Pictures pictures;
    Harness h(200, 100, pictures.Missing());
    CommandRegistry commands(h.view.get());
    commands.Declare(h.view->PictureCommand());
    for (int32_t state : {RecitationController::Idle, RecitationController::Starting, RecitationController::Reciting}) {
        h.recitation.state = state;
        EXPECT_TRUE(commands.StateOf(Command::kPictureSettings).enabled) << state;
    }
    EXPECT_FALSE(commands.StateOf(Command::kStart).enabled) << "the view declares only its own command";
}

}  // namespace
