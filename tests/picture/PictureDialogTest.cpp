// The picture dialog and the picture command, driven through the dialog's
// own controls on pictures made for the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QImageWriter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "picture/PictureDialog.h"
#include "picture/CropToFill.h"
#include "recitation/RecitationView.h"
#include "picture/PictureSettingsCommand.h"
#include "support/HostileFiles.h"

namespace {

class MemoryProfile : public Profile {
public:
    int32_t GetProfileInt(const std::string& s, const std::string& k, int32_t d) override
    {
        auto it = ints.find(s + "/" + k);
        return it == ints.end() ? d : it->second;
    }
    void WriteProfileInt(const std::string& s, const std::string& k, int32_t v) override
    {
        ints[s + "/" + k] = v;
        writes.push_back(s + "/" + k);
    }
    std::string GetProfileString(const std::string& s, const std::string& k, const std::string& d) override
    {
        auto it = strings.find(s + "/" + k);
        return it == strings.end() ? d : it->second;
    }
    void WriteProfileString(const std::string& s, const std::string& k, const std::string& v) override
    {
        strings[s + "/" + k] = v;
        writes.push_back(s + "/" + k);
    }

    std::map<std::string, int32_t> ints;
    std::map<std::string, std::string> strings;
    std::vector<std::string> writes;
};

// Steps run one after another, each on the next modal window of its kind
// that shows, also on one that opens while an earlier step still runs; a
// window left open by a failed step is closed.
class ModalSteps {
public:
    using Step = std::function<void(QWidget*)>;
    void Then(const char* className, Step step) { m_steps.push_back({className, std::move(step)}); }

    // Runs `open`, which blocks in modal windows, while the steps play.
    void While(const std::function<void()>& open)
    {
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || m_steps.empty()) return;
            if (std::find(m_running.begin(), m_running.end(), modal) != m_running.end()) return;
            if (!modal->inherits(m_steps.front().first)) {
                ADD_FAILURE() << "expected a " << m_steps.front().first << ", got "
                              << modal->metaObject()->className();
                Close(modal);
                return;
            }
            auto step = std::make_shared<Step>(std::move(m_steps.front().second));
            m_steps.pop_front();
            m_running.push_back(modal);
            // Run from the event loop rather than from this timer, which does
            // not fire again while its own handler runs.
            QTimer::singleShot(0, modal, [this, modal, step] {
                (*step)(modal);
                m_running.erase(std::find(m_running.begin(), m_running.end(), modal));
                if (modal->isVisible()) {
                    ADD_FAILURE() << "a step left its window open";
                    Close(modal);
                }
            });
        });
        timer.start();
        open();
        EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " steps did not run";
    }

private:
    static void Close(QWidget* w)
    {
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
    }
    std::deque<std::pair<const char*, Step>> m_steps;
    std::vector<QWidget*> m_running;
};

// A picture whose pixels are all different from their neighbours, so that a
// preview shows exactly which pixel it took and any blending stands out.
QImage Noise(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFFu));
    return image;
}

// A BMP header that claims a picture far larger than memory allows.
QByteArray HugeBmpHeader()
{
    QByteArray b(54, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 16000);
    put32(22, 16000);
    b[26] = 1;
    b[28] = 24;
    return b;
}

class PictureDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_noise = Noise(300, 100, 1);
        m_tall = Noise(60, 200, 2);
        ASSERT_TRUE(m_noise.save(Path("noise.png")));
        ASSERT_TRUE(m_tall.save(Path("tall.png")));
        WriteFile("broken.png", QByteArray("\x89PNG\r\n\x1a\n not a picture after all", 33));
        WriteFile("notes.txt", "words");
        WriteFile("huge.bmp", HugeBmpHeader());
        ASSERT_TRUE(m_noise.save(Path("named-wrongly.jpg"), "PNG"));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    void WriteFile(const char* name, const QByteArray& bytes)
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void UsePicture(const char* name) { m_profile.strings["Reading/Picture"] = Path(name).toStdString(); }

    static QString Text(QWidget* dialog, int id)
    {
        auto* label = dialog->findChild<QLabel*>(QString::number(id));
        return label ? label->text() : QStringLiteral("<no label %1>").arg(id);
    }
    static PathLabel* FileName(QWidget* dialog) { return dialog->findChild<PathLabel*>(QStringLiteral("1003")); }
    static PreviewFrame* Frame(QWidget* dialog) { return dialog->findChild<PreviewFrame*>(QStringLiteral("1121")); }

    // A click on the file's line in the dialog's list, once the list has it.
    static void Click(QWidget* dialog, const QString& path)
    {
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QTreeView* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QModelIndex index;
        for (int i = 0; i < 200 && !(index = model->index(path)).isValid(); ++i) QTest::qWait(10);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    static void Type(QWidget* dialog, const QString& name)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The dialog follows typing only in the line with the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, name);
        EXPECT_EQ(edit->text(), name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    static QComboBox* FileTypes(QWidget* dialog)
    {
        return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    }

    static void ClickCancel(QWidget* dialog)
    {
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }

    // The preview shows the crop-to-fill part of `picture`, each pixel taken
    // whole from its place (one pixel of slack for rounding), nothing blended.
    static void ExpectPreviewOf(QWidget* dialog, const QImage& picture)
    {
        PreviewFrame* frame = Frame(dialog);
        ASSERT_NE(frame, nullptr);
        const QImage shown = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inside = frame->Inside();
        const int W = inside.width(), H = inside.height();
        const SourceRect s = CropToFill(picture.width(), picture.height(), W, H);
        int misses = 0;
        for (int dy = 0; dy < H; ++dy) {
            for (int dx = 0; dx < W; ++dx) {
                const QRgb got = shown.pixel(inside.x() + dx, inside.y() + dy);
                const int cx = s.x + static_cast<int>((dx + 0.5) * s.width / W);
                const int cy = s.y + static_cast<int>((dy + 0.5) * s.height / H);
                bool found = false;
                for (int y = cy - 1; y <= cy + 1 && !found; ++y)
                    for (int x = cx - 1; x <= cx + 1 && !found; ++x)
                        found = x >= s.x && y >= s.y && x < s.x + s.width && y < s.y + s.height &&
                                picture.pixel(x, y) == got;
                if (!found) ++misses;
            }
        }
        EXPECT_EQ(misses, 0) << "of " << W * H << " preview pixels";
        // The black frame stays around it.
        EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0u);
        EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1) & 0xFFFFFF, 0u);
    }

    static void ExpectNoPreview(QWidget* dialog)
    {
        PreviewFrame* frame = Frame(dialog);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->Preview().isNull());
    }

    QTemporaryDir m_dir;
    MemoryProfile m_profile;
    QImage m_noise, m_tall;
    const std::string m_filter = BuildPictureFilter(ListImageDecoders().decoders);
};

