// The dialogs laid out from their templates keep the templates' proportions:
// dialog units from the nominal size of the template font, texts shown whole
// and clear of their neighbours, track bars with their ticks against the
// channel, the About box's OK close under its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <functional>
#include <memory>

#include "app/AboutDialog.h"
#include "app/BeatLevelDialog.h"
#include "app/EchoDialog.h"
#include "app/PauseDialog.h"
#include "app/SpeedDialog.h"
#include "core/Profile.h"
#include "picture/PictureDialog.h"
#include "platform/DialogUnits.h"

namespace {

template <class T>
T* Control(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

struct Template {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    const char* face;
    int pointSize;
    int width, height;  // dialog units
};

const Template kTemplates[] = {
    {"About", [] { return std::unique_ptr<QDialog>(new AboutDialog); }, "ＭＳ Ｐゴシック", 9, 151, 205},
    {"echo", [] { return std::unique_ptr<QDialog>(new EchoDialog); }, "ＭＳ Ｐゴシック", 9, 269, 113},
    {"speed", [] { return std::unique_ptr<QDialog>(new SpeedDialog); }, "MS Shell Dlg", 8, 262, 76},
    {"pause", [] { return std::unique_ptr<QDialog>(new PauseDialog); }, "MS Shell Dlg", 8, 278, 57},
    {"beat level", [] { return std::unique_ptr<QDialog>(new BeatLevelDialog); }, "MS Shell Dlg", 8, 278, 57},
};

std::unique_ptr<QDialog> Shown(const Template& t)
{
    std::unique_ptr<QDialog> dialog = t.make();
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
}

// The nominal size of a template font in pixels at the screen's resolution.
int NominalPixels(int pointSize)
{
    return qRound(pointSize * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0);
}

// The vertical runs of pixels in column x of image that differ from the
// background, as [first, last] rows.
std::vector<std::pair<int, int>> InkRuns(const QImage& image, int x, QRgb background)
{
    std::vector<std::pair<int, int>> runs;
    auto ink = [&](int y) {
        const QRgb p = image.pixel(x, y);
        return std::abs(qGray(p) - qGray(background)) > 24 || std::abs(qBlue(p) - qBlue(background)) > 40;
    };
    for (int y = 0; y < image.height(); ++y) {
        if (!ink(y)) continue;
        const int first = y;
        while (y + 1 < image.height() && ink(y + 1)) ++y;
        runs.emplace_back(first, y);
    }
    return runs;
}

}  // namespace

// The height unit is an eighth of the template font's nominal size, the
// character cell the templates were drawn for, not the installed face's line
// (which at 9 points is 17 pixels for a Japanese gothic face).
TEST(DialogLayout, DialogUnitsComeFromTheTemplateFontsNominalSize)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        const QFont font = DialogUnits::TemplateFont(t.face, t.pointSize);
        const DialogUnits du(font);
        EXPECT_EQ(du.BaseY(), NominalPixels(t.pointSize));
        EXPECT_EQ(du.Y(8), NominalPixels(t.pointSize));
        EXPECT_GE(du.BaseX(), 4);
        EXPECT_LE(du.BaseX(), du.BaseY());

        const std::unique_ptr<QDialog> dialog = Shown(t);
        EXPECT_EQ(dialog->size(), QSize(du.X(t.width), du.Y(t.height)));
    }
}

// Every control stands inside its dialog, shows its whole text, and runs
// into no other control.
TEST(DialogLayout, ControlsShowTheirWholeTextAndOverlapNothing)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        const std::unique_ptr<QDialog> dialog = Shown(t);
        const QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(controls.size(), 3);
        for (QWidget* c : controls) {
            SCOPED_TRACE(c->metaObject()->className() + (" " + c->objectName().toStdString()));
            EXPECT_TRUE(dialog->rect().contains(c->geometry())) << c->geometry().x() << "," << c->geometry().y();
            if (auto* label = qobject_cast<QLabel*>(c); label && label->pixmap().isNull()) {
                EXPECT_GE(c->width(), c->sizeHint().width());
                EXPECT_GE(c->height(), c->fontMetrics().height());
            }
            for (QWidget* other : controls) {
                if (other == c) continue;
                EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                    << "runs into " << other->metaObject()->className() << " " << other->objectName().toStdString();
            }
        }
    }
}

// "ノーマル" is wider than its template rectangle; it keeps clear of the
// slider to its right and still ends near where the template ends it.
TEST(DialogLayout, TheSpeedDialogsNormalLabelStaysClearOfTheSlider)
{
    SpeedDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLabel* normal = nullptr;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("ノーマル")) normal = l;
    ASSERT_NE(normal, nullptr);
    auto* slider = Control<QSlider>(&dialog, 1004);
    ASSERT_NE(slider, nullptr);
    const DialogUnits du(dialog.font());
    EXPECT_GE(normal->width(), normal->sizeHint().width());
    EXPECT_LE(normal->geometry().right() + 3, slider->geometry().left());
    EXPECT_EQ(normal->geometry().right() + 1, du.X(19 + 26));
}

