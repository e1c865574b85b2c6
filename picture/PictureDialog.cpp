#include "picture/PictureDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QResizeEvent>

#include "platform/SettingsStore.h"
#include "platform/TemplateDialog.h"
#include "picture/ImageDecoders.h"
#include "picture/PictureDecoding.h"

namespace {

// The panel's template places the standard controls in a placeholder at
// (7, 7) to (156, 151); the panel's own controls stand to its right, so the
// panel's origin is the placeholder's top right corner.
constexpr int kPanelLeft = 156;
constexpr int kPanelTop = 7;
constexpr int kPanelWidth = 256 - kPanelLeft;
constexpr int kPanelHeight = 152 - kPanelTop;

}  // namespace

void PathLabel::SetPath(const QString& path)
{
    m_path = path;
    m_hasPath = true;
    setToolTip(path);
    Elide();
}

void PathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_hasPath) Elide();
}

void PathLabel::Elide() { setText(fontMetrics().elidedText(m_path, Qt::ElideMiddle, width())); }

void PreviewFrame::SetPreview(const QImage& preview)
{
    m_preview = preview;
    update();
}

void PreviewFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_preview.isNull()) p.drawImage(Inside().topLeft(), m_preview);
}

PictureDialog::PictureDialog(Profile& profile, const std::string& filter, QWidget* parent)
    : QFileDialog(parent)
{
    // Qt's own dialog: a platform dialog would not take the panel.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    m_nameFilters = NameFiltersOf(FileDialogEntries(filter));
    if (!m_nameFilters.isEmpty()) setNameFilters(m_nameFilters);

    AddPicturePanel();

    m_strPath = QString::fromStdString(
        profile.GetProfileString(Setting::kReading, Setting::kPicture, DefaultPicturePath()));
    LoadPreview();
    OpenOnCurrentPicture();
    UpdatePreview();

    connect(this, &QFileDialog::currentChanged, this, &PictureDialog::OnFileNameChange);
}

void PictureDialog::AddPicturePanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("dialog243"));
    TemplateLayout t(panel, "ＭＳ Ｐゴシック", 9);
    const auto place = [](int x, int y) { return std::pair{x - kPanelLeft, y - kPanelTop}; };

    auto [fx, fy] = place(158, 49);
    m_preview = new PreviewFrame(panel);
    m_preview->setObjectName(QStringLiteral("1121"));
    m_preview->setGeometry(t.Units().Rect(fx, fy, 80, 62));

    auto [hx, hy] = place(177, 138);
    m_heightLabel = t.Label(1113, QStringLiteral("高さ:"), hx, hy, 44, 8);
    auto [gx, gy] = place(158, 115);
    t.GroupBox(QStringLiteral("画像の大きさ"), gx, gy, 78, 33);
    auto [cx, cy] = place(158, 19);
    t.Label(-1, QStringLiteral("選択ファイル名"), cx, cy, 45, 8);
    auto [wx, wy] = place(177, 127);
    m_widthLabel = t.Label(1115, QStringLiteral("幅："), wx, wy, 47, 8);

    auto [nx, ny] = place(162, 33);
    // Empty until a picture decodes: the template's placeholder text is no
    // file name.
    m_fileName = new PathLabel(panel);
    m_fileName->setObjectName(QStringLiteral("1003"));
    m_fileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setWordWrap(false);
    m_fileName->setGeometry(t.LineRect(nx, ny, 83, 8));

    panel->setFixedSize(t.Units().X(kPanelWidth), t.Units().Y(kPanelHeight));
    const QSize standard = sizeHint();
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    // The standard controls keep the room they have without the panel.
    resize(standard.width() + panel->width(), std::max(standard.height(), panel->height()));
}

void PictureDialog::OpenOnCurrentPicture()
{
    const QFileInfo current(m_strPath);
    if (current.dir().exists()) setDirectory(current.absolutePath());
    if (current.isFile()) selectFile(current.absoluteFilePath());
}

void PictureDialog::SetFilterIndex(uint32_t index)
{
    if (m_nameFilters.isEmpty()) return;
    selectNameFilter(m_nameFilters.at(static_cast<qsizetype>(EntryPosition(index, m_nameFilters.size()))));
}

QString PictureDialog::GetPathName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

uint32_t PictureDialog::GetFilterIndex() const
{
    const qsizetype position = m_nameFilters.indexOf(selectedNameFilter());
    return FilterIndexOf(position < 0 ? 0 : static_cast<size_t>(position));
}

void PictureDialog::OnFileNameChange(const QString& path)
{
    // Each selected file is decoded once; the same selection reported again
    // changes nothing.
    if (!path.isEmpty() && path != m_strPath) {
        m_image = QImage();
        m_strPath = path;
        LoadPreview();
    }
    UpdatePreview();
}

void PictureDialog::LoadPreview()
{
    // Decoded for the preview frame, not whole: a camera's picture is
    // held small, its own size kept for the labels.
    DecodedPicture picture;
    LoadPicture(m_strPath, m_preview->Inside().size(), picture);
    m_image = std::move(picture.image);
    m_imageSize = m_image.isNull() ? QSize() : picture.size;
}

void PictureDialog::UpdatePreview()
{
    if (m_image.isNull()) {
        m_widthLabel->setText(QStringLiteral("横："));
        m_heightLabel->setText(QStringLiteral("縦："));
        // An empty frame rather than the picture selected before.
        m_preview->SetPreview({});
        return;
    }
    m_heightLabel->setText(QStringLiteral("縦： %1").arg(m_imageSize.height()));
    m_widthLabel->setText(QStringLiteral("横： %1").arg(m_imageSize.width()));
    m_fileName->SetPath(m_strPath);
    m_preview->SetPreview(CropToFillPreview(m_image, m_preview->Inside().size()));
}
