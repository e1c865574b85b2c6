/*
 * Drives a real main window through its commands and checks what a user would find: the menus and
 * their numbers, the toolbar and its tooltips, the size, the settings kept between runs, and which
 * commands each recitation state enables. Settings outlive a window, so tests clear them before
 * building one, as the options are read in its constructor. OnCommand acts at once and leaves a
 * started recitation in Starting; Reciting and Idle are reached as the event loop runs, which is
 * why tests wait for them with qWaitFor.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include "support/ToneClips.h"
#include "app/MainWindow.h"
#include "core/CommandIds.h"
#include "platform/ModuleDirectory.h"

namespace {

struct Frame {
    Frame()
    {
        // EXPECT and not ASSERT, since ASSERT returns from the function in a way a constructor
        // does not allow.
        EXPECT_TRUE(frame.LoadFrame());
        frame.show();
        // Delivers the show and layout events, so geometry is settled before a test measures it.
        QApplication::processEvents();
    }
    MainWindow frame;
};

void ClearSettings()
{
    QSettings().clear();
    QSettings().sync();
}

// (menu title, item text, command) in menu order; separators as "-".
std::vector<std::tuple<QString, QString, int>> MenuOf(MainWindow& frame)
{
    std::vector<std::tuple<QString, QString, int>> items;
    for (QAction* top : frame.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        // The command number travels in each action's data(), so a caption bound to the wrong
        // command shows up in the comparison.
        for (QAction* a : menu->actions())
            items.emplace_back(top->text(), a->isSeparator() ? QStringLiteral("-") : a->text(),
                               a->isSeparator() ? 0 : a->data().toInt());
    }
    return items;
}

}  // namespace

// The numbers the menu items carry are the stored ones, written out here
// once as the check of the declarations; every other test names them.
TEST(MainFrame, MenuHasEveryCaptionAndCommand)
{
    ClearSettings();
    Frame f;
    const QString file = "ﾌｧｲﾙ(&F)", reading = "読経", copying = "写経", help = "ﾍﾙﾌﾟ(&H)";
    // Whole lists are compared, so an added, missing or moved item or separator fails, as does a
    // change to a caption's & or its half-width letters.
    const std::vector<std::tuple<QString, QString, int>> expected = {
        {file, "画像の設定(&P)", 32774},
        {file, "-", 0},
        {file, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", 57665},
        {reading, "開始(&S)", 32771},
        {reading, "停止(T)", 32772},
        {reading, "-", 0},
        {reading, "最大化する(&M)", 32775},
        {reading, "-", 0},
        {reading, "繰り返す(&R)", 32776},
        {reading, "-", 0},
        {reading, "エコー(&E)", 32780},
        {reading, "速さ(&P)", 32782},
        {reading, "ポーズ", 32784},
        {reading, "-", 0},
        {reading, "暗誦(&A)", 32786},
        {reading, "記録(&L)...", 32787},
        {reading, "-", 0},
        {reading, "復唱(&C)", 32788},
        {reading, "声なし(&V)", 32789},
        {reading, "木魚(&W)", 32790},
        {reading, "木魚の音量(&O)...", 32791},
        {copying, "デスクトップ", 32785},
        {copying, "なぞり書き(&T)...", 32800},
        {help, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", 57664},
    };
    EXPECT_EQ(MenuOf(f.frame), expected);
    EXPECT_EQ(f.frame.windowTitle(), "Velmora");
}

TEST(MainFrame, ToolbarButtonsInOrderWithTheirTooltips)
{
    ClearSettings();
    Frame f;
    std::vector<int> order;
    // Separators become 0, so the grouping is checked along with the order.
    for (QAction* a : f.frame.ToolBar().actions()) order.push_back(a->isSeparator() ? 0 : a->data().toInt());
    EXPECT_EQ(order, (std::vector<int>{Command::kStart, Command::kStop, 0, Command::kToggleMaximize, Command::kToggleRepeat, 0, Command::kDesktop}));

    auto tip = [&](int id) { return f.frame.ToolBar().widgetForAction(f.frame.ActionOf(id))->toolTip(); };
    EXPECT_EQ(tip(Command::kStart), "読経を開始");
    EXPECT_EQ(tip(Command::kStop), "読経を停止");
    EXPECT_EQ(tip(Command::kToggleMaximize), "読経時に最大化");
    EXPECT_EQ(tip(Command::kToggleRepeat), "繰り返す");
    // Hovering shows the tooltip, but the desktop button has no string and
    // so shows none.
    auto hover = [&](int id) {
        QToolTip::hideText();
        QWidget* button = f.frame.ToolBar().widgetForAction(f.frame.ActionOf(id));
        // A help event sent straight to the button stands for the pointer resting there, without
        // waiting for the hover delay; it carries the same point in button and screen coordinates.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The button without a tip is tried first, before this test has shown one that could still be
    // on the screen.
    EXPECT_EQ(hover(Command::kDesktop), "");
    EXPECT_EQ(hover(Command::kStart), "読経を開始");
}

TEST(MainFrame, ClientAreaIs727x457BelowTheMenuBarAndKeepsItsSize)
{
    ClearSettings();
    Frame f;
    // The menu bar's height depends on font and style, so it is measured and added to the fixed
    // 457 instead of being written out.
    const int menu = f.frame.menuBar()->height();
    EXPECT_EQ(f.frame.width(), 727);
    EXPECT_EQ(f.frame.height(), 457 + menu);
    // The toolbar and the view share the client area.
    EXPECT_EQ(f.frame.View().geometry().bottom() + 1, 457 + menu);
    EXPECT_EQ(f.frame.ToolBar().geometry().top(), menu);
    EXPECT_EQ(f.frame.View().width(), 727);

    // A border drag brings the normal size back.
    f.frame.resize(900, 700);
    // Several passes, because putting the size back can post further events that one pass may not
    // deliver.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(f.frame.size(), QSize(727, 457 + menu));
}

TEST(MainFrame, UpdateRulesFollowTheRecitationState)
{
    ClearSettings();
    Frame f;
    const int all[] = {Command::kPictureSettings, Command::kAppExit, Command::kStart, Command::kStop, Command::kToggleMaximize, Command::kToggleRepeat, Command::kEcho, Command::kSpeed, Command::kPause, Command::kDesktop, Command::kAppAbout};
    auto enabledSet = [&] {
        std::set<int> on;
        for (int id : all)
            if (f.frame.CommandStateOf(id).enabled) on.insert(id);
        // CommandStateOf gives the rule and the action what the user sees, so the two must agree
        // for each command whenever the set is taken.
        for (int id : all) EXPECT_EQ(f.frame.ActionOf(id)->isEnabled(), on.count(id) == 1) << id;
        return on;
    };
    EXPECT_EQ(enabledSet(), (std::set<int>{Command::kPictureSettings, Command::kAppExit, Command::kStart, Command::kToggleMaximize, Command::kToggleRepeat, Command::kEcho, Command::kSpeed, Command::kPause, Command::kDesktop, Command::kAppAbout}));

    // Starting: not even Stop until the first clip sounds.
    f.frame.OnCommand(Command::kStart);
    EXPECT_EQ(f.frame.Controller().RecitationState(), RecitationController::Starting);
    // With no wait since Start the state is still Starting, which leaves the three commands that
    // are enabled in Idle and Reciting too.
    EXPECT_EQ(enabledSet(), (std::set<int>{Command::kPictureSettings, Command::kAppExit, Command::kAppAbout}));

    // Disabled commands do nothing when they arrive anyway.
    f.frame.OnCommand(Command::kToggleMaximize);
    f.frame.OnCommand(Command::kStart);
    EXPECT_EQ(f.frame.Controller().Options().maximizeOption, 0);
    EXPECT_EQ(f.frame.Controller().RecitationState(), RecitationController::Starting);
}

TEST(MainFrame, TogglesAreCheckedAndMaximiseIsWrittenAtOnce)
{
    ClearSettings();
    {
        Frame f;
        QSettings file;
        f.frame.OnCommand(Command::kToggleMaximize);
        file.sync();
        EXPECT_EQ(file.value("Reading/Maximized").toInt(), 1);
        EXPECT_TRUE(f.frame.ActionOf(Command::kToggleMaximize)->isChecked());
        auto* button = qobject_cast<QToolButton*>(
            f.frame.ToolBar().widgetForAction(f.frame.ActionOf(Command::kToggleMaximize)));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isChecked());

        f.frame.OnCommand(Command::kToggleRepeat);
        EXPECT_EQ(f.frame.Controller().Options().repeatOption, 1);
        EXPECT_TRUE(f.frame.ActionOf(Command::kToggleRepeat)->isChecked());
        file.sync();
        // contains() and not value(): a missing key and a stored 0 would both read as 0.
        EXPECT_FALSE(file.contains("Reading/Repeat"));
    }
    // The next start keeps maximise and forgets repeat.
    {
        Frame f;
        EXPECT_EQ(f.frame.Controller().Options().maximizeOption, 1);
        EXPECT_EQ(f.frame.Controller().Options().repeatOption, 0);
        EXPECT_FALSE(f.frame.ActionOf(Command::kToggleRepeat)->isChecked());
        // Twice more: written again each time, ending where it began.
        f.frame.OnCommand(Command::kToggleMaximize);
        f.frame.OnCommand(Command::kToggleMaximize);
        QSettings file;
        EXPECT_EQ(file.value("Reading/Maximized").toInt(), 1);
    }
    ClearSettings();
}

TEST(MainFrame, SettingsAreReadAtConstructionAndClampedToTheirRanges)
{
    ClearSettings();
    struct Case {
        const char* key;
        int stored;
        int RecitationOptions::*field;
        int expected;
    };
    // A value outside its range is taken to the nearest end: 9 echo times become 6, level 0
    // becomes 1, -3 becomes 0, while a switch stored as 1 stays. Keys must be spelled as the
    // window reads them, Puase/val included; under another spelling the option would keep its
    // default and the check fail.
    const Case cases[] = {
        {"Reading/Maximized", 7, &RecitationOptions::maximizeOption, 1},
        {"Echo/Times", 9, &RecitationOptions::echoTimes, 6},
        {"Echo/Level", 0, &RecitationOptions::echoLevel, 1},
        {"Echo/Enable", -3, &RecitationOptions::echoSwitch, 0},
        {"Speed/val", 25, &RecitationOptions::speedValue, 20},
        {"Speed/Enable", 1, &RecitationOptions::speedSwitch, 1},
        {"Puase/val", 21, &RecitationOptions::pauseValue, 20},
    };
    {
        // This scope ends before the window is built, so the values are handed over by then.
        QSettings s;
        for (const Case& c : cases) s.setValue(c.key, c.stored);
    }
    // No LoadFrame here: the options are read by the constructor alone.
    MainWindow frame;
    for (const Case& c : cases) EXPECT_EQ(frame.Controller().Options().*c.field, c.expected) << c.key;
    ClearSettings();

    // A first run: the defaults.
    MainWindow fresh;
    const RecitationOptions& o = fresh.Controller().Options();
    EXPECT_EQ(o.maximizeOption, 0);
    EXPECT_EQ(o.echoTimes, 3);
    EXPECT_EQ(o.echoLevel, 5);
    EXPECT_EQ(o.echoSwitch, 0);
    EXPECT_EQ(o.speedValue, 10);
    EXPECT_EQ(o.speedSwitch, 0);
    EXPECT_EQ(o.pauseValue, 0);
    EXPECT_EQ(o.repeatOption, 0);
    // Reading writes nothing.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

TEST(MainFrame, FocusGoesOnToTheView)
{
    ClearSettings();
    Frame f;
    f.frame.activateWindow();
    f.frame.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.frame.focusProxy(), &f.frame.View());
    // Whether the window becomes active is up to the platform, so no focus widget at all is
    // accepted too; focus on some other widget is not.
    EXPECT_TRUE(f.frame.View().hasFocus() || QApplication::focusWidget() == &f.frame.View() ||
                QApplication::focusWidget() == nullptr);
}

TEST(MainFrame, WhileRecitingOnlyStopAndTheAlwaysCommandsAreEnabled)
{
    ClearSettings();
    // Two seconds of a quiet tone per phrase: long enough to look at the rules.
    ToneClips clips(22050);
    {
        // The frame lives in an inner block, so it is destroyed before clips, whose sound it
        // plays.
        Frame f;
        f.frame.OnCommand(Command::kStart);
        (void)QTest::qWaitFor([&] { return f.frame.Controller().RecitationState() == RecitationController::Reciting; }, 2000);
        // The wait's result is dropped, so this catches a timeout; without it the checks below
        // would judge the wrong state.
        ASSERT_EQ(f.frame.Controller().RecitationState(), RecitationController::Reciting);
        for (int id : {Command::kPictureSettings, Command::kAppExit, Command::kStop, Command::kAppAbout}) EXPECT_TRUE(f.frame.ActionOf(id)->isEnabled()) << id;
        // The same options as in Starting stay locked; Stop is the one command gained.
        for (int id : {Command::kStart, Command::kToggleMaximize, Command::kToggleRepeat, Command::kEcho, Command::kSpeed, Command::kPause, Command::kDesktop})
            EXPECT_FALSE(f.frame.ActionOf(id)->isEnabled()) << id;

        // Stop: the device hands the clip back and the done message ends the run.
        f.frame.OnCommand(Command::kStop);
        (void)QTest::qWaitFor([&] { return f.frame.Controller().RecitationState() == RecitationController::Idle; }, 1000);
        // The wait was 1 s and a clip lasts 2 s, so reaching Idle shows the clip was cut short and
        // not played out.
        EXPECT_EQ(f.frame.Controller().RecitationState(), RecitationController::Idle);
        EXPECT_TRUE(f.frame.ActionOf(Command::kStart)->isEnabled());
        EXPECT_FALSE(f.frame.ActionOf(Command::kStop)->isEnabled());

        // Closing in the middle of a clip stops the device before its buffer goes.
        f.frame.OnCommand(Command::kStart);
        (void)QTest::qWaitFor([&] { return f.frame.Controller().RecitationState() == RecitationController::Reciting; }, 2000);
        // No check follows: closing and destroying the frame with a clip still sounding must get
        // through without a crash or a hang.
        f.frame.close();
    }
}
