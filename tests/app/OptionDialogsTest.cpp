// The echo, speed and pause dialogs driven through their controls, alone and
// through the main frame's commands, which store the values on OK only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/BeatLevelDialog.h"
#include "app/EchoDialog.h"
#include "app/MainWindow.h"
#include "app/PauseDialog.h"
#include "app/SpeedDialog.h"

namespace {

template <class T>
T* Control(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// A key goes where the user's key would go: to the control with the focus.
void Press(QWidget* dialog, Qt::Key key, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, key);
    }
}

QString FocusName(QWidget* dialog)
{
    return dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
}

// Moves the focus with Tab until the control with the given id has it.
void TabTo(QWidget* dialog, int id)
{
    for (int i = 0; i < 10 && FocusName(dialog) != QString::number(id); ++i) Press(dialog, Qt::Key_Tab);
    ASSERT_EQ(FocusName(dialog), QString::number(id));
}

// A click on the box itself, where its check mark is.
void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void ClickButton(QWidget* dialog, int id)
{
    auto* button = Control<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs `open`, which shows a modal dialog, and drives that dialog meanwhile.
// A dialog the driver left open is cancelled, so a failed check cannot hang.
void WhileModal(const std::function<void()>& open, const std::function<void(QDialog*)>& drive)
{
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        driven = true;
        if (!dialog) return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        drive(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dialog->reject();
        }
    });
    open();
    EXPECT_TRUE(driven);
}

void Show(QDialog& dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

std::optional<int> Stored(const char* section, const char* key)
{
    QSettings settings;
    const QVariant v = settings.value(QStringLiteral("%1/%2").arg(section, key));
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

void Store(const char* section, const char* key, int value)
{
    QSettings settings;
    settings.setValue(QStringLiteral("%1/%2").arg(section, key), value);
    settings.sync();
}

class OptionDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings settings;
        settings.clear();
        settings.sync();
    }
};

