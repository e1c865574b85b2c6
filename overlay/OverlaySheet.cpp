#include "overlay/OverlaySheet.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "overlay/CopyingOverlay.h"

OverlaySheet::~OverlaySheet() = default;

void OverlaySheet::Place(QWidget* owner, QScreen* screen)
{
    // A window of its own, owned by the frame: no caption and no border, and
    // above any panel the window manager keeps.
    setParent(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Nothing is erased before the sheet is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    Cover(screen);
    hide();
}

void OverlaySheet::Cover(QScreen* screen)
{
    m_screen = screen;
    FitScreen();
}

void OverlaySheet::FitScreen()
{
    if (!m_screen) return;
    setScreen(m_screen);
    setGeometry(m_screen->geometry());
}

void OverlaySheet::SetCapture(const QImage& capture)
{
    m_capture = capture;
    Compose();
    update();
}

void OverlaySheet::ShowSheet(bool focus)
{
    FitScreen();
    showFullScreen();
    raise();
    if (focus) {
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
    }
    update();
}

void OverlaySheet::Compose()
{
    m_sheetSize = size();
    // The sheet shown before is written again where it fits.
    m_sheet = m_cells ? ComposeOverlayImage(m_capture, m_sheetSize, m_cells(), devicePixelRatioF(), std::move(m_sheet))
                      : QImage();
}

void OverlaySheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Where the window manager gives the window another size than the
    // screen's, the grid is laid out again for the size it really has.
    if (!m_sheet.isNull() && m_sheetSize != size()) Compose();
}

void OverlaySheet::paintEvent(QPaintEvent* event)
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

void OverlaySheet::keyPressEvent(QKeyEvent* event)
{
    // Keys pressed with Alt are the system's (Alt+F4 comes back as a close
    // request); every other key ends the copying mode.
    if (event->key() == Qt::Key_Alt || (event->modifiers() & Qt::AltModifier) || !m_end) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    m_end();
}

void OverlaySheet::mousePressEvent(QMouseEvent* event)
{
    // Any button, the middle one and a mouse's side buttons too.
    if (event->button() == Qt::NoButton || !m_end) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_end();
}

void OverlaySheet::closeEvent(QCloseEvent* event)
{
    // While the sheet is up, closing it would leave the program with no
    // visible window.
    if (isVisible()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
