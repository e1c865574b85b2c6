// The title window: where it goes, what it paints, and what each kind of
// bad picture file leaves on the screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "app/MainWindow.h"
#include "platform/ModuleDirectory.h"
#include "support/HostileFiles.h"
#include "support/BmpFixtures.h"
#include "title/TitleWindow.h"
#include "title/PaintBmp.h"

namespace {

// Added once to a window's width and height by the placement, although the frame is drawn on both
// sides. A 60-pixel-wide picture therefore has a client area 60 - kFrame wide.
constexpr int kFrame = TitleWindow::kFrameWidth;

// Red, green and blue corners over grey: a picture whose orientation shows.
uint32_t Corners(int x, int y, int w, int h)
{
    // Three corners differ, so a flip or a quarter turn puts a wrong colour in at least one of
    // them. The bottom right corner stays grey.
    if (x == 0 && y == 0) return 0xFF0000;
    if (x == w - 1 && y == 0) return 0x00FF00;
    if (x == 0 && y == h - 1) return 0x0000FF;
    // The added value is at most 63, so it changes only the blue byte: 0x80 + 63 is 0xBF and
    // nothing carries into green. Neighbouring pixels differ, as (1, 0) gives 0x808087, which
    // shows up a picture shifted by one column or row.
    return 0x808080 + static_cast<uint32_t>((x * 7 + y * 3) % 64);
}

fixture::Bmp Picture(int w, int h)
{
    // The callback's y counts from the top of the picture as it is seen, so tests can compare a
    // painted pixel directly with Corners at the same coordinates.
    return fixture::TrueColour(w, h, [w, h](int x, int y) { return Corners(x, y, w, h); });
}

class TitleWindowTest : public ::testing::Test {
protected:
    // The parent has to be shown as well: in Qt a child's isVisible() stays false while its parent
    // is hidden. The sound player only records paths, so the tests can count the calls.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UseDirectory(m_dir.path());
        m_parent.resize(727, 431);
        m_parent.show();
        m_title.Create(&m_parent);
        m_title.SetSoundPlayer([this](const std::string& path) { m_sounds.push_back(path); });
    }
    void TearDown() override { SetModuleDirectoryForTesting(""); }

    // Keeps m_dirPath and the module directory in step. ShowTitle gets bare file names, and Path()
    // must name the same files that it will open.
    void UseDirectory(const QString& path)
    {
        m_dirPath = path;
        SetModuleDirectoryForTesting(path.toStdString());
    }
    std::string Path(const char* name) const { return (m_dirPath + QLatin1Char('/') + QString::fromUtf8(name)).toStdString(); }
    void Write(const std::vector<uint8_t>& bytes, const char* name = "Copyright.bmp") { fixture::WriteFile(Path(name), bytes); }
    void Show() { m_title.ShowTitle("Copyright.bmp", "Title.WAV"); }

    // The client area as painted: what lies inside the frame.
    QImage Client()
    {
        // The conversion gives a known pixel layout. In RGB32 the top byte reads as 0xFF, which is
        // why the comparisons with plain colours mask with 0xFFFFFF.
        const QImage whole = m_title.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return whole.copy(m_title.contentsRect());
    }

    QTemporaryDir m_dir;
    QString m_dirPath;
    QWidget m_parent;
    // Declared after m_parent so that it is destroyed first. A Qt parent deletes the children it
    // still has, which must not happen to a member object.
    TitleWindow m_title;
    std::vector<std::string> m_sounds;
};

}  // namespace

TEST(PlaceTitle, CentresWithTruncatingDivisionAndAddsTheFrameOnce)
{
    struct Case {
        int64_t cw, ch, pw, ph;
        TitlePlacement expected;
    };
    // The frame takes no part in the centring: (727 - 200) / 2 is 263 and (431 - 100) / 2 is 165,
    // with kFrame added to the size alone. For the oversized picture, -73 / 2 gives -36 and -43 /
    // 2 gives -21, where rounding down would give -37 and -22. In the last case the width plus the
    // frame no longer fits in 32 bits, hence the 64-bit fields.
    const Case cases[] = {
        {727, 431, 200, 100, {263, 165, 200 + kFrame, 100 + kFrame}},
        {727, 457, 0, 0, {363, 228, kFrame, kFrame}},
        // Larger than the client area: negative, truncated towards zero.
        {727, 457, 800, 500, {-36, -21, 800 + kFrame, 500 + kFrame}},
        // No overflow at the largest size a header can give.
        {727, 457, 0x7FFFFFFF, 0x7FFFFFFF, {-1073741460, -1073741595, 0x7FFFFFFFll + kFrame, 0x7FFFFFFFll + kFrame}},
    };
    for (const Case& c : cases) {
        const TitlePlacement p = PlaceTitle(c.cw, c.ch, c.pw, c.ph, kFrame, kFrame);
        EXPECT_EQ(p.x, c.expected.x) << c.pw;
        EXPECT_EQ(p.y, c.expected.y) << c.pw;
        EXPECT_EQ(p.width, c.expected.width) << c.pw;
        EXPECT_EQ(p.height, c.expected.height) << c.pw;
    }
}

