#include "overlay/CopyingOverlay.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <cmath>

#include "overlay/DesktopCapture.h"
#include "overlay/ScaledSutraGrid.h"
#include "platform/BitmapResources.h"

namespace {

bool WithinAPixel(const QSizeF& a, const QSizeF& b)
{
    return std::abs(a.width() - b.width()) < 1.0 && std::abs(a.height() - b.height()) < 1.0;
}

}  // namespace

QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells,
                           qreal scale)
{
    if (size.isEmpty() || !(scale > 0)) return {};
    // The sheet has the screen's device pixels; the grid is laid out in the
    // window's own pixels and written at the scale.
    const QSizeF dense = QSizeF(size) * scale;
    QImage sheet;
    if (!capture.isNull() && WithinAPixel(capture.size(), dense)) {
        sheet = capture.convertToFormat(QImage::Format_RGB32);
    } else if (!capture.isNull() && WithinAPixel(capture.deviceIndependentSize(), size)) {
        // A capture of another density than the screen's: each of its
        // pixels on whole device pixels, never smoothed.
        sheet = capture.scaled(dense.toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    } else {
        // No capture (no access to the screen, or a compositor that refuses
        // it): white paper, with whatever part of a capture there is.
        sheet = QImage(dense.toSize(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        if (!capture.isNull()) {
            QImage part = capture;
            part.setDevicePixelRatio(1.0);
            QPainter painter(&sheet);
            painter.drawImage(0, 0, part);
        }
    }
    if (sheet.isNull()) return {};
    // bits() detaches the sheet from the capture before it is written.
    PixelSurface surface(reinterpret_cast<uint32_t*>(sheet.bits()), sheet.width(), sheet.height(),
                         static_cast<int>(sheet.bytesPerLine() / 4));
    DrawSutraGridScaled(surface, cells, size.width(), size.height(), scale);
    sheet.setDevicePixelRatio(scale);
    return sheet;
}

CopyingOverlay::CopyingOverlay() : m_loadBitmap(&LoadMonoBitmap) {}

CopyingOverlay::~CopyingOverlay() = default;

void CopyingOverlay::SetBitmapLoader(BitmapLoader load)
{
    m_loadBitmap = std::move(load);
    m_cells.reset();
}

bool CopyingOverlay::Create(QWidget* owner)
{
    m_owner = owner;
    // A window of its own, owned by the frame: no caption and no border, and
    // above any panel the window manager keeps.
    setParent(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Nothing is erased before the sheet is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    hide();
    // On Wayland only the portal can see the desktop.
    if (!m_portal && IsWaylandSession()) UseDesktopPortal(QDBusConnection::sessionBus());
    return true;
}

void CopyingOverlay::UseDesktopPortal(const QDBusConnection& bus)
{
    m_portal = std::make_unique<PortalScreenshot>(bus);
    connect(m_portal.get(), &PortalScreenshot::Finished, this, &CopyingOverlay::OnPortalPicture);
}

const SmallGlyphCache& CopyingOverlay::Cells()
{
    if (!m_cells) m_cells = std::make_unique<SmallGlyphCache>(m_loadBitmap);
    return *m_cells;
}

QImage CopyingOverlay::GrabPrimaryScreen() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || shot.width() <= 0 || shot.height() <= 0) return {};
    return shot.toImage();
}

QImage CopyingOverlay::Grab() const { return m_grab ? m_grab() : GrabPrimaryScreen(); }

void CopyingOverlay::ShowOverlay()
{
    // A picture on its way comes first.
    if (IsCapturing()) return;
    // The screen may have changed its size since the window was made.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    if (m_portal) {
        // The portal answers later; the sheet shows when it does, or
        // without its picture once it has taken too long.
        m_portal->Request(kPortalTimeoutMs);
        return;
    }
    ShowSheet(Grab());
}

void CopyingOverlay::OnPortalPicture(const QImage& picture)
{
    QImage capture;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        capture = ScreenPartOf(picture, screen->virtualGeometry(), screen->geometry());
    else
        capture = picture;
    ShowSheet(capture.isNull() ? Grab() : capture);
}

void CopyingOverlay::ShowSheet(const QImage& capture)
{
    m_capture = capture;
    Compose();
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    update();
}

void CopyingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Where the window manager gives the window another size than the
    // screen's, the grid is laid out again for the size it really has.
    if (!m_sheet.isNull() && m_sheetSize != size()) Compose();
}

void CopyingOverlay::Compose()
{
    m_sheetSize = size();
    m_sheet = ComposeOverlayImage(m_capture, m_sheetSize, Cells(), devicePixelRatioF());
}

void CopyingOverlay::Dismiss()
{
    hide();
    m_capture = QImage();
    if (!m_owner) return;
    m_owner->show();
    m_owner->raise();
    m_owner->activateWindow();
    m_owner->setFocus(Qt::ActiveWindowFocusReason);
}

void CopyingOverlay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_sheet.isNull()) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_sheetSize == size() && qFuzzyCompare(m_sheet.devicePixelRatio(), devicePixelRatioF())) {
        // The sheet has the window's device pixels: each shown as it is.
        painter.drawImage(QPointF(0, 0), m_sheet);
        return;
    }
    // A sheet made for another size or density (the window is moving to
    // another screen): whole pixels, never smoothed.
    painter.drawImage(rect(), m_sheet);
}

void CopyingOverlay::keyPressEvent(QKeyEvent* event)
{
    // Keys pressed with Alt are the system's (Alt+F4 comes back as a close
    // request); every other key ends the copying mode.
    if (event->key() == Qt::Key_Alt || (event->modifiers() & Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    Dismiss();
    event->accept();
}

void CopyingOverlay::mousePressEvent(QMouseEvent* event)
{
    // Any button, the middle one and a mouse's side buttons too.
    if (event->button() == Qt::NoButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Dismiss();
    event->accept();
}

void CopyingOverlay::closeEvent(QCloseEvent* event)
{
    // While the sheet is up, closing it would leave the program with no
    // visible window.
    if (isVisible()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
