#include "overlay/CopyingOverlay.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "overlay/DesktopCapture.h"
#include "overlay/ScaledSutraGrid.h"
#include "platform/BitmapResources.h"

namespace {

bool WithinAPixel(const QSizeF& a, const QSizeF& b)
{
    return std::abs(a.width() - b.width()) < 1.0 && std::abs(a.height() - b.height()) < 1.0;
}

// A sheet of a large screen in memory of its own, asked for in huge pages:
// fresh memory is given a page at a time as it is first written, and the
// thousands of small pages of a 4K sheet cost more than writing it.
QImage NewSheet(const QSize& size)
{
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t stride = static_cast<size_t>(size.width()) * 4;
    const size_t bytes = stride * static_cast<size_t>(size.height());
    if (size.isEmpty() || bytes < 2 * kHuge || size.width() > INT_MAX / 4) return QImage(size, QImage::Format_RGB32);
    void* memory = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (!memory) return QImage(size, QImage::Format_RGB32);
    madvise(memory, bytes, MADV_HUGEPAGE);
    QImage sheet(static_cast<uchar*>(memory), size.width(), size.height(), static_cast<qsizetype>(stride),
                 QImage::Format_RGB32, [](void* m) { std::free(m); }, memory);
    if (sheet.isNull()) std::free(memory);
    return sheet;
}

}  // namespace

