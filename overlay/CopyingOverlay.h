#pragma once
// The copying mode: borderless windows over every screen that show a
// capture of the desktop with the sutra written over it, until a key or a
// mouse button brings the main window back.
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "overlay/OverlaySheet.h"
#include "overlay/PortalScreenshot.h"
#include "overlay/SutraGrid.h"

// The sheet the overlay shows on a window of the given size at scale device
// pixels to the window pixel: the capture (or white paper where there is
// none) in RGB32 at the screen's device resolution, with the sutra grid laid
// out on the window's size and written over it at the scale. A capture in
// the screen's device pixels is kept pixel for pixel; one of another density
// is scaled to them without smoothing. The sheet's device pixel ratio is the
// scale. A sheet no longer shown may be given to be written again, when it
// has the capture's size and nothing else holds it: its memory is then
// already the process's own.
QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells,
                           qreal scale = 1.0, QImage reuse = {});

// The copying mode: a sheet over every screen, the one over the primary
// screen being this window, until a key or a mouse button on any of them
// brings the main window back.
class CopyingOverlay : public OverlaySheet {
    Q_OBJECT
public:
    CopyingOverlay();
    ~CopyingOverlay() override;

    // Makes the hidden overlay window, owned by owner and covering the
    // primary screen.
    virtual bool Create(QWidget* owner);
    // Captures the screens, writes the sutra over them and shows the
    // sheets, this one with the keyboard focus.
    virtual void ShowOverlay();

    // Where a screen's picture comes from; tests and platforms without
    // screen access give their own (a null image means no capture).
    void SetScreenGrabber(std::function<QImage(QScreen*)> grab) { m_grab = std::move(grab); }
    // The desktop portal on this bus gives the picture, the grab standing in
    // when it gives none. Create sets it up on a Wayland session.
    void UseDesktopPortal(const QDBusConnection& bus);
    // How long the portal may keep the screens waiting before the sheets
    // show on white paper (or the grab), and how long its picture is still
    // put in when it comes.
    static constexpr int kPaperDelayMs = 1500;
    static constexpr int kPortalTimeoutMs = 5000;
    // A picture is on its way for the sheets now shown or about to be.
    bool IsCapturing() const { return m_on && m_portal && m_portal->IsPending(); }
    // The bitmaps the glyph cells are cut from (the resources by default).
    void SetBitmapLoader(BitmapLoader load);

    // The sheets over the other screens, while the mode is on.
    std::vector<OverlaySheet*> OtherSheets() const;
    QWidget* Owner() const { return m_owner; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Hides the sheets and gives the screen and the focus back to the owner.
    void Dismiss();
    void EndMode();
    // One sheet for every screen: this one over the primary screen.
    void CoverScreens();
    std::vector<OverlaySheet*> Sheets();
    // A sheet writes with the overlay's glyphs and ends the overlay's mode.
    void Join(OverlaySheet& sheet);
    // The portal's answer; a null picture falls back to the grab.
    void OnPortalPicture(const QImage& picture);
    // The portal has kept the screens waiting long enough.
    void OnPaperDue();
    // Shows every sheet with the grab of its screen.
    void ShowGrabbed();
    // Shows the sheets, or, where they are up, puts the new pictures in.
    void ShowCaptures(const std::vector<QImage>& captures);
    QImage Grab(QScreen* screen) const;
    const SmallGlyphCache& Cells();

    QWidget* m_owner = nullptr;
    std::function<QImage(QScreen*)> m_grab;
    std::unique_ptr<PortalScreenshot> m_portal;
    BitmapLoader m_loadBitmap;
    std::unique_ptr<SmallGlyphCache> m_cells;
    std::vector<QPointer<OverlaySheet>> m_others;
    QTimer m_paper;
    bool m_on = false;  // from the command until a key or button ends it
    bool m_up = false;  // the sheets are shown
};
