#include "recitation/RecitationView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QImageReader>
#include <QResizeEvent>
#include <QString>
#include <QToolTip>
#include <qdrawutil.h>

#include "core/PhraseTables.h"
#include "platform/SettingsStore.h"
#include "picture/CropToFill.h"
#include "picture/PictureDecoding.h"
#include "picture/PictureSettingsCommand.h"
#include "platform/BitmapResources.h"
#include "platform/PhraseToolTip.h"

namespace {
constexpr int kPatternBitmap = 238;
constexpr uint32_t kWhite = 0xFFFFFF;
// The pattern's grey, shown alone if its bitmap is missing, so an erased
// column never keeps its characters.
constexpr uint32_t kPatternGrey = 0xC0C0C0;
}  // namespace

RecitationView::RecitationView(Profile& profile, const RecitationStateSource& recitation, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_recitation(recitation), m_loader(LoadBitmapImage)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    // Every paint covers every pixel; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    m_picturePath = QString::fromStdString(
        m_profile.GetProfileString(Setting::kReading, Setting::kPicture, DefaultPicturePath()));
}

// A decode still under way is waited for: it reads nothing of the view.
RecitationView::~RecitationView() = default;

void RecitationView::ReadPictureInBackground()
{
    if (m_pictureRead || m_decoding.valid()) return;
    // The screens are asked here, on the GUI thread.
    const QSize need = BackgroundNeed();
    // The reader's limit is the process's own, which the GUI thread's
    // decodes read meanwhile: set to what the picture needs before the
    // thread starts, so that its decode finds it so and writes nothing.
    QImageReader::setAllocationLimit(Picture::kAllocationLimitMiB);
    m_decoding = std::async(std::launch::async, [path = m_picturePath, need] {
        DecodedPicture picture;
        LoadPicture(path, need, picture);
        return std::move(picture.image);
    });
}

void RecitationView::EnsurePicture() const
{
    if (m_pictureRead) return;
    m_pictureRead = true;
    // A picture that is missing or does not decode just leaves the view
    // without one.
    if (m_decoding.valid())
        m_image = m_decoding.get();
    else
        LoadPicture(m_picturePath, m_image);
    RefreshPicture();
}

int RecitationView::ClientWidth() const { return std::max(0, width() - 2 * kEdge); }
int RecitationView::ClientHeight() const { return std::max(0, height() - 2 * kEdge); }

int RecitationView::ColumnCount() const { return SutraLayout::ColumnCount(ClientWidth()); }

bool RecitationView::FitCanvas()
{
    const QSize size(ClientWidth(), ClientHeight());
    if (m_canvas.size() == size) return false;
    m_canvas = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB32);
    return true;
}

PixelSurface RecitationView::Surface()
{
    // A canvas too large to allocate is null: nothing is drawn.
    if (m_canvas.isNull()) return {};
    return PixelSurface(reinterpret_cast<uint32_t*>(m_canvas.bits()), m_canvas.width(), m_canvas.height(),
                        static_cast<int>(m_canvas.bytesPerLine() / 4));
}

void RecitationView::ShowRect(const PixelRect& r)
{
    if (!r.IsEmpty()) update(QRect(r.left + kEdge, r.top + kEdge, r.Width(), r.Height()));
}

bool RecitationView::EnsureCanvas()
{
    if (!FitCanvas() && !m_pagePending) return false;
    m_pagePending = false;
    PixelSurface surface = Surface();
    OnPaint(surface);
    return true;
}

void RecitationView::InvalidateAll()
{
    FitCanvas();
    // The first page over a picture not read yet is painted when it is
    // shown or drawn on, so that the decode, begun now, runs while the
    // recitation opens its output and sets its first sound's time.
    if (m_recitation.RecitationState() != RecitationController::Idle && !m_pictureRead) {
        ReadPictureInBackground();
        m_pagePending = true;
        update();
        return;
    }
    m_pagePending = false;
    PixelSurface surface = Surface();
    OnPaint(surface);
    update();
}

void RecitationView::EraseColumn(int n)
{
    if (EnsureCanvas()) update();
    PixelSurface surface = Surface();
    const PixelRect column = SutraLayout::ColumnRect(surface.Width(), surface.Height(), n);
    if (column.IsEmpty()) return;
    surface.SetClip(column);
    PaintBackground(surface);
    ShowRect(surface.Clip());
}

void RecitationView::DrawColumn(int n)
{
    if (EnsureCanvas()) update();
    // From memory a phrase shows only character by character, as spoken.
    if (m_recitation.MemoryMode()) return;
    PixelSurface surface = Surface();
    ShowRect(SutraLayout::DrawColumn(surface, *this, n));
}