TEST_F(PictureDialogTest, OpensOnTheCurrentPictureWithItsSizeAndPreview)
{
    UsePicture("noise.png");
    PictureDialog dlg(m_profile, m_filter);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(QDir(dlg.directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("noise.png"));
    EXPECT_EQ(Text(&dlg, 1115), QStringLiteral("横： 300"));
    EXPECT_EQ(Text(&dlg, 1113), QStringLiteral("縦： 100"));
    ASSERT_NE(FileName(&dlg), nullptr);
    EXPECT_EQ(FileName(&dlg)->Path(), Path("noise.png"));
    ExpectPreviewOf(&dlg, m_noise);
    EXPECT_TRUE(m_profile.writes.empty());
}

// The panel follows the selection: a picture shows its size, path and
// preview; a file that does not decode, or a folder, resets the size and
// leaves the path of the last picture.
TEST_F(PictureDialogTest, FollowsTheSelection)
{
    UsePicture("noise.png");
    PictureDialog dlg(m_profile, m_filter);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    Click(&dlg, Path("tall.png"));
    EXPECT_EQ(Text(&dlg, 1115), QStringLiteral("横： 60"));
    EXPECT_EQ(Text(&dlg, 1113), QStringLiteral("縦： 200"));
    EXPECT_EQ(FileName(&dlg)->Path(), Path("tall.png"));
    ExpectPreviewOf(&dlg, m_tall);

    ASSERT_TRUE(hostile::MakeFifo(Path("pipe.png").toStdString()));
    for (const char* notAPicture : {"broken.png", "folder.png", "huge.bmp", "pipe.png"}) {
        SCOPED_TRACE(notAPicture);
        Click(&dlg, Path(notAPicture));
        EXPECT_EQ(dlg.m_strPath, Path(notAPicture));
        EXPECT_EQ(Text(&dlg, 1115), QStringLiteral("横："));
        EXPECT_EQ(Text(&dlg, 1113), QStringLiteral("縦："));
        EXPECT_EQ(FileName(&dlg)->Path(), Path("tall.png"));
        ExpectNoPreview(&dlg);
    }

    Click(&dlg, Path("noise.png"));
    EXPECT_EQ(Text(&dlg, 1115), QStringLiteral("横： 300"));
    ExpectPreviewOf(&dlg, m_noise);
}

// Neither the setting's file nor anything else decodes: empty size labels,
// no file name (not the template's placeholder), no preview.
TEST_F(PictureDialogTest, OpensWithNothingDecodable)
{
    UsePicture("missing.png");
    PictureDialog dlg(m_profile, m_filter);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(Text(&dlg, 1115), QStringLiteral("横："));
    EXPECT_EQ(Text(&dlg, 1113), QStringLiteral("縦："));
    EXPECT_EQ(Text(&dlg, 1003), QString());
    ExpectNoPreview(&dlg);
}

TEST_F(PictureDialogTest, LongPathsGiveWayInTheMiddle)
{
    const QString deep = m_dir.filePath(QStringLiteral("a-rather-long-folder-name/another-long-folder-name"));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = deep + QStringLiteral("/the-picture-itself.png");
    ASSERT_TRUE(m_tall.save(path));
    m_profile.strings["Reading/Picture"] = path.toStdString();
    PictureDialog dlg(m_profile, m_filter);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    PathLabel* name = FileName(&dlg);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Path(), path);
    const QString shown = name->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(path.startsWith(shown.section(QChar(0x2026), 0, 0)));
    EXPECT_TRUE(path.endsWith(shown.section(QChar(0x2026), 1)));
    EXPECT_LE(name->fontMetrics().horizontalAdvance(shown), name->width());
}

// OK on a picture: the entry in use is kept, the picture replaced, the path
// stored once.
TEST_F(PictureDialogTest, CommandLoadsTheChosenPictureAndStoresItsPath)
{
    UsePicture("noise.png");
    QImage image = m_noise;
    uint32_t filterIndex = 0;
    ModalSteps steps;
    steps.Then("PictureDialog", [&](QWidget* d) {
        QComboBox* types = FileTypes(d);
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentIndex(), 0);
        // The PNG entry, chosen with the keyboard.
        const int png = types->findText(QStringLiteral("(*.png)"), Qt::MatchEndsWith);
        ASSERT_GT(png, 0);
        types->setFocus();
        for (int i = 0; i < png; ++i) QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentIndex(), png);
        Type(d, QStringLiteral("tall.png"));
    });
    bool changed = false;
    steps.While([&] { changed = RunPictureSettings(nullptr, m_profile, image, filterIndex); });
    EXPECT_TRUE(changed);
    EXPECT_EQ(image.size(), QSize(60, 200));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(5, 7), m_tall.pixel(5, 7));
    EXPECT_EQ(m_profile.writes, std::vector<std::string>{"Reading/Picture"});
    EXPECT_EQ(m_profile.strings["Reading/Picture"], Path("tall.png").toStdString());
    const std::vector<FilterEntry> entries = FileDialogEntries(m_filter);
    ASSERT_LE(filterIndex, entries.size());
    ASSERT_GE(filterIndex, 2u);
    EXPECT_EQ(entries[filterIndex - 1].patterns, std::vector<std::string>{"*.png"});

    // The next opening starts on that entry.
    ModalSteps again;
    again.Then("PictureDialog", [&](QWidget* d) {
        EXPECT_EQ(FileTypes(d)->currentIndex(), static_cast<int>(filterIndex) - 1);
        ClickCancel(d);
    });
    again.While([&] { RunPictureSettings(nullptr, m_profile, image, filterIndex); });
}

