// The view's part in practising: clicks and keys on the idle page choose a
// passage, the chosen passage is marked there, and reciting from memory shows each
// character only when it is spoken.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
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
    std::vector<std::pair<int, PassageChoice>> clicks;

    Harness()
    {
        profile.strings["Reading/Picture"] = "/nonexistent/none.png";
        view = std::make_unique<RecitationView>(profile, recitation, &parent);
        view->SetBitmapLoader(TestBitmap);
        view->SetPhraseChoiceHandler([this](int n, PassageChoice choice) { clicks.push_back({n, choice}); });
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
    // As the window system gives one: a click, then a press that comes as
    // a double-click.
    void DoubleClick(int x, int y)
    {
        Click(x, y);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(x + RecitationView::kEdge, y + RecitationView::kEdge));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view.get(), &press);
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
    using C = PassageChoice;
    EXPECT_EQ(h.clicks, (std::vector<std::pair<int, C>>{{0, C::Click}, {5, C::End}, {53, C::Click}}));
    // A double-click: its first press a click, then the phrase alone; none
    // off the characters.
    h.clicks.clear();
    h.DoubleClick(640, 110);
    h.DoubleClick(700, 140);
    EXPECT_EQ(h.clicks, (std::vector<std::pair<int, C>>{{5, C::Click}, {5, C::Phrase}}));
    h.clicks.clear();

    // A recitation's page chooses nothing.
    for (int32_t state : {RecitationController::Starting, RecitationController::Reciting}) {
        h.recitation.state = state;
        h.view->InvalidateAll();
        h.Click(700, 10);
        h.DoubleClick(700, 10);
    }
    EXPECT_TRUE(h.clicks.empty());
}

// The keys of the idle page: the arrows move a phrase cursor (down the
// phrases, left on to the next column, right back), Home and End go to the
// ends, Enter chooses the start there and Shift+Enter the end. The cursor
// comes up on the passage's first phrase, shows only while the view has
// the focus, and covers no character.
TEST(PassageView, ArrowKeysMoveAPhraseCursorAndEnterChoosesAtIt)
{
    Harness h;
    h.parent.activateWindow();
    h.view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.parent));
    ASSERT_TRUE(h.view->hasFocus());
    const QImage before = h.Image();
    EXPECT_EQ(h.view->PhraseCursor(), -1);

    // Enter before any key only shows the cursor; nothing is chosen unseen.
    h.recitation.first = 3;
    h.recitation.last = 7;
    h.view->InvalidateAll();
    h.Key(Qt::Key_Return);
    EXPECT_EQ(h.view->PhraseCursor(), 3);
    EXPECT_TRUE(h.clicks.empty());

    using C = PassageChoice;
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int cursor;  // where the cursor is afterwards
    };
    // Idle columns: 0 holds phrases 0-1, 1 holds 2-3, 2 holds 4-6; 3 stands
    // level with 1 and 6.
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 4},   {Qt::Key_Up, Qt::NoModifier, 3},
        {Qt::Key_Right, Qt::NoModifier, 1},  {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_Left, Qt::NoModifier, 3},   {Qt::Key_Left, Qt::NoModifier, 6},
        {Qt::Key_Home, Qt::NoModifier, 0},   {Qt::Key_Up, Qt::NoModifier, 0},
        {Qt::Key_End, Qt::NoModifier, 53},   {Qt::Key_Down, Qt::NoModifier, 53},
        {Qt::Key_Left, Qt::NoModifier, 53},  {Qt::Key_Down, Qt::ShiftModifier, 53},
    };
    for (const Step& s : steps) {
        h.Key(s.key, s.modifiers);
        EXPECT_EQ(h.view->PhraseCursor(), s.cursor) << "key " << s.key;
    }
    h.Key(Qt::Key_Home);
    for (int i = 0; i < 9; ++i) h.Key(Qt::Key_Down);
    h.Key(Qt::Key_Return);
    for (int i = 0; i < 3; ++i) h.Key(Qt::Key_Down);
    h.Key(Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    h.Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(h.clicks, (std::vector<std::pair<int, C>>{{9, C::Start}, {12, C::End}}));

    // The frame of the cursor on phrase 12 lies in the gaps around it: the
    // characters are as they were without it.
    // Idle column 4: phrase 10 (4 characters), 11 (3), then 12 (5).
    const QRect phrase(727 - 29 * 5, 27 * 9, 27, 27 * 5);
    ASSERT_EQ(SutraLayout::IdlePhraseAt(727, phrase.x(), phrase.y()), 12);
    h.recitation.first = 0;
    h.recitation.last = 53;
    h.view->InvalidateAll();
    const QImage shown = h.Image();
    int frame = 0, changed = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const bool onFrame = Rgb(shown, x, y) == SutraLayout::kCursorColour;
            frame += onFrame;
            if (!onFrame) changed += Rgb(shown, x, y) != Rgb(before, x, y);
            if (onFrame) {
                ASSERT_TRUE(phrase.adjusted(-1, -1, 1, 1).contains(x, y) && !phrase.contains(x, y)) << x << "," << y;
            }
        }
    EXPECT_EQ(frame, 2 * (27 + 2) + 2 * 27 * 5);
    EXPECT_EQ(changed, 0);

    // Without the focus the cursor goes from the page, and comes back with it.
    QWidget other(&h.parent);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(800, 0, 20, 20);
    other.show();
    other.setFocus();
    ASSERT_FALSE(h.view->hasFocus());
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kCursorColour), 0);
    h.view->setFocus();
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kCursorColour), frame);

    // A click moves the cursor it finds shown to its phrase.
    h.Click(700, 10);
    EXPECT_EQ(h.view->PhraseCursor(), 0);

    // A recitation's page takes no keys and shows no cursor.
    h.clicks.clear();
    h.recitation.state = RecitationController::Reciting;
    h.view->InvalidateAll();
    h.Key(Qt::Key_Down);
    h.Key(Qt::Key_Return);
    EXPECT_EQ(h.view->PhraseCursor(), 0);
    EXPECT_TRUE(h.clicks.empty());
    EXPECT_EQ(CountColour(h.Image(), SutraLayout::kCursorColour), 0);
    // Nor does the focus coming and going redraw it: spoken characters stay
    // green.
    h.view->HighlightChar(0, 0);
    const int green = CountColour(h.Image(), kGreen);
    ASSERT_GT(green, 0);
    other.setFocus();
    h.view->setFocus();
    EXPECT_EQ(CountColour(h.Image(), kGreen), green);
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