TEST_F(TitleWindowTest, ShowsA200By100PictureAt263By165PlayingTheSoundFirst)
{
    Write(fixture::File(Picture(200, 100)));
    std::vector<std::string> order;
    // Replaces the fixture's recording player. The visibility check runs inside the call, so it
    // proves that the window is still hidden when the sound is started, not merely that both
    // things happen.
    m_title.SetSoundPlayer([&](const std::string& path) {
        order.push_back("sound " + path);
        EXPECT_FALSE(m_title.isVisible());
    });
    // Records the path and then passes the call on to the real opener, so the picture is still
    // loaded from disk.
    m_title.SetPictureOpener([&](const std::string& path) {
        order.push_back("open " + path);
        return OpenPictureFile(path);
    });
    Show();
    // An exact count: one sound and one opening of the picture. It is an ASSERT because the next
    // lines index into the vector.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "sound " + Path("Title.WAV"));
    EXPECT_EQ(order[1], "open " + Path("Copyright.bmp"));
    EXPECT_TRUE(m_title.isVisible());
    EXPECT_EQ(m_title.geometry(), QRect(263, 165, 200 + kFrame, 100 + kFrame));
    // The picture's own size excludes the frame, unlike the window geometry above.
    EXPECT_EQ(m_title.PictureWidth(), 200);
    EXPECT_EQ(m_title.PictureHeight(), 100);
}