// A chosen file that does not decode: the message, the old picture gone,
// the setting as it was, the entry in use kept.
TEST_F(PictureDialogTest, CommandReportsAFileThatDoesNotLoad)
{
    struct Case {
        const char* name;
        const char* code;
    };
    for (const Case& c : {Case{"broken.png", "80004005"}, Case{"huge.bmp", "8007000e"}}) {
        SCOPED_TRACE(c.name);
        UsePicture("noise.png");
        m_profile.writes.clear();
        QImage image = m_noise;
        uint32_t filterIndex = 0;
        QString message;
        ModalSteps steps;
        steps.Then("PictureDialog", [&](QWidget* d) { Type(d, QString::fromUtf8(c.name)); });
        steps.Then("QMessageBox", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            message = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->windowTitle(), QApplication::applicationDisplayName());
            EXPECT_EQ(box->buttons().size(), 1);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        bool changed = false;
        steps.While([&] { changed = RunPictureSettings(nullptr, m_profile, image, filterIndex); });
        EXPECT_TRUE(changed);
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(message.startsWith(QStringLiteral("Load image failed:\n%1 - ").arg(c.code)))
            << message.toStdString();
        EXPECT_GT(message.size(), QStringLiteral("Load image failed:\n80004005 - ").size());
        EXPECT_TRUE(m_profile.writes.empty());
        EXPECT_EQ(m_profile.strings["Reading/Picture"], Path("noise.png").toStdString());
        EXPECT_EQ(filterIndex, 1u);
    }
}