// The About box's OK stands under the picture as in the template: the gap
// between them is the template's, a few lines, not a band.
TEST(DialogLayout, AboutBoxOkStandsCloseUnderThePicture)
{
    AboutDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* picture = Control<QLabel>(&dialog, 1014);
    auto* ok = Control<QPushButton>(&dialog, 1);
    ASSERT_TRUE(picture && ok);
    ASSERT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(picture->size(), QSize(239, 197));
    const DialogUnits du(dialog.font());
    const int gap = ok->geometry().top() - picture->geometry().bottom() - 1;
    EXPECT_EQ(gap, du.Y(182) - du.Y(29) - 197);
    EXPECT_GT(gap, 0);
    EXPECT_LT(gap, 3 * NominalPixels(9));
    // Below OK, the dialog's margin.
    EXPECT_LT(dialog.height() - ok->geometry().bottom(), 2 * NominalPixels(9));
}

// The tick rows of a track bar stand right against its channel, above and
// below, whatever height the template gives it; the track bar stays centred
// on its template rectangle.
TEST(DialogLayout, TrackBarTicksStandAgainstTheirChannel)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        int id;
        int y, height;  // the template rectangle, dialog units
    };
    const Case cases[] = {
        {"echo times", [] { return std::unique_ptr<QDialog>(new EchoDialog); }, 1000, 32, 27},
        {"echo level", [] { return std::unique_ptr<QDialog>(new EchoDialog); }, 1002, 67, 28},
        {"speed", [] { return std::unique_ptr<QDialog>(new SpeedDialog); }, 1004, 36, 26},
        {"pause", [] { return std::unique_ptr<QDialog>(new PauseDialog); }, 1006, 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        auto* slider = Control<QSlider>(dialog.get(), c.id);
        ASSERT_NE(slider, nullptr);
        slider->setEnabled(true);
        slider->setValue(slider->minimum());  // the handle at the left end
        const DialogUnits du(dialog->font());
        const QRect cell(slider->x(), du.Y(c.y), slider->width(), du.Y(c.height));
        EXPECT_LE(std::abs(slider->geometry().center().y() - cell.center().y()), 1);

        const QImage shot = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage bar = shot.copy(slider->geometry());
        const QRgb background = bar.pixel(0, 0);
        int columns = 0;
        for (int x = bar.width() / 2; x < bar.width(); ++x) {
            const auto runs = InkRuns(bar, x, background);
            if (runs.size() < 3 || runs.front().second - runs.front().first > 6) continue;
            ++columns;  // a tick column: a tick, the channel, a tick
            EXPECT_LE(runs[1].first - runs.front().second - 1, 6) << "upper tick at x " << x;
            EXPECT_LE(runs.back().first - runs[runs.size() - 2].second - 1, 6) << "lower tick at x " << x;
        }
        EXPECT_GE(columns, 2);
    }
}

// The picture dialog's panel: its texts on whole lines, the two size labels
// inside the group box's frame, under its title.
TEST(DialogLayout, PicturePanelTextsStandWholeInsideTheirFrame)
{
    class NoSettings : public Profile {
    public:
        int32_t GetProfileInt(const std::string&, const std::string&, int32_t d) override { return d; }
        void WriteProfileInt(const std::string&, const std::string&, int32_t) override {}
        std::string GetProfileString(const std::string&, const std::string&, const std::string& d) override
        {
            return d;
        }
        void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}
    } profile;
    PictureDialog dialog(profile, "画像 (*.png)|*.png||");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* panel = dialog.findChild<QWidget*>(QStringLiteral("dialog243"));
    ASSERT_NE(panel, nullptr);
    const DialogUnits du(panel->font());
    EXPECT_EQ(du.BaseY(), NominalPixels(9));

    const QList<QLabel*> labels = panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(labels.size(), 4);
    for (QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(panel->rect().contains(label->geometry()));
        EXPECT_GE(label->height(), label->fontMetrics().height());
        if (!qobject_cast<PathLabel*>(label)) {
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
    auto* group = panel->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    const int title = group->fontMetrics().height();
    for (int id : {1115, 1113}) {
        SCOPED_TRACE(id);
        auto* label = Control<QLabel>(panel, id);
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->geometry().top(), group->geometry().top() + title);
        EXPECT_LE(label->geometry().bottom(), group->geometry().bottom());
        EXPECT_GT(label->geometry().left(), group->geometry().left());
        EXPECT_LT(label->geometry().right(), group->geometry().right());
    }
}
