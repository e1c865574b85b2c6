// What the menus look like: text and check marks only, the toolbar's icons
// staying on the toolbar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <set>

#include "app/MainWindow.h"
#include "core/CommandIds.h"
#include "platform/BitmapResources.h"

namespace {

QMenu* MenuTitled(MainWindow& frame, const QString& title)
{
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu() && top->text() == title) return top->menu();
    return nullptr;
}

// The menu as it shows when opened.
QImage Opened(QMenu* menu)
{
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    QApplication::processEvents();
    QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    menu->hide();
    QApplication::processEvents();
    return image;
}

// The coloured pixels of the toolbar's button images: none of them is a
// grey, and none comes from the style's drawing of a plain menu.
std::set<QRgb> IconColours()
{
    std::set<QRgb> colours;
    const QImage strip = LoadBitmapImage(128).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) {
            const QRgb p = strip.pixel(x, y) & 0xFFFFFF;
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) colours.insert(p);
        }
    return colours;
}

int CountOf(const QImage& image, const std::set<QRgb>& colours)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += colours.count(image.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return n;
}

}  // namespace

TEST(MenuLook, ItemsShowNoIconsWhileTheToolbarKeepsThem)
{
    QSettings().clear();
    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    for (int id : {Command::kStart, Command::kStop, Command::kToggleMaximize, Command::kToggleRepeat,
                   Command::kDesktop}) {
        SCOPED_TRACE(id);
        QAction* action = frame.ActionOf(id);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isIconVisibleInMenu());
        auto* button = qobject_cast<QToolButton*>(frame.ToolBar().widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
    }

    const std::set<QRgb> icons = IconColours();
    ASSERT_GE(icons.size(), 3u);  // at least the blue, the red and the green
    for (const QString& title : {QStringLiteral("読経"), QStringLiteral("写経")}) {
        SCOPED_TRACE(title.toStdString());
        QMenu* menu = MenuTitled(frame, title);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(CountOf(Opened(menu), icons), 0);
    }
    // The toolbar still draws them.
    const QImage bar = frame.ToolBar().grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(CountOf(bar, icons), 20);
}

// A toggle that is on shows a check mark in front of its text, in the room
// a check mark has; nothing else of the menu changes.
TEST(MenuLook, AToggleThatIsOnShowsACheckMarkBesideItsText)
{
    QSettings().clear();
    MainWindow frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QMenu* menu = MenuTitled(frame, QStringLiteral("読経"));
    ASSERT_NE(menu, nullptr);

    for (int id : {Command::kToggleMaximize, Command::kToggleRepeat}) {
        SCOPED_TRACE(id);
        QAction* action = frame.ActionOf(id);
        ASSERT_FALSE(action->isChecked());
        const QImage off = Opened(menu);
        frame.OnCommand(id);
        ASSERT_TRUE(action->isChecked());
        const QImage on = Opened(menu);
        frame.OnCommand(id);
        ASSERT_EQ(on.size(), off.size());

        const QRect item = menu->actionGeometry(action);
        QRect changed;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x)
                if (on.pixel(x, y) != off.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        ASSERT_FALSE(changed.isEmpty()) << "no check mark";
        EXPECT_TRUE(item.contains(changed)) << "the mark lies outside its item";
        // A mark, not a sunken picture: it stays in the item's left part,
        // in front of the text, and is dark on the menu's face.
        EXPECT_LT(changed.right(), item.left() + item.height() * 2);
        EXPECT_LE(changed.height(), item.height());
        int dark = 0;
        for (int y = changed.top(); y <= changed.bottom(); ++y)
            for (int x = changed.left(); x <= changed.right(); ++x)
                dark += qGray(on.pixel(x, y)) < 96 ? 1 : 0;
        EXPECT_GE(dark, 4);
    }
}