// Cancel after choosing another picture and entry changes nothing; a name
// that does not exist is refused and the dialog stays.
TEST_F(PictureDialogTest, CancelAndMissingFilesChangeNothing)
{
    UsePicture("noise.png");
    QImage image = m_noise;
    const qint64 key = image.cacheKey();
    uint32_t filterIndex = 2;
    ModalSteps steps;
    steps.Then("PictureDialog", [&](QWidget* d) {
        EXPECT_EQ(FileTypes(d)->currentIndex(), 1);
        FileTypes(d)->setFocus();
        QTest::keyClick(FileTypes(d), Qt::Key_Up);
        Click(d, Path("tall.png"));
        EXPECT_EQ(Text(d, 1115), QStringLiteral("横： 60"));
        // The dialog says that the file is not there and stays open.
        Type(d, QStringLiteral("missing.png"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        ClickCancel(d);
    });
    steps.Then("QMessageBox", [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(QStringLiteral("missing.png"))) << box->text().toStdString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    bool changed = true;
    steps.While([&] { changed = RunPictureSettings(nullptr, m_profile, image, filterIndex); });
    EXPECT_FALSE(changed);
    EXPECT_EQ(image.cacheKey(), key);
    EXPECT_EQ(filterIndex, 2u);
    EXPECT_TRUE(m_profile.writes.empty());
}

TEST_F(PictureDialogTest, CommandReportsADecoderListThatCannotBeHad)
{
    QImage image = m_noise;
    const qint64 key = image.cacheKey();
    uint32_t filterIndex = 3;
    QString message;
    ModalSteps steps;
    steps.Then("QMessageBox", [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        message = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        QTest::keyClick(box, Qt::Key_Return);
    });
    bool changed = true;
    steps.While([&] {
        changed = RunPictureSettings(nullptr, m_profile, image, filterIndex, [] {
            return DecoderList{{kStatusFail, "No decoders here."}, {}};
        });
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(message, QStringLiteral("GetExporterFilter failed:\n80004005 - No decoders here."));
    EXPECT_EQ(image.cacheKey(), key);
    EXPECT_EQ(filterIndex, 3u);
    EXPECT_TRUE(m_profile.writes.empty());
}

TEST_F(PictureDialogTest, LoadPictureStatuses)
{
    struct Case {
        const char* name;
        uint32_t code;
        QSize size;
    };
    for (const Case& c : {Case{"noise.png", 0, {300, 100}}, Case{"named-wrongly.jpg", 0, {300, 100}},
                          Case{"broken.png", kStatusFail, {}}, Case{"notes.txt", kStatusFail, {}},
                          Case{"missing.png", kStatusFail, {}}, Case{"folder.png", kStatusFail, {}},
                          Case{"huge.bmp", kStatusOutOfMemory, {}}}) {
        SCOPED_TRACE(c.name);
        QImage image = m_tall;
        const PictureStatus s = LoadPicture(Path(c.name), image);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.Failed(), c.code != 0);
        EXPECT_EQ(s.text.empty(), c.code == 0);
        EXPECT_EQ(image.size(), c.size.isValid() ? c.size : QSize(0, 0));
    }
}

// A camera's picture: loaded scaled down while it decodes, so that it
// covers what the view and the preview need and no more is kept; the size
// labels tell the picture's own size.
TEST_F(PictureDialogTest, CameraSizedPicturesLoadScaledForTheViewAndThePreview)
{
    {
        // 100 MP as a JPEG, 48 MP as a PNG; each pixel says where it lies.
        QImage grey(10000, 10000, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) std::fill_n(grey.scanLine(y), grey.width(), static_cast<uchar>(y / 40));
        ASSERT_TRUE(grey.save(Path("camera.jpg"), "JPEG", 60));
        QImage colour(8000, 6000, QImage::Format_RGB888);
        for (int y = 0; y < colour.height(); ++y) {
            uchar* row = colour.scanLine(y);
            for (int x = 0; x < colour.width(); ++x) {
                row[3 * x] = static_cast<uchar>(x / 32);
                row[3 * x + 1] = static_cast<uchar>(y / 24);
                row[3 * x + 2] = 0x80;
            }
        }
        QImageWriter writer(Path("camera.png"), "PNG");
        writer.setCompression(1);
        ASSERT_TRUE(writer.write(colour));
    }
    const QSize need = BackgroundNeed();
    ASSERT_TRUE(need.width() >= 727 && need.height() >= 457);
    struct Case {
        const char* name;
        QSize full;
    };
    for (const Case& c : {Case{"camera.jpg", {10000, 10000}}, Case{"camera.png", {8000, 6000}}}) {
        SCOPED_TRACE(c.name);
        DecodedPicture picture;
        const PictureStatus status = LoadPicture(Path(c.name), need, picture);
        ASSERT_FALSE(status.Failed()) << StatusMessage("Load image failed:", status);
        EXPECT_EQ(picture.size, c.full);
        EXPECT_EQ(picture.image.format(), QImage::Format_RGB32);
        // It covers the view on both axes, and holds at most four times its
        // pixels.
        EXPECT_GE(picture.image.width(), need.width());
        EXPECT_GE(picture.image.height(), need.height());
        EXPECT_LE(int64_t{picture.image.width()} * picture.image.height(), 4 * int64_t{need.width()} * need.height());
        EXPECT_EQ(picture.image.size(), DecodeSize(c.full, need));
        // Still the same picture: its top row dark, its bottom row light.
        const QImage& img = picture.image;
        EXPECT_LT(qGreen(img.pixel(img.width() / 2, 0)), 40);
        EXPECT_GT(qGreen(img.pixel(img.width() / 2, img.height() - 1)), 200);

        // The view shows it.
        MemoryProfile view;
        view.strings["Reading/Picture"] = Path(c.name).toStdString();
        struct Reciting : RecitationStateSource {
            int32_t RecitationState() const override { return RecitationController::Reciting; }
            int32_t CurrentPhrase() const override { return 0; }
        } reciting;
        RecitationView childView(view, reciting);
        EXPECT_TRUE(childView.HasPicture());

        // The dialog tells its own size and previews it.
        UsePicture(c.name);
        PictureDialog dlg(m_profile, m_filter);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(Text(&dlg, 1115), QStringLiteral("横： %1").arg(c.full.width()));
        EXPECT_EQ(Text(&dlg, 1113), QStringLiteral("縦： %1").arg(c.full.height()));
        EXPECT_EQ(FileName(&dlg)->Path(), Path(c.name));
        ASSERT_FALSE(Frame(&dlg)->Preview().isNull());
        EXPECT_LE(int64_t{dlg.m_image.width()} * dlg.m_image.height(),
                  4 * int64_t{Frame(&dlg)->Inside().width()} * Frame(&dlg)->Inside().height());
    }
}

// A GIF whose screen is larger than its first frame: the reader tells the
// frame's size beforehand and decodes the screen. The picture is as large as
// what was decoded, and kept at the size its use needs (the fuzzer's find).
TEST(DecodePicture, APictureLargerThanItsReaderToldIsStillKeptAtTheSizeItsUseNeeds)
{
    // "\x02" "D" apart: written together they would be the one escape \x02D.
    static const char kGif[] = "GIF89a\xa0\x0f\xb8\x0b\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                               "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                               "D\x01\x00;";
    QByteArray gif(kGif, sizeof kGif - 1);
    QBuffer buffer(&gif);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_EQ(QImageReader(&buffer).size(), QSize(1, 1));
    buffer.seek(0);
    DecodedPicture picture;
    const QSize need(800, 600);
    ASSERT_FALSE(DecodePicture(buffer, need, picture).Failed());
    EXPECT_EQ(picture.size, QSize(4000, 3000));
    EXPECT_EQ(picture.image.size(), DecodeSize(QSize(4000, 3000), need));
}

TEST(DecodeSize, WholeNearItsUseScaledToCoverItBeyond)
{
    struct Case {
        QSize full, need, expected;
    };
    const Case cases[] = {
        // Up to four times the need's pixels: whole, every pixel kept.
        {{300, 100}, {131, 99}, {300, 100}},
        {{1600, 1200}, {800, 600}, {1600, 1200}},
        {{10, 10}, {800, 600}, {10, 10}},
        // Beyond: scaled to cover the need on both axes.
        {{10000, 10000}, {800, 600}, {800, 800}},
        {{8000, 6000}, {2560, 1600}, {2560, 1920}},
        {{6000, 8000}, {1920, 1080}, {1920, 2560}},
        // An extreme panorama gives up some height to stay within four times.
        {{100000, 1000}, {800, 600}, {13857, 139}},
        // Nothing needed: whole.
        {{5000, 5000}, {0, 0}, {5000, 5000}},
    };
    for (const Case& c : cases) {
        const QSize got = DecodeSize(c.full, c.need);
        EXPECT_EQ(got, c.expected) << c.full.width() << "x" << c.full.height() << " for " << c.need.width() << "x"
                                   << c.need.height() << ": " << got.width() << "x" << got.height();
    }
}

// Every picture that cannot be had says why in the interface's language,
// under the system's fixed part of the message; a FIFO or device is one
// that cannot be opened, and it never holds the caller. Icons are not
// pictures whatever their name (one icon decoder takes a block of the size
// the file claims: 8 GB for the fuzzer's 280 bytes).
TEST_F(PictureDialogTest, FailuresAreTextsInJapanese)
{
    ASSERT_TRUE(hostile::MakeFifo(Path("pipe.png").toStdString()));
    ASSERT_TRUE(m_noise.save(Path("icon.png"), "ICO"));
    const std::vector<std::string> icns = hostile::CorpusFiles("background_picture", "found-icns");
    ASSERT_EQ(icns.size(), 1u);
    // The corpus file starts with the fuzz target's two bytes of need.
    const std::vector<uint8_t> apple = hostile::ReadBytes(icns[0]);
    WriteFile("apple.png", QByteArray(reinterpret_cast<const char*>(apple.data()) + 2, static_cast<qsizetype>(apple.size() - 2)));
    struct Case {
        QString path;
        const char* message;
    };
    const Case cases[] = {
        {Path("missing.png"), "Load image failed:\n80004005 - ファイルを開けません。"},
        {Path("folder.png"), "Load image failed:\n80004005 - ファイルを開けません。"},
        {Path("pipe.png"), "Load image failed:\n80004005 - ファイルを開けません。"},
        {QStringLiteral("/dev/zero"), "Load image failed:\n80004005 - ファイルを開けません。"},
        {Path("notes.txt"), "Load image failed:\n80004005 - 読み込める形式の画像ではありません。"},
        {Path("huge.bmp"), "Load image failed:\n8007000e - 画像を読み込むためのメモリが足りません。"},
        {Path("icon.png"), "Load image failed:\n80004005 - 読み込める形式の画像ではありません。"},
        {Path("apple.png"), "Load image failed:\n80004005 - 読み込める形式の画像ではありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        PictureStatus status;
        QImage image;
        ASSERT_TRUE(hostile::FinishesWithin(2000, [&] { status = LoadPicture(c.path, image); },
                                            {Path("pipe.png").toStdString()}));
        EXPECT_EQ(QString::fromStdString(StatusMessage("Load image failed:", status)), QString::fromUtf8(c.message));
    }
    // Damaged data: whatever the decoder makes of it, a Japanese text.
    QImage image;
    const QString damaged = QString::fromStdString(StatusMessage("Load image failed:", LoadPicture(Path("broken.png"), image)));
    EXPECT_TRUE(damaged.startsWith(QStringLiteral("Load image failed:\n80004005 - ")));
    const QString text = damaged.section(QStringLiteral(" - "), 1);
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x3000; })) << text.toStdString();
}

}  // namespace