// The opening: focus on OK, the tab order of the template, OK the default
// button, so Enter confirms at once.
TEST_F(OptionDialogs, FocusStartsOnOkAndTabFollowsTheTemplateOrder)
{
    struct Case {
        std::function<std::unique_ptr<QDialog>()> make;
        QStringList order;
    };
    const Case cases[] = {
        {[] {
             auto d = std::make_unique<EchoDialog>();
             d->m_nEchoSwitch = 1;
             d->m_nEchoTimes = 3;
             d->m_nEchoLevel = 5;
             return std::unique_ptr<QDialog>(std::move(d));
         },
         {"1", "2", "1000", "1001", "1002", "1"}},
        {[] { return std::unique_ptr<QDialog>(std::make_unique<SpeedDialog>()); },
         {"1", "2", "1004", "1005", "1"}},
        {[] { return std::unique_ptr<QDialog>(std::make_unique<PauseDialog>()); }, {"1", "2", "1006", "1"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dialog = c.make();
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        Show(*dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        auto* ok = Control<QPushButton>(dialog.get(), 1);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        QStringList seen{FocusName(dialog.get())};
        for (int i = 1; i < c.order.size(); ++i) {
            Press(dialog.get(), Qt::Key_Tab);
            seen << FocusName(dialog.get());
        }
        EXPECT_EQ(seen, c.order);
        // Back on OK: Enter confirms.
        Press(dialog.get(), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->isVisible());
    }
}

// First run: echo off, both sliders disabled at 3 and 5; the box enables
// both at once without moving them.
TEST_F(OptionDialogs, EchoOffShowsDisabledSlidersThatTheBoxEnables)
{
    MainWindow frame;
    WhileModal([&] { frame.OnEcho(); },
               [](QDialog* d) {
                   auto* times = Control<QSlider>(d, 1000);
                   auto* level = Control<QSlider>(d, 1002);
                   auto* box = Control<QCheckBox>(d, 1001);
                   ASSERT_TRUE(times && level && box);
                   EXPECT_EQ(d->windowTitle(), QStringLiteral("エコー"));
                   EXPECT_FALSE(box->isChecked());
                   EXPECT_FALSE(times->isEnabled());
                   EXPECT_FALSE(level->isEnabled());
                   EXPECT_EQ(times->value(), 3);
                   EXPECT_EQ(level->value(), 5);

                   ClickBox(box);
                   EXPECT_TRUE(box->isChecked());
                   EXPECT_TRUE(times->isEnabled());
                   EXPECT_TRUE(level->isEnabled());
                   EXPECT_EQ(times->value(), 3);
                   EXPECT_EQ(level->value(), 5);
                   ClickButton(d, 2);
               });
    EXPECT_EQ(Stored("Echo", "Enable"), std::nullopt);
}

// Switching the echo off keeps the positions moved before, and OK stores
// them with the switch 0; the frame's options follow.
TEST_F(OptionDialogs, EchoOkStoresPositionsAlsoWithTheSwitchOff)
{
    Store("Echo", "Enable", 1);
    Store("Echo", "Times", 2);
    Store("Echo", "Level", 4);
    MainWindow frame;
    WhileModal([&] { frame.OnEcho(); },
               [](QDialog* d) {
                   auto* times = Control<QSlider>(d, 1000);
                   auto* level = Control<QSlider>(d, 1002);
                   auto* box = Control<QCheckBox>(d, 1001);
                   ASSERT_TRUE(times && level && box);
                   EXPECT_TRUE(box->isChecked());
                   EXPECT_TRUE(times->isEnabled());
                   TabTo(d, 1000);
                   Press(d, Qt::Key_End);
                   EXPECT_EQ(times->value(), 6);
                   TabTo(d, 1002);
                   Press(d, Qt::Key_Left);
                   EXPECT_EQ(level->value(), 3);
                   ClickBox(box);
                   EXPECT_FALSE(times->isEnabled());
                   EXPECT_FALSE(level->isEnabled());
                   EXPECT_EQ(times->value(), 6);
                   ClickButton(d, 1);
               });
    EXPECT_EQ(Stored("Echo", "Times"), 6);
    EXPECT_EQ(Stored("Echo", "Level"), 3);
    EXPECT_EQ(Stored("Echo", "Enable"), 0);
    const RecitationOptions& o = frame.Controller().Options();
    EXPECT_EQ(o.echoTimes, 6);
    EXPECT_EQ(o.echoLevel, 3);
    EXPECT_EQ(o.echoSwitch, 0);
}

// Cancel, by its button or by Escape, after changing everything: nothing is
// stored and the options stay.
TEST_F(OptionDialogs, CancelStoresNothing)
{
    MainWindow frame;
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel button");
        // Each dialog: its switch flipped (0 for none), its slider moved to
        // the end, then left.
        struct Change {
            void (MainWindow::*open)();
            int box;
            int slider;
        };
        for (const Change c : {Change{&MainWindow::OnEcho, 1001, 1000}, Change{&MainWindow::OnSpeed, 1005, 1004},
                               Change{&MainWindow::OnPause, 0, 1006}})
            WhileModal([&] { (frame.*c.open)(); },
                       [&](QDialog* d) {
                           if (c.box) ClickBox(Control<QCheckBox>(d, c.box));
                           TabTo(d, c.slider);
                           Press(d, Qt::Key_End);
                           if (escape) Press(d, Qt::Key_Escape);
                           else ClickButton(d, 2);
                       });
    }
    QSettings settings;
    EXPECT_TRUE(settings.allKeys().isEmpty()) << settings.allKeys().join(' ').toStdString();
    const RecitationOptions& o = frame.Controller().Options();
    EXPECT_EQ(o.echoSwitch, 0);
    EXPECT_EQ(o.echoTimes, 3);
    EXPECT_EQ(o.speedSwitch, 0);
    EXPECT_EQ(o.speedValue, 10);
    EXPECT_EQ(o.pauseValue, 0);
}

// A value outside a slider's range shows at the nearest end and OK stores
// that end, whether it reaches the dialog from a caller or from a
// hand-edited settings file.
TEST_F(OptionDialogs, OutOfRangeValuesShowAndStoreTheNearestEnd)
{
    struct Case {
        int times, level, shownTimes, shownLevel;
    };
    for (const Case& c : {Case{9, 5, 6, 5}, Case{0, -3, 1, 1}, Case{3, 7, 3, 6}}) {
        SCOPED_TRACE(::testing::Message() << c.times << ", " << c.level);
        EchoDialog d;
        d.m_nEchoSwitch = 0;
        d.m_nEchoTimes = c.times;
        d.m_nEchoLevel = c.level;
        Show(d);
        EXPECT_EQ(Control<QSlider>(&d, 1000)->value(), c.shownTimes);
        EXPECT_EQ(Control<QSlider>(&d, 1002)->value(), c.shownLevel);
        ClickButton(&d, 1);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.m_nEchoTimes, c.shownTimes);
        EXPECT_EQ(d.m_nEchoLevel, c.shownLevel);
    }
    for (auto [value, shown] : {std::pair{25, 20}, std::pair{9, 10}}) {
        SpeedDialog d;
        d.m_nSpeedValue = value;
        Show(d);
        EXPECT_EQ(Control<QSlider>(&d, 1004)->value(), shown);
        ClickButton(&d, 1);
        EXPECT_EQ(d.m_nSpeedValue, shown);
    }
    for (auto [value, shown] : {std::pair{21, 20}, std::pair{-1, 0}}) {
        PauseDialog d;
        d.m_nPauseValue = value;
        Show(d);
        EXPECT_EQ(Control<QSlider>(&d, 1006)->value(), shown);
        ClickButton(&d, 1);
        EXPECT_EQ(d.m_nPauseValue, shown);
    }

    Store("Echo", "Times", 9);
    MainWindow frame;
    WhileModal([&] { frame.OnEcho(); },
               [](QDialog* d) {
                   EXPECT_EQ(Control<QSlider>(d, 1000)->value(), 6);
                   ClickButton(d, 1);
               });
    EXPECT_EQ(Stored("Echo", "Times"), 6);
}

// First run: the speed slider at 10, on the left; End moves it to the right
// end, which stores 20. The box does not lock the slider.
TEST_F(OptionDialogs, SpeedSliderToItsRightEndStoresTwenty)
{
    MainWindow frame;
    WhileModal([&] { frame.OnSpeed(); },
               [](QDialog* d) {
                   auto* slider = Control<QSlider>(d, 1004);
                   auto* box = Control<QCheckBox>(d, 1005);
                   ASSERT_TRUE(slider && box);
                   EXPECT_EQ(slider->value(), 10);
                   EXPECT_EQ(slider->minimum(), 10);
                   EXPECT_FALSE(box->isChecked());
                   EXPECT_TRUE(slider->isEnabled());
                   TabTo(d, 1004);
                   Press(d, Qt::Key_End);
                   EXPECT_EQ(slider->value(), 20);
                   Press(d, Qt::Key_Right);
                   EXPECT_EQ(slider->value(), 20);
                   ClickBox(box);
                   ClickBox(box);
                   EXPECT_TRUE(slider->isEnabled());
                   ClickButton(d, 1);
               });
    EXPECT_EQ(Stored("Speed", "val"), 20);
    EXPECT_EQ(Stored("Speed", "Enable"), 0);
    EXPECT_EQ(frame.Controller().Options().speedValue, 20);

    WhileModal([&] { frame.OnSpeed(); },
               [](QDialog* d) {
                   EXPECT_EQ(Control<QSlider>(d, 1004)->value(), 20);
                   ClickBox(Control<QCheckBox>(d, 1005));
                   Press(d, Qt::Key_Return);
               });
    EXPECT_EQ(Stored("Speed", "val"), 20);
    EXPECT_EQ(Stored("Speed", "Enable"), 1);
    EXPECT_EQ(frame.Controller().Options().speedSwitch, 1);
}

// The box shows 0, 1 and 2 as unchecked, checked and undecided; any other
// switch value starts as 0. OK takes what the box shows.
TEST_F(OptionDialogs, SpeedSwitchValuesOfTheBox)
{
    struct Case {
        int value;
        Qt::CheckState shown;
        int stored;
    };
    for (const Case& c : {Case{0, Qt::Unchecked, 0}, Case{1, Qt::Checked, 1},
                          Case{2, Qt::PartiallyChecked, 2}, Case{5, Qt::Unchecked, 0},
                          Case{-1, Qt::Unchecked, 0}}) {
        SCOPED_TRACE(c.value);
        SpeedDialog d;
        d.m_nSpeedSwitch = c.value;
        d.m_nSpeedValue = 12;
        Show(d);
        EXPECT_EQ(Control<QCheckBox>(&d, 1005)->checkState(), c.shown);
        ClickButton(&d, 1);
        EXPECT_EQ(d.m_nSpeedSwitch, c.stored);
        EXPECT_EQ(d.m_nSpeedValue, 12);
    }
    // A click on an undecided box decides it, and it stays two-state.
    SpeedDialog d;
    d.m_nSpeedSwitch = 2;
    Show(d);
    auto* box = Control<QCheckBox>(&d, 1005);
    ClickBox(box);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    ClickBox(box);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    ClickBox(box);
    EXPECT_EQ(box->checkState(), Qt::Checked);
}

// One position per tenth of a second from 0 to 2 seconds; OK stores the
// position reached.
TEST_F(OptionDialogs, PauseSliderHasTwentyOnePositions)
{
    MainWindow frame;
    WhileModal([&] { frame.OnPause(); },
               [](QDialog* d) {
                   auto* slider = Control<QSlider>(d, 1006);
                   ASSERT_NE(slider, nullptr);
                   EXPECT_EQ(slider->value(), 0);
                   TabTo(d, 1006);
                   QList<int> seen{slider->value()};
                   for (int i = 0; i < 30; ++i) {
                       Press(d, Qt::Key_Right);
                       if (slider->value() != seen.back()) seen << slider->value();
                   }
                   EXPECT_EQ(seen.size(), 21);
                   EXPECT_EQ(seen.front(), 0);
                   EXPECT_EQ(seen.back(), 20);
                   Press(d, Qt::Key_Home);
                   Press(d, Qt::Key_Right, 7);
                   ClickButton(d, 1);
               });
    EXPECT_EQ(Stored("Puase", "val"), 7);
    EXPECT_EQ(frame.Controller().Options().pauseValue, 7);
}

// The beat's level: a slider over 0 to 100 per cent showing its value, 0
// as no sound; OK stores the position reached, Cancel nothing; a
// hand-edited value shows and stores at the nearest end.
TEST_F(OptionDialogs, BeatLevelSliderStoresItsPercentOnOkOnly)
{
    MainWindow frame;
    EXPECT_EQ(frame.Controller().Options().beatLevel, 60);
    WhileModal([&] { frame.OnBeatLevel(); },
               [](QDialog* d) {
                   auto* slider = Control<QSlider>(d, 1007);
                   ASSERT_NE(slider, nullptr);
                   EXPECT_EQ(slider->minimum(), 0);
                   EXPECT_EQ(slider->maximum(), 100);
                   EXPECT_EQ(slider->value(), 60);
                   EXPECT_EQ(static_cast<BeatLevelDialog*>(d)->ValueText(), QStringLiteral("60 %"));
                   TabTo(d, 1007);
                   Press(d, Qt::Key_Home);
                   EXPECT_EQ(static_cast<BeatLevelDialog*>(d)->ValueText(), QStringLiteral("音なし"));
                   Press(d, Qt::Key_Right, 3);
                   EXPECT_EQ(static_cast<BeatLevelDialog*>(d)->ValueText(), QStringLiteral("3 %"));
                   ClickButton(d, 2);
               });
    EXPECT_EQ(Stored("Practice", "BeatLevel"), std::nullopt);
    EXPECT_EQ(frame.Controller().Options().beatLevel, 60);
    WhileModal([&] { frame.OnBeatLevel(); },
               [](QDialog* d) {
                   TabTo(d, 1007);
                   Press(d, Qt::Key_Home);
                   Press(d, Qt::Key_Right, 25);
                   ClickButton(d, 1);
               });
    EXPECT_EQ(Stored("Practice", "BeatLevel"), 25);
    EXPECT_EQ(frame.Controller().Options().beatLevel, 25);

    Store("Practice", "BeatLevel", 250);
    MainWindow edited;
    EXPECT_EQ(edited.Controller().Options().beatLevel, 100);
    WhileModal([&] { edited.OnBeatLevel(); },
               [](QDialog* d) {
                   EXPECT_EQ(Control<QSlider>(d, 1007)->value(), 100);
                   ClickButton(d, 1);
               });
    EXPECT_EQ(Stored("Practice", "BeatLevel"), 100);
}

}  // namespace