QImage ComposeOverlayImage(const QImage& capture, const QSize& size, const SmallGlyphCache& cells,
                           qreal scale, QImage reuse)
{
    if (size.isEmpty() || !(scale > 0)) return {};
    // The sheet has the screen's device pixels; the grid is laid out in the
    // window's own pixels and written at the scale.
    const QSizeF dense = QSizeF(size) * scale;
    QImage sheet;
    PixelsUnder under;
    // Each pixel of the sheet is written once, from the capture's pixel or
    // the grid's colour, without a copy of the capture first: RGB32 as it
    // is, ARGB32 made opaque as its conversion to RGB32 makes it.
    const bool copied = !capture.isNull() && WithinAPixel(capture.size(), dense) &&
                        (capture.format() == QImage::Format_RGB32 || capture.format() == QImage::Format_ARGB32);
    std::vector<uint32_t> paper;
    if (copied) {
        // Everything the sheet tells of itself is set from the capture here.
        const bool again = !reuse.isNull() && reuse.size() == capture.size() &&
                           reuse.format() == QImage::Format_RGB32 && reuse.isDetached();
        sheet = again ? std::move(reuse) : NewSheet(capture.size());
        if (!sheet.isNull()) {
            sheet.setColorSpace(capture.colorSpace());
            sheet.setDotsPerMeterX(capture.dotsPerMeterX());
            sheet.setDotsPerMeterY(capture.dotsPerMeterY());
            under.bits = reinterpret_cast<const uint32_t*>(capture.constBits());
            under.stride = capture.bytesPerLine() / 4;
            under.opaque = capture.format() == QImage::Format_ARGB32 ? 0xFF000000u : 0;
        }
    } else if (!capture.isNull() && WithinAPixel(capture.size(), dense)) {
        sheet = capture.convertToFormat(QImage::Format_RGB32);
    } else if (!capture.isNull() && WithinAPixel(capture.deviceIndependentSize(), size)) {
        // A capture of another density than the screen's: each of its
        // pixels on whole device pixels, never smoothed.
        sheet = capture.scaled(dense.toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    } else if (capture.isNull()) {
        // No capture (no access to the screen, or a compositor that refuses
        // it): white paper, one row of it under every row of the sheet.
        sheet = NewSheet(dense.toSize());
        if (!sheet.isNull()) {
            paper.assign(static_cast<size_t>(sheet.width()), 0xFFFFFFFFu);
            under.bits = paper.data();
        }
    } else {
        // White paper with whatever part of a capture there is.
        sheet = QImage(dense.toSize(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QImage part = capture;
        part.setDevicePixelRatio(1.0);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, part);
    }
    if (sheet.isNull()) return {};
    // bits() detaches the sheet from the capture before it is written, and
    // the rows are not detached again from the bands' threads.
    PixelSurface surface(reinterpret_cast<uint32_t*>(sheet.bits()), sheet.width(), sheet.height(),
                         static_cast<int>(sheet.bytesPerLine() / 4));
    DrawSutraGridScaled(surface, cells, size.width(), size.height(), scale, 0, under);
    sheet.setDevicePixelRatio(scale);
    return sheet;
}

CopyingOverlay::CopyingOverlay() : m_loadBitmap(&LoadMonoBitmap)
{
    Join(*this);
    m_paper.setSingleShot(true);
    connect(&m_paper, &QTimer::timeout, this, &CopyingOverlay::OnPaperDue);
}

CopyingOverlay::~CopyingOverlay()
{
    for (const QPointer<OverlaySheet>& sheet : m_others) delete sheet.data();
}

void CopyingOverlay::SetBitmapLoader(BitmapLoader load)
{
    m_loadBitmap = std::move(load);
    m_cells.reset();
}

bool CopyingOverlay::Create(QWidget* owner)
{
    m_owner = owner;
    Place(owner, QGuiApplication::primaryScreen());
    // On Wayland only the portal can see the desktop, whatever window
    // system the program itself runs on (Xwayland's own screen is black).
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

QImage CopyingOverlay::Grab(QScreen* screen) const
{
    if (!screen) return {};
    if (m_grab) return m_grab(screen);
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || shot.width() <= 0 || shot.height() <= 0) return {};
    return shot.toImage();
}

void CopyingOverlay::CoverScreens()
{
    // The screens may have changed since the last time.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) Cover(primary);
    for (const QPointer<OverlaySheet>& sheet : m_others) delete sheet.data();
    m_others.clear();
    if (!m_owner) return;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        auto* sheet = new OverlaySheet;
        Join(*sheet);
        sheet->Place(m_owner, screen);
        m_others.emplace_back(sheet);
    }
}

std::vector<OverlaySheet*> CopyingOverlay::OtherSheets() const
{
    std::vector<OverlaySheet*> sheets;
    for (const QPointer<OverlaySheet>& sheet : m_others)
        if (sheet) sheets.push_back(sheet.data());
    return sheets;
}

std::vector<OverlaySheet*> CopyingOverlay::Sheets()
{
    std::vector<OverlaySheet*> sheets = OtherSheets();
    sheets.insert(sheets.begin(), this);
    return sheets;
}

void CopyingOverlay::Join(OverlaySheet& sheet)
{
    sheet.SetCells([this]() -> const SmallGlyphCache& { return Cells(); });
    sheet.SetEndHandler([this] { Dismiss(); });
}

void CopyingOverlay::ShowOverlay()
{
    // Already on: a picture on its way, or the sheets up.
    if (m_on) return;
    m_on = true;
    CoverScreens();
    if (m_portal) {
        // The portal answers later; the sheets show when it does, or on
        // white paper once it has kept them waiting too long, its picture
        // put in should it still come in time.
        m_portal->Request(kPortalTimeoutMs);
        m_paper.start(kPaperDelayMs);
        return;
    }
    ShowGrabbed();
}

void CopyingOverlay::OnPaperDue()
{
    if (m_on && !m_up) ShowGrabbed();
}

void CopyingOverlay::ShowGrabbed()
{
    std::vector<QImage> captures;
    for (OverlaySheet* sheet : Sheets()) captures.push_back(Grab(sheet->CoveredScreen()));
    ShowCaptures(captures);
}

void CopyingOverlay::OnPortalPicture(const QImage& picture)
{
    // Ended before it came: nothing to show it on.
    if (!m_on) return;
    if (picture.isNull()) {
        if (!m_up) ShowGrabbed();
        return;
    }
    std::vector<QImage> captures;
    for (OverlaySheet* sheet : Sheets()) {
        QScreen* screen = sheet->CoveredScreen();
        captures.push_back(screen ? ScreenPartOf(picture, screen->virtualGeometry(), screen->geometry()) : QImage());
    }
    ShowCaptures(captures);
}

void CopyingOverlay::ShowCaptures(const std::vector<QImage>& captures)
{
    m_paper.stop();
    const std::vector<OverlaySheet*> sheets = Sheets();
    for (size_t i = 0; i < sheets.size(); ++i) {
        // A screen all black is one the grab could not see (Xwayland's):
        // white paper rather than the sutra on black.
        const QImage capture = i < captures.size() && !IsBlankCapture(captures[i]) ? captures[i] : QImage();
        if (m_up) {
            // A picture that comes late replaces the paper, but no picture
            // takes the place of one.
            if (!capture.isNull()) sheets[i]->SetCapture(capture);
            continue;
        }
        sheets[i]->SetCapture(capture);
    }
    if (m_up) return;
    m_up = true;
    // The others first, so that the primary screen's ends up with the focus.
    for (size_t i = sheets.size(); i-- > 0;) sheets[i]->ShowSheet(i == 0);
}

void CopyingOverlay::EndMode()
{
    m_on = false;
    m_up = false;
    m_paper.stop();
    for (OverlaySheet* sheet : Sheets()) {
        sheet->hide();
        sheet->ForgetCapture();
    }
}

void CopyingOverlay::Dismiss()
{
    EndMode();
    if (!m_owner) return;
    m_owner->show();
    m_owner->raise();
    m_owner->activateWindow();
    m_owner->setFocus(Qt::ActiveWindowFocusReason);
}

void CopyingOverlay::hideEvent(QHideEvent* event)
{
    OverlaySheet::hideEvent(event);
    // Hidden by other means than a key or a button: the mode is over all
    // the same, the other screens' sheets go too, and the next command
    // shows it again.
    if (!event->spontaneous() && m_up) EndMode();
}
