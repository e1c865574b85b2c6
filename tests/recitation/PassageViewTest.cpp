// The view's part in practising: clicks on the idle page choose a passage,
// the chosen passage is marked there, and reciting from memory shows each
// character only when it is spoken.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>
#include <memory>
#include <vector>

#include "recitation/RecitationView.h"
#include "recitation/ViewFixtures.h"
#include "recitation/SutraLayout.h"
#include "core/PhraseTexts.h"

using namespace testing_support;

namespace {

constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// A 727 x 457 view without a picture (the pattern behind the page), shown
// so that mouse events reach it.
struct Harness {
    FakeRecitation recitation;
    FakeProfile profile;
    QWidget parent;
    std::unique_ptr<RecitationView> view;
    std::vector<std::pair<int, bool>> clicks;

    Harness()
    {
        profile.strings["Reading/Picture"] = "/nonexistent/none.png";
        view = std::make_unique<RecitationView>(profile, recitation, &parent);
        view->SetBitmapLoader(TestBitmap);
        view->SetPhraseClickHandler([this](int n, bool extend) { clicks.push_back({n, extend}); });
        parent.resize(927, 657);
        parent.show();
        view->setGeometry(0, 0, 731, 461);
        view->InvalidateAll();
    }
    const QImage& Image() const { return view->ClientImage(); }
    // A click at a point of the client area, inside the sunken edge.
    void Click(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view.get(), button, modifiers, QPoint(x + RecitationView::kEdge, y + RecitationView::kEdge));
    }
};

// What hovering a point of the client area shows, or nothing.
QString Hover(RecitationView& view, int x, int y)
{
    // Hidden, and not only on its way out.
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
    const QPoint at(x + RecitationView::kEdge, y + RecitationView::kEdge);
    QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

int CountColour(const QImage& img, uint32_t colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += Rgb(img, x, y) == colour;
    return n;
}

}  // namespace

// Hovering a character of the idle page shows its phrase's reading in kana
// over its meaning; a gap between phrases and a recitation's page show none.
TEST(PassageView, HoveringAPhraseOfTheIdlePageShowsItsReadingAndMeaning)
{
    Harness h;
    struct Case {
        int x, y, phrase;
    };
    for (const Case c : {Case{700, 10, 0}, Case{640, 110, 5}, Case{4, 50, 53}}) {
        const QString tip = Hover(*h.view, c.x, c.y);
        EXPECT_TRUE(tip.contains(QString::fromUtf8(PhraseTexts::Reading(c.phrase)))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QString::fromUtf8(PhraseTexts::Meaning(c.phrase)))) << tip.toStdString();
        EXPECT_LT(tip.indexOf(QString::fromUtf8(PhraseTexts::Reading(c.phrase))),
                  tip.indexOf(QString::fromUtf8(PhraseTexts::Meaning(c.phrase))));
    }
    EXPECT_NE(Hover(*h.view, 700, 10), Hover(*h.view, 640, 110));
    EXPECT_EQ(Hover(*h.view, 700, 140), QString()) << "the free cell after phrase 0";
    h.recitation.state = RecitationController::Reciting;
    h.view->InvalidateAll();
    EXPECT_EQ(Hover(*h.view, 700, 10), QString());
}

TEST(PassageView, ClicksOnCharactersOfTheIdlePageNameTheirPhrase)
{
    Harness h;
    h.Click(700, 10);                          // phrase 0, idle column 0
    h.Click(640, 110, Qt::ShiftModifier);      // phrase 5, idle column 2
    h.Click(4, 50);                            // phrase 53, the last column
    h.Click(700, 140);                         // the free cell after phrase 0
    h.Click(726, 10);                          // the margin right of column 0
    h.Click(700, 450);                         // below the columns
    h.Click(700, 10, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(h.clicks, (std::vector<std::pair<int, bool>>{{0, false}, {5, true}, {53, false}}));

    // A recitation's page chooses nothing.
    for (int32_t state : {RecitationController::Starting, RecitationController::Reciting}) {
        h.recitation.state = state;
        h.view->InvalidateAll();
        h.Click(700, 10);
    }
    EXPECT_EQ(h.clicks.size(), 3u);
}

TEST(PassageView, TheChosenPassageIsMarkedOnTheIdlePageOnly)
{
    Harness h;
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kPassageInk), 0);
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kPassagePaper), 0);

    // Phrases 3..7 (5 + 3 + 4 + 4 + 4 characters); the test bitmaps are all ink.
    h.recitation.first = 3;
    h.recitation.last = 7;
    h.view->InvalidateAll();
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kPassageInk), 27 * 27 * 20);
    EXPECT_EQ(CountColour(h.Image(), 0x000000), 27 * 27 * (266 - 20));
    // The free cells between 4, 5 and 6 in idle column 2 join the band.
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kPassagePaper), 27 * 27 * 2);
    // Phrase 2 opens idle column 1 unmarked; phrase 3 follows it, marked.
    EXPECT_EQ(Rgb(h.Image(), 727 - 29 * 2 + 5, 5), 0u);
    EXPECT_EQ(Rgb(h.Image(), 727 - 29 * 2 + 5, 27 * 7 + 5), SutraLayout::kPassageInk);

    // The page of a recitation does not show it.
    h.recitation.state = RecitationController::Reciting;
    h.recitation.phrase = 3;
    h.view->InvalidateAll();
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kPassageInk), 0);
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kPassagePaper), 0);
}

TEST(PassageView, FromMemoryThePageIsBareUntilACharacterIsSpoken)
{
    Harness reading, memory;
    memory.recitation.memory = true;
    for (Harness* h : {&reading, &memory}) {
        h->recitation.state = RecitationController::Reciting;
        h->recitation.phrase = 3;
        h->recitation.first = 3;
        h->recitation.last = 4;
        h->view->InvalidateAll();
    }
    // The page of 3..4 shows two phrases when reading along, none from memory:
    // the background pattern alone.
    auto offPattern = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += Rgb(img, x, y) != ((x % 2 && y % 2) ? kWhite : 0xC0C0C0u);
        return n;
    };
    EXPECT_GT(offPattern(reading.Image()), 8 * 50);  // eight characters, each a bar and a mark outlined
    EXPECT_EQ(offPattern(memory.Image()), 0);
    memory.view->DrawColumn(4);
    EXPECT_EQ(offPattern(memory.Image()), 0);
    // Phrase 5 stays off a page that ends with 4, also when reading along.
    const int column5 = 727 - 114 * 6;
    for (int y = 0; y < 457; ++y)
        for (int x = column5; x < column5 + 70; ++x)
            ASSERT_EQ(Rgb(reading.Image(), x, y) == kWhite, (x % 2 && y % 2)) << x << "," << y;

    // Spoken: the character appears whole, green in its black outline; its
    // neighbours stay unseen.
    memory.view->HighlightChar(3, 1);
    const int left = 727 - 114 * 4;
    const int top = 10 + 40;
    EXPECT_EQ(Rgb(memory.Image(), left + 3 + 3, top + 3 + 1), kGreen);   // the 3-pixel bar of phrase 3
    EXPECT_EQ(Rgb(memory.Image(), left + 3 + 3 - 3, top + 3 + 1), 0u);   // its outline
    EXPECT_EQ(CountColour(memory.Image(), kGreen), 3 + 1);
    for (int y = 0; y < 457; ++y)
        for (int x = 0; x < 727; ++x)
            if (Rgb(memory.Image(), x, y) == 0) {
                ASSERT_TRUE(x >= left && x < left + 70 && y >= top && y < top + 46) << x << "," << y;
            }
}