void RecitationView::HighlightChar(int n, int k)
{
    if (EnsureCanvas()) update();
    PixelSurface surface = Surface();
    ShowRect(m_recitation.MemoryMode() ? SutraLayout::RevealChar(surface, *this, n, k)
                                       : SutraLayout::HighlightChar(surface, *this, n, k));
}

void RecitationView::OnPaint(PixelSurface& surface)
{
    if (m_recitation.RecitationState() == RecitationController::Idle) {
        FillWhite(surface);
        DrawIdleText(surface);
    } else {
        PaintBackground(surface);
        DrawPage(surface);
    }
}

void RecitationView::DrawIdleText(PixelSurface& surface)
{
    SutraLayout::DrawIdleText(surface, *this);
    const int first = m_recitation.StartPhrase(), last = m_recitation.LastPhrase();
    if (first != 0 || last != PhraseTables::kPhraseCount - 1) SutraLayout::MarkPassage(surface, *this, first, last);
    // The keyboard's cursor shows where the keys go: only while they do.
    if (m_cursor >= 0 && hasFocus()) SutraLayout::DrawPhraseCursor(surface, m_cursor);
}

void RecitationView::DrawPage(PixelSurface& surface)
{
    if (m_recitation.MemoryMode()) return;
    SutraLayout::DrawPage(surface, *this, m_recitation.CurrentPhrase(), m_recitation.LastPhrase());
}

void RecitationView::PaintBackground(PixelSurface& surface)
{
    if (!PaintPicture(surface)) PaintPattern(surface);
}

bool RecitationView::PaintPicture(PixelSurface& surface)
{
    EnsurePicture();
    if (m_picture.isNull()) return false;
    StretchToFill(surface, reinterpret_cast<const uint32_t*>(m_picture.constBits()), m_picture.width(),
                  m_picture.height(), static_cast<int32_t>(m_picture.bytesPerLine() / 4));
    return true;
}

void RecitationView::PaintPattern(PixelSurface& surface)
{
    const QImage& tile = Pattern();
    const PixelRect clip = surface.Clip();
    if (tile.isNull()) {
        surface.FillRect(clip, kPatternGrey);
        return;
    }
    // Tiles laid from (0, 0), whatever part of the view is being painted.
    const int tw = tile.width(), th = tile.height();
    for (int y = clip.top; y < clip.bottom; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(tile.constScanLine(y % th));
        uint32_t* out = surface.Row(y);
        for (int x = clip.left; x < clip.right; ++x) out[x] = 0xFF000000u | in[x % tw];
    }
}

void RecitationView::FillWhite(PixelSurface& surface)
{
    surface.FillRect({0, 0, surface.Width(), surface.Height()}, kWhite);
}

void RecitationView::OnPictureSettings()
{
    // No repaint: the new picture shows wherever the view is drawn next.
    EnsurePicture();
    if (RunPictureSettings(this, m_profile, m_image, m_nFilterIndex)) RefreshPicture();
}

void RecitationView::RefreshPicture() const
{
    m_picture = m_image.isNull() ? QImage() : m_image.convertToFormat(QImage::Format_RGB32);
}

CommandDeclaration RecitationView::PictureCommand()
{
    return {.id = Command::kPictureSettings,
            .text = QStringLiteral("画像の設定(&P)"),
            .run = [this] { OnPictureSettings(); },
            .prompt = QStringLiteral("読経するときに表示する画像")};
}

void RecitationView::SetPhraseChoiceHandler(std::function<void(int, PassageChoice)> handler)
{
    m_onPhraseChosen = std::move(handler);
}

int RecitationView::ChoosablePhraseAt(const QPointF& position) const
{
    // Only the idle page chooses; a recitation's page does not.
    if (!m_onPhraseChosen || m_recitation.RecitationState() != RecitationController::Idle) return -1;
    const QPoint p = position.toPoint() - QPoint(kEdge, kEdge);
    if (p.y() >= ClientHeight()) return -1;
    return SutraLayout::IdlePhraseAt(ClientWidth(), p.x(), p.y());
}

void RecitationView::MoveCursor(int n)
{
    n = std::clamp(n, 0, PhraseTables::kPhraseCount - 1);
    if (n == m_cursor) return;
    m_cursor = n;
    InvalidateAll();
}

bool RecitationView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // On the idle page, the reading and meaning of the phrase under the pointer.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPoint p = help->pos() - QPoint(kEdge, kEdge);
    QString tip;
    if (m_recitation.RecitationState() == RecitationController::Idle && p.y() < ClientHeight())
        tip = PhraseToolTip(SutraLayout::IdlePhraseAt(ClientWidth(), p.x(), p.y()));
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
}

