#pragma once
// The copying mode: a borderless window over the whole primary screen that
// shows a capture of the desktop with the sutra written over it, until a
// key or a mouse button brings the main window back.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "overlay/PortalScreenshot.h"
#include "overlay/SutraGrid.h"

// The sheet the overlay shows on a window of the given size at scale device
// pixels to the window pixel: the capture (or white paper where there is
// none) in RGB32 at the screen's device resolution, with the sutra grid laid
// out on the window's size and written over it at the scale. A capture in
// the screen's device pixels is kept pixel for pixel; one of another density
// is scaled to them without smoothing. The sheet's device pixel ratio is the
// scale.
QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells,
                           qreal scale = 1.0);

class CopyingOverlay : public QWidget {
    Q_OBJECT
public:
    CopyingOverlay();
    ~CopyingOverlay() override;

    // Makes the hidden overlay window, owned by owner and covering the
    // primary screen.
    virtual bool Create(QWidget* owner);
    // Captures the screen, writes the sutra over it and shows the window
    // with the keyboard focus.
    virtual void ShowOverlay();

    // Where the screen comes from; tests and platforms without screen
    // access give their own (a null image means no capture).
    void SetScreenGrabber(std::function<QImage()> grab) { m_grab = std::move(grab); }
    // The desktop portal on this bus gives the picture, the grab standing in
    // when it gives none. Create sets it up on a Wayland session.
    void UseDesktopPortal(const QDBusConnection& bus);
    // How long the portal may take before the sheet shows without it.
    static constexpr int kPortalTimeoutMs = 1500;
    bool IsCapturing() const { return m_portal && m_portal->IsPending(); }
    // The bitmaps the glyph cells are cut from (the resources by default).
    void SetBitmapLoader(BitmapLoader load);

    const QImage& Sheet() const { return m_sheet; }
    QWidget* Owner() const { return m_owner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Hides the overlay and gives the screen and the focus back to the owner.
    void Dismiss();
    // The portal's answer; a null picture falls back to the grab.
    void OnPortalPicture(const QImage& picture);
    // Writes the sutra over the capture and shows the sheet with the focus.
    void ShowSheet(const QImage& capture);
    QImage Grab() const;
    const SmallGlyphCache& Cells();
    // The sheet for the capture at the window's size and density.
    void Compose();
    QImage GrabPrimaryScreen() const;

    QWidget* m_owner = nullptr;
    std::function<QImage()> m_grab;
    std::unique_ptr<PortalScreenshot> m_portal;
    BitmapLoader m_loadBitmap;
    std::unique_ptr<SmallGlyphCache> m_cells;
    QImage m_capture;
    QImage m_sheet;
    QSize m_sheetSize;  // the window size the sheet was laid out for
};
