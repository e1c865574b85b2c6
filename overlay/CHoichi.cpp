#include "overlay/CHoichi.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>

#include "platform/BitmapResources.h"

QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells)
{
    if (size.isEmpty()) return {};
    QImage sheet;
    if (!capture.isNull() && capture.size() == size) {
        sheet = capture.convertToFormat(QImage::Format_RGB32);
    } else if (!capture.isNull() && capture.deviceIndependentSize().toSize() == size) {
        // A high-density capture comes back in device pixels; the sheet is
        // laid out in the window's own pixels.
        sheet = capture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    } else {
        // No capture (no access to the screen, or a compositor that refuses
        // it): white paper, with whatever part of a capture there is.
        sheet = QImage(size, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        if (!capture.isNull()) {
            QImage part = capture;
            part.setDevicePixelRatio(1.0);
            QPainter painter(&sheet);
            painter.drawImage(0, 0, part);
        }
    }
    if (sheet.isNull()) return {};
    sheet.setDevicePixelRatio(1.0);
    // bits() detaches the sheet from the capture before it is written.
    PixelSurface surface(reinterpret_cast<uint32_t*>(sheet.bits()), sheet.width(), sheet.height(),
                         static_cast<int>(sheet.bytesPerLine() / 4));
    DrawSutraGrid(surface, cells);
    return sheet;
}

CHoichi::CHoichi() : m_loadBitmap(&LoadMonoBitmap) {}

CHoichi::~CHoichi() = default;

void CHoichi::SetBitmapLoader(BitmapLoader load)
{
    m_loadBitmap = std::move(load);
    m_cells.reset();
}

bool CHoichi::Create(QWidget* owner)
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
    return true;
}

const SmallGlyphCache& CHoichi::Cells()
{
    if (!m_cells) m_cells = std::make_unique<SmallGlyphCache>(m_loadBitmap);
    return *m_cells;
}

QImage CHoichi::GrabPrimaryScreen() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || shot.width() <= 0 || shot.height() <= 0) return {};
    return shot.toImage();
}

void CHoichi::ShowOverlay()
{
    // The screen may have changed its size since the window was made.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    m_capture = m_grab ? m_grab() : GrabPrimaryScreen();
    m_sheet = ComposeOverlayImage(m_capture, size(), Cells());
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    update();
}

void CHoichi::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Where the window manager gives the window another size than the
    // screen's, the grid is laid out again for the size it really has.
    if (!m_sheet.isNull() && m_sheet.size() != size())
        m_sheet = ComposeOverlayImage(m_capture, size(), Cells());
}

void CHoichi::Dismiss()
{
    hide();
    m_capture = QImage();
    if (!m_owner) return;
    m_owner->show();
    m_owner->raise();
    m_owner->activateWindow();
    m_owner->setFocus(Qt::ActiveWindowFocusReason);
}

void CHoichi::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_sheet.isNull()) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    if (m_sheet.size() == size() && qFuzzyCompare(devicePixelRatio(), 1.0)) {
        painter.drawImage(event->rect().topLeft(), m_sheet, event->rect());
        return;
    }
    // High-density screens: each sheet pixel covers whole device pixels,
    // never smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_sheet);
}

void CHoichi::keyPressEvent(QKeyEvent* event)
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

void CHoichi::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Dismiss();
    event->accept();
}

void CHoichi::closeEvent(QCloseEvent* event)
{
    // While the sheet is up, closing it would leave the program with no
    // visible window.
    if (isVisible()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