void RecitationView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const int n = ChoosablePhraseAt(event->position());
    if (n < 0) return;
    // A cursor the keys showed follows the mouse.
    if (m_cursor >= 0) MoveCursor(n);
    m_onPhraseChosen(n, event->modifiers().testFlag(Qt::ShiftModifier) ? PassageChoice::End : PassageChoice::Click);
}

void RecitationView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press before it has chosen already; the double-click settles on
    // the phrase alone, whatever that press made of the passage.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const int n = ChoosablePhraseAt(event->position());
    if (n >= 0) m_onPhraseChosen(n, PassageChoice::Phrase);
}

void RecitationView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_onPhraseChosen || m_recitation.RecitationState() != RecitationController::Idle ||
        (modifiers & ~Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The cursor comes up on the passage's first phrase.
    const int here = m_cursor >= 0 ? m_cursor : m_recitation.StartPhrase();
    switch (event->key()) {
    case Qt::Key_Down: MoveCursor(here + 1); break;
    case Qt::Key_Up: MoveCursor(here - 1); break;
    // The columns run from the right: Left goes on, Right goes back.
    case Qt::Key_Left: MoveCursor(SutraLayout::IdlePhraseBeside(here, 1)); break;
    case Qt::Key_Right: MoveCursor(SutraLayout::IdlePhraseBeside(here, -1)); break;
    case Qt::Key_Home: MoveCursor(0); break;
    case Qt::Key_End: MoveCursor(PhraseTables::kPhraseCount - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A cursor not yet seen is shown first, so that nothing is chosen
        // where the user cannot see.
        if (m_cursor < 0) {
            MoveCursor(here);
            break;
        }
        m_onPhraseChosen(m_cursor, modifiers.testFlag(Qt::ShiftModifier) ? PassageChoice::End : PassageChoice::Start);
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void RecitationView::ShowFocusChange()
{
    // Only the idle page shows the cursor; a recitation's page keeps its
    // green characters.
    if (m_cursor >= 0 && m_recitation.RecitationState() == RecitationController::Idle) InvalidateAll();
}

void RecitationView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    ShowFocusChange();
}

void RecitationView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    ShowFocusChange();
}

void RecitationView::SetBitmapLoader(std::function<QImage(int)> loader)
{
    m_loader = loader ? std::move(loader) : LoadBitmapImage;
    m_bitmaps.clear();
    m_pattern = QImage();
    m_patternLoaded = false;
    InvalidateAll();
}

const MonoBitmap& RecitationView::Bitmap(int resourceId)
{
    auto it = m_bitmaps.find(resourceId);
    if (it == m_bitmaps.end())
        it = m_bitmaps.emplace(resourceId, MonoBitmapFromImage(m_loader(resourceId))).first;
    return it->second;
}

const QImage& RecitationView::Pattern()
{
    if (!m_patternLoaded) {
        const QImage tile = m_loader(kPatternBitmap);
        m_pattern = tile.isNull() ? QImage() : tile.convertToFormat(QImage::Format_RGB32);
        m_patternLoaded = true;
    }
    return m_pattern;
}

void RecitationView::DrawSunkenEdge(QPainter& painter) const
{
    // The client edge: dark over shadow at the top and left, light over
    // button face at the bottom and right. Filled rectangles rather than
    // cosmetic lines, so that each line covers its whole logical pixel on a
    // high-DPI screen too.
    const QPalette& pal = palette();
    const int w = width(), h = height();
    auto shade = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        painter.fillRect(inset, inset, w - 2 * inset, 1, topLeft);
        painter.fillRect(inset, inset, 1, h - 2 * inset, topLeft);
        painter.fillRect(inset, h - 1 - inset, w - 2 * inset, 1, bottomRight);
        painter.fillRect(w - 1 - inset, inset, 1, h - 2 * inset, bottomRight);
    };
    shade(0, pal.dark().color(), pal.light().color());
    shade(1, pal.shadow().color(), pal.button().color());
}

void RecitationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawSunkenEdge(painter);
    m_painted = true;
    EnsureCanvas();
    if (m_canvas.isNull()) return;
    // One image pixel per logical pixel. On a high-DPI screen the painter
    // scales it by the device pixel ratio; without smoothing every image
    // pixel covers whole device pixels, so glyphs stay crisp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(kEdge, kEdge, m_canvas.width(), m_canvas.height()), m_canvas);
}

void RecitationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placement and columns follow the new size. Until the first paint the
    // page waits for it: the window is resized as it is shown, before it is
    // on the screen, and drawing the page then held the window back.
    if (!m_painted) {
        m_pagePending = true;
        update();
        return;
    }
    InvalidateAll();
}
