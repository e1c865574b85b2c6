#include "title/TitleWindow.h"

#include <QMainWindow>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>

#include "platform/ModuleDirectory.h"
#include "title/PaintBmp.h"

namespace {

int ClampToWidgetRange(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

}  // namespace

TitleWindow::TitleWindow() : m_openPicture(&OpenPictureFile) {}
TitleWindow::~TitleWindow() = default;

bool TitleWindow::Create(QWidget* parent)
{
    setParent(parent);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kFrameWidth);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
    hide();
    return true;
}

QRect TitleWindow::ParentClientArea(const QWidget* parent)
{
    if (!parent) return {};
    QRect area = parent->rect();
    if (const auto* frame = qobject_cast<const QMainWindow*>(parent)) {
        const QWidget* menu = frame->menuWidget();
        if (menu && menu->isVisibleTo(frame) && menu->geometry().top() <= area.top())
            area.setTop(menu->geometry().bottom() + 1);
    }
    return area;
}

void TitleWindow::ShowTitle(const std::string& pictureName, const std::string& soundName)
{
    const std::string directory = GetDataDirectory();
    // The sound starts first and plays on while the picture loads.
    if (m_playSound) m_playSound(directory + soundName);

    std::unique_ptr<PictureFile> file = m_openPicture ? m_openPicture(directory + pictureName) : nullptr;
    if (!file) return;
    BmpLoadResult loaded = LoadBmpFile(*file);
    file.reset();
    if (loaded.fileError) {
        m_picture.reset();
        return;
    }
    m_picture = std::move(loaded.picture);
    InitPicture();
    // A BMP that decodes to nothing shows nothing, not a blank window of
    // the size its header claims.
    if (m_undecodable) {
        hide();
        return;
    }

    const QRect client = ParentClientArea(parentWidget());
    const TitlePlacement place =
        PlaceTitle(client.width(), client.height(), m_width, m_height, kFrameWidth, kFrameWidth);
    setGeometry(ClampToWidgetRange(client.left() + place.x), ClampToWidgetRange(client.top() + place.y),
                ClampToWidgetRange(place.width), ClampToWidgetRange(place.height));
    if (!ClipToParentClientArea()) {
        hide();
        return;
    }
    // Above the view and the toolbar, which were created before it.
    raise();
    show();
    update();
}

bool TitleWindow::ClipToParentClientArea()
{
    // A child window is clipped by its parent's client area; the menu bar
    // lies outside it, so a picture taller than the area never covers the
    // menu. Everything below the area's top edge stays visible, so a
    // parent that grows while the title shows does not cut it.
    const QRect client = ParentClientArea(parentWidget());
    const int top = client.isNull() ? 0 : client.top() - y();
    const QRect visible = rect().intersected(QRect(0, top, width(), height() - top));
    if (visible == rect()) clearMask();
    // An empty mask would mean no mask at all.
    else if (!visible.isEmpty()) setMask(QRegion(visible));
    return visible == rect() || !visible.isEmpty();
}

void TitleWindow::InitPicture()
{
    m_palette.reset();
    m_image = QImage();
    m_undecodable = false;
    if (!m_picture) return;
    const int32_t width = GetBmpWidth(*m_picture);
    const int32_t height = GetBmpHeight(*m_picture);
    // A header that claims more bytes than the file holds is as good as a
    // short file.
    if (width < 0 || height < 0 || !BmpFitsItsData(*m_picture)) {
        m_picture.reset();
        return;
    }
    // Decoded here once; a paint only copies pixels. An empty picture has
    // nothing to decode and nothing to paint.
    if (width > 0 && height > 0) {
        m_image = DecodePackedBmp(*m_picture);
        if (m_image.isNull()) {
            m_picture.reset();
            m_undecodable = true;
            return;
        }
    }
    m_width = width;
    m_height = height;
    BmpPalette palette;
    if (CreateBmpPalette(*m_picture, palette)) m_palette = std::move(palette);
    // A paint needs the image and the palette alone: the file's bytes go
    // now rather than staying beside them for as long as the title shows.
    std::vector<uint8_t>().swap(m_picture->block);
}

void TitleWindow::DrawPicture(QPainter& painter)
{
    if (!m_picture) return;
    const QRect rect(0, 0, m_width, m_height);
    PaintBmp(painter, rect, m_image, rect);
}

void TitleWindow::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    DrawPicture(painter);
}