TEST_F(TitleWindowTest, PaintsThePicture1To1AtTheClientAreasTopLeft)
{
    const int w = 60, h = 40;
    Write(fixture::File(Picture(w, h)));
    Show();
    const QImage client = Client();
    // The frame, added once, covers the picture's last columns and rows.
    ASSERT_EQ(client.size(), QSize(w - kFrame, h - kFrame));
    // Mismatches are counted and reported once, rather than with a failure for each of thousands
    // of pixels.
    int wrong = 0;
    for (int y = 0; y < client.height(); ++y)
        for (int x = 0; x < client.width(); ++x)
            if ((client.pixel(x, y) & 0xFFFFFF) != Corners(x, y, w, h)) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(client.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(TitleWindowTest, ACoreHeaderPictureIsSizedAndPaintedLikeAnInformationHeaderOne)
{
    // The same 4-bit picture written with both header kinds.
    const int w = 37, h = 21;
    std::vector<uint32_t> table;
    // The multiplication binds before the XOR, so entry 1 is 0x111111 ^ 0xFF0000 = 0xEE1111 and
    // entry 2 is 0x222222 ^ 0x0000FF = 0x2222DD. The entries all differ, and red and blue differ
    // within each, so swapped channels or a wrong index would show.
    for (int i = 0; i < 16; ++i) table.push_back(0x111111u * static_cast<uint32_t>(i) ^ (i & 1 ? 0xFF0000 : 0x0000FF));
    fixture::Bmp info;
    info.width = w;
    info.height = h;
    info.bits = 4;
    info.table = table;
    // BMP rows are padded to four bytes: 37 pixels at 4 bits need 19 bytes and take 20.
    const int stride = fixture::RowBytes(w, 4);
    info.rows.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t index = static_cast<uint8_t>((x / 3 + y) % 16);
            uint8_t& byte = info.rows[static_cast<size_t>(y) * stride + x / 2];
            // Two pixels share a byte, the even column in the high half. The bytes must start at
            // zero because the indices are ORed in: columns 4 and 5 of row 0 both have index 1 and
            // together make 0x11.
            byte = static_cast<uint8_t>(x % 2 ? (byte | index) : (byte | index << 4));
        }
    fixture::Bmp core = info;
    // A size of 12 selects the core header, which has 16-bit dimensions and three-byte colour
    // entries instead of four-byte ones. The pixel rows are the same in both files.
    core.headerSize = 12;

    Write(fixture::File(info));
    Show();
    const QRect infoGeometry = m_title.geometry();
    const QImage infoClient = Client();
    ASSERT_TRUE(m_title.Palette());
    EXPECT_EQ(m_title.Palette()->entries.size(), 16u);

    Write(fixture::File(core));
    Show();
    EXPECT_EQ(m_title.geometry(), infoGeometry);
    EXPECT_EQ(m_title.PictureWidth(), w);
    const QImage coreClient = Client();
    ASSERT_FALSE(coreClient.isNull());
    EXPECT_EQ(coreClient, infoClient);
    // And it is the picture, not two equal blanks: stored rows go bottom up.
    int wrong = 0;
    // The rows were filled in stored order, so screen row y shows stored row h - 1 - y. The top
    // left pixel comes from stored row 20 and has index 20 % 16 = 4.
    for (int y = 0; y < coreClient.height(); ++y)
        for (int x = 0; x < coreClient.width(); ++x)
            if ((coreClient.pixel(x, y) & 0xFFFFFF) != table[(x / 3 + (h - 1 - y)) % 16]) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(TitleWindowTest, EachBadFileGivesItsOwnOutcome)
{
    const auto good = fixture::File(Picture(200, 100));
    struct Case {
        const char* name;
        std::function<void()> makeFile;
        bool shown;    // the window comes up (at the previous size when no picture remains)
        bool picture;  // a picture remains (a file that cannot be opened leaves the last one alone)
    };
    std::vector<Case> cases = {
        {"missing file", [] {}, false, true},
        {"a directory", [this] { QDir(m_dirPath).mkdir(QStringLiteral("Copyright.bmp")); }, false, true},
        {"file error while reading", [this, good] {
             Write(good);
             // The length is plausible, so the failure comes from the read itself. Unlike a file
             // that cannot be opened, this one costs the window its previous picture.
             m_title.SetPictureOpener([](const std::string&) {
                 struct Failing : PictureFile {
                     int64_t Length() override { return 5000; }
                     int64_t Read(uint8_t*, int64_t) override { return -1; }
                 };
                 return std::make_unique<Failing>();
             });
         }, false, false},
        {"not a BMP", [this] { Write({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }, true, false},
        {"fewer than 14 bytes", [this] { Write({'B', 'M', 1, 2, 3}); }, true, false},
        {"exactly the file header", [this] { Write({'B', 'M', 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }, true, false},
        {"negative height", [this] {
             fixture::Bmp b = Picture(200, 100);
             b.height = -100;
             Write(fixture::File(b));
         }, true, false},
        {"negative width", [this] {
             fixture::Bmp b = Picture(200, 100);
             b.width = -200;
             Write(fixture::File(b));
         }, true, false},
        {"rows missing", [this, good] { Write(std::vector<uint8_t>(good.begin(), good.end() - 200)); }, true, false},
        {"colour count beyond the file", [this] {
             fixture::Bmp b = Picture(200, 100);
             // At four bytes an entry this count comes to exactly 2^32 bytes, which would wrap to
             // 0 in 32-bit arithmetic and seem to fit.
             b.coloursUsed = 0x40000000;
             Write(fixture::File(b));
         }, true, false},
        {"above 64 MiB", [this] {
             Write({'B', 'M'});
             // Grows the two-byte file to one byte over the limit without building that much data
             // in memory.
             std::filesystem::resize_file(Path("Copyright.bmp"), Bmp::kMaxFileBytes + 1);
         }, true, false},
        {"no colour table", [this] { Write(fixture::File(Picture(50, 30))); }, true, true},
        // A BMP that fits its data but that no decoder reads: nothing at
        // all, not a blank window of the size it claims.
        {"decodes to nothing", [this] {
             fixture::Bmp b = Picture(700, 600);
             b.compression = 7;
             Write(fixture::File(b));
         }, false, false},
        {"claims more pixels than a title decodes to", [this] {
             fixture::Bmp b;
             b.width = 30000;
             b.height = 30000;
             b.bits = 8;
             b.compression = Bmp::kRle8;
             b.table.assign(256, 0x3366CC);
             // The pair 0, 1 is the RLE8 end-of-bitmap mark, so two bytes of data are a complete
             // stream for a claimed 900 million pixels. At four bytes each, decoding them would
             // take 3.6 GB.
             b.rows = {0, 1};
             Write(fixture::File(b));
         }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        UseDirectory(dir.path());
        m_sounds.clear();
        // Undoes the failing opener that an earlier case may have installed.
        m_title.SetPictureOpener(&OpenPictureFile);

        // A first title leaves its size behind, as a previous call would.
        Write(good);
        Show();
        ASSERT_TRUE(m_title.Picture());
        // Only the decoded image paints: the file's bytes are not kept too.
        EXPECT_TRUE(m_title.Picture()->block.empty());
        // Hidden so that the visibility check below reflects the second call only. The file goes
        // too, because the missing-file case needs it absent and the directory case needs its name
        // free.
        m_title.hide();
        std::filesystem::remove(Path("Copyright.bmp"));

        c.makeFile();
        Show();
        // One for each of the two calls: the sound is played even when the picture turns out to be
        // unusable.
        EXPECT_EQ(m_sounds.size(), 2u);
        EXPECT_EQ(m_title.isVisible(), c.shown);
        EXPECT_EQ(m_title.Picture() != nullptr, c.picture);
        if (!c.shown) continue;
        if (c.picture) {
            // The new picture's size counts here, not the earlier one's: the position is (338,
            // 200).
            EXPECT_EQ(m_title.geometry(), QRect((727 - 50) / 2, (431 - 30) / 2, 50 + kFrame, 30 + kFrame));
            EXPECT_FALSE(m_title.Palette());
            EXPECT_EQ(Client().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
            continue;
        }
        // With no picture left, the window keeps the place and size of the earlier title and its
        // client area is painted white.
        EXPECT_EQ(m_title.geometry(), QRect(263, 165, 200 + kFrame, 100 + kFrame));
        const QImage client = Client();
        int notWhite = 0;
        for (int y = 0; y < client.height(); ++y)
            for (int x = 0; x < client.width(); ++x)
                if ((client.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++notWhite;
        EXPECT_EQ(notWhite, 0);
    }
}

// The fuzzer's pictures with short colour tables: painted from the image
// decoded once, every pixel its table colour or the missing colour, and a
// repaint decodes nothing again.
TEST_F(TitleWindowTest, PaintsPicturesWithShortColourTablesFromTheImageDecodedOnce)
{
    for (const std::string& path : hostile::CorpusFiles("title_bmp", "title-")) {
        SCOPED_TRACE(path);
        Write(hostile::ReadBytes(path));
        Show();
        ASSERT_TRUE(m_title.isVisible());
        const QImage decoded = m_title.DecodedPicture();
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded.size(), QSize(m_title.PictureWidth(), m_title.PictureHeight()));
        const QImage client = Client();
        int wrong = 0;
        for (int y = 0; y < client.height(); ++y)
            for (int x = 0; x < client.width(); ++x)
                if (client.pixel(x, y) != decoded.pixel(x, y)) ++wrong;
        EXPECT_EQ(wrong, 0);
        // Qt gives a newly made or modified image a different cache key, so an unchanged key after
        // two more paints means that the same decoded image was used.
        const qint64 key = m_title.DecodedPicture().cacheKey();
        m_title.repaint();
        (void)Client();
        EXPECT_EQ(m_title.DecodedPicture().cacheKey(), key);
    }
}

TEST_F(TitleWindowTest, AtTheFirstCallWithoutAPictureOnlyTheFrameAppears)
{
    // Three bytes are too few for a file header. No earlier title has left a size, so a picture of
    // 0 by 0 is centred and the window is just kFrame wide and high.
    Write({'B', 'M', 1});
    Show();
    EXPECT_TRUE(m_title.isVisible());
    EXPECT_EQ(m_title.geometry(), QRect(727 / 2, 431 / 2, kFrame, kFrame));
}

TEST(TitleInTheMainFrame, ShowsCentredBelowTheMenuBarOverTheViewAndHidesOnTheEndTimer)
{
    QTemporaryDir dir;
    SetModuleDirectoryForTesting(dir.path().toStdString());
    fixture::WriteFile(dir.filePath(QStringLiteral("Copyright.bmp")).toStdString(), fixture::File(Picture(200, 100)));

    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    QCoreApplication::processEvents();
    // Stops the real timer so that the title appears only through the direct OnTimer call below,
    // without waiting and without a second showing.
    frame.Timers().KillTimer(RecitationController::TitleTimer);

    frame.Controller().OnTimer(RecitationController::TitleTimer);
    TitleWindow& title = frame.Title();
    ASSERT_TRUE(title.isVisible());
    const QRect client = TitleWindow::ParentClientArea(&frame);
    EXPECT_EQ(client.size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    EXPECT_GT(client.top(), 0);
    // The offset (263, 178) is relative to the client area. Its top left corner must be added
    // because the title's geometry is in the frame's coordinates, which include the menu bar.
    EXPECT_EQ(title.geometry().topLeft(), client.topLeft() + QPoint((727 - 200) / 2, (457 - 100) / 2));
    // Nothing of the frame lies above it.
    EXPECT_EQ(frame.childAt(title.geometry().center()), &title);
    // Showing the title is what starts the timer that ends it.
    EXPECT_TRUE(frame.Timers().IsActive(RecitationController::TitleEndTimer));

    frame.Controller().OnTimer(RecitationController::TitleEndTimer);
    EXPECT_FALSE(title.isVisible());
    SetModuleDirectoryForTesting("");
}

// A picture larger than the client area reaches beyond it on every side but
// is clipped to it as a child window is: the menu bar stays as it was.
TEST(TitleInTheMainFrame, APictureLargerThanTheClientAreaLeavesTheMenuBarAlone)
{
    QTemporaryDir dir;
    SetModuleDirectoryForTesting(dir.path().toStdString());
    // A single colour lets the pixels be counted without knowing which part of the picture is in
    // view. Centred in 727 by 457, it starts at (-136, -121) from the client area's corner.
    fixture::WriteFile(dir.filePath(QStringLiteral("Copyright.bmp")).toStdString(),
                       fixture::File(fixture::TrueColour(1000, 700, [](int, int) { return 0xC02020u; })));

    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    QCoreApplication::processEvents();
    frame.Timers().KillTimer(RecitationController::TitleTimer);
    const QRect client = TitleWindow::ParentClientArea(&frame);
    ASSERT_GT(client.top(), 0);
    // Has to be taken before the title is shown, as the reference for the menu bar's pixels.
    const QImage before = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);

    frame.Controller().OnTimer(RecitationController::TitleTimer);
    TitleWindow& title = frame.Title();
    ASSERT_TRUE(title.isVisible());
    EXPECT_LT(title.geometry().top(), 0) << "it reaches above the client area";
    const QImage after = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int changedAbove = 0, titleBelow = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            // Each comparison adds 0 or 1. Above the client area any change counts, whatever its
            // colour; below, only the title's own colour does.
            if (y < client.top()) changedAbove += after.pixel(x, y) != before.pixel(x, y);
            else titleBelow += (after.pixel(x, y) & 0xFFFFFF) == 0xC02020u;
        }
    EXPECT_EQ(changedAbove, 0) << "the title covers the menu bar";
    // Below it, the picture covers the whole client area.
    EXPECT_EQ(titleBelow, client.width() * client.height());
    // A point halfway up the strip above the client area. The title's rectangle reaches over it,
    // yet it must not be the child found there, so clipping applies to hit testing as well as to
    // painting.
    const QPoint inMenu(client.center().x(), client.top() / 2);
    EXPECT_NE(frame.childAt(inMenu), &title);
    SetModuleDirectoryForTesting("");
}

TEST(PaintBmp, CopiesASourceRectangle1To1OrStretchesItWithoutSmoothing)
{
    const int w = 6, h = 4;
    MemoryPictureFile file(fixture::File(Picture(w, h)));
    const BmpLoadResult loaded = LoadBmpFile(file);
    ASSERT_TRUE(loaded.picture);
    const PackedBmp& picture = *loaded.picture;

    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        // Columns 1..4, rows 1..2 of the picture (top-down), to (10, 10).
        EXPECT_EQ(PaintBmp(painter, QRect(10, 10, 4, 2), &picture, QRect(1, 1, 4, 2), nullptr), 2);
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 10 && x < 14 && y >= 10 && y < 12;
            // Target column 10 shows source column 1, hence x - 9, and the same holds for the
            // rows. Everything outside the rectangle must still be black.
            const uint32_t expected = inside ? Corners(x - 9, y - 9, w, h) : 0;
            ASSERT_EQ(target.pixel(x, y) & 0xFFFFFF, expected) << x << "," << y;
        }

    target.fill(Qt::black);
    {
        QPainter painter(&target);
        // The result counts source rows, not painted ones: 4 here, although 8 rows of the target
        // are filled.
        EXPECT_EQ(PaintBmp(painter, QRect(0, 0, 2 * w, 2 * h), &picture, QRect(0, 0, w, h), nullptr), h);
    }
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            ASSERT_EQ(target.pixel(x, y) & 0xFFFFFF, Corners(x / 2, y / 2, w, h)) << x << "," << y;

    QPainter painter(&target);
    // A null picture is accepted and reports no rows.
    EXPECT_EQ(PaintBmp(painter, QRect(0, 0, w, h), nullptr, QRect(0, 0, w, h), nullptr), 0);
}
