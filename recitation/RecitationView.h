#pragma once
// The main frame's only pane: white with the whole sutra while idle, the
// background picture with the phrase columns during a recitation.
//
// The view keeps its own image of its client area. The column operations of
// a recitation draw into it at once and ask for the touched rectangle to be
// shown; a full invalidation redraws it in the layout the recitation state
// chooses; a paint only shows it. So the green of spoken characters survives
// a window that covered the view, and a size change redraws everything.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <future>
#include <unordered_map>

#include "core/Passage.h"
#include "core/Profile.h"
#include "core/RecitationController.h"
#include "platform/CommandRegistry.h"
#include "platform/PixelSurface.h"
#include "recitation/SutraLayout.h"

class QPainter;

class RecitationView : public QWidget, private GlyphSource {
    Q_OBJECT
public:
    // The sunken edge around the client area.
    static constexpr int kEdge = 2;

    RecitationView(Profile& profile, const RecitationStateSource& recitation, QWidget* parent = nullptr);
    ~RecitationView() override;

    // The client area inside the edge, in logical pixels.
    int ClientWidth() const;
    int ClientHeight() const;

    // Column operations of a recitation; they draw at once (over the page
    // itself, painted first if it waits for the picture).
    int ColumnCount() const;
    void EraseColumn(int n);
    void DrawColumn(int n);
    void HighlightChar(int n, int k);
    // Redraws the whole view in the layout the recitation state chooses; a
    // recitation's first page waits until it is shown or drawn on, the
    // picture decoding meanwhile.
    void InvalidateAll();

    // The layout the recitation state chooses, on the given surface of the
    // client area: white and the idle page, or the background and the page.
    void OnPaint(PixelSurface& surface);
    void DrawIdleText(PixelSurface& surface);
    void DrawPage(PixelSurface& surface);
    // The picture, or the pattern when the view holds none.
    void PaintBackground(PixelSurface& surface);
    // False when the view holds no picture.
    bool PaintPicture(PixelSurface& surface);
    void PaintPattern(PixelSurface& surface);
    void FillWhite(PixelSurface& surface);

    void OnPictureSettings();

    // The view's own command: choosing the picture, always enabled.
    CommandDeclaration PictureCommand();

    // Decodes the background picture on a thread of its own from now on.
    // The idle page the program opens on never shows it, so nothing reads it
    // before the first recitation asks, which calls this itself. Whatever
    // needs it first waits for the rest; without this call that is a decode
    // on the spot.
    void ReadPictureInBackground();

    // What the client area shows, one pixel per logical pixel.
    const QImage& ClientImage()
    {
        EnsureCanvas();
        return m_canvas;
    }
    bool HasPicture() const
    {
        EnsurePicture();
        return !m_picture.isNull();
    }
    uint32_t FilterIndex() const { return m_nFilterIndex; }

    // Called with the phrase chosen on the idle page and how: a click, a
    // Shift+click, a double-click, or Enter or Shift+Enter on the phrase
    // cursor, which the arrow keys, Home and End move.
    void SetPhraseChoiceHandler(std::function<void(int phrase, PassageChoice choice)> handler);
    // The phrase under the keyboard's cursor; -1 until a key shows it.
    int PhraseCursor() const { return m_cursor; }

    // Where the bitmaps come from (by resource number); the compiled-in
    // resources unless a test supplies its own. Forgets what was loaded.
    void SetBitmapLoader(std::function<QImage(int)> loader);

protected:
    void paintEvent(QPaintEvent* event) override;
    void DrawSunkenEdge(QPainter& painter) const;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Hovering a phrase of the idle page shows its reading and meaning.
    bool event(QEvent* event) override;

private:
    // GlyphSource: each resource is decoded once and kept.
    const MonoBitmap& Bitmap(int resourceId) override;
    const QImage& Pattern();
    // The surface over the client image; empty when the view has no area.
    PixelSurface Surface();
    // Brings the client image to the client size; true when it changed.
    bool FitCanvas();
    // Brings the client image to the client size and paints it whole when
    // that changed or the page was left for later; true when it did.
    bool EnsureCanvas();
    void ShowRect(const PixelRect& r);
    void RefreshPicture() const;
    // The picture named at start, decoded, or the decode under way waited for.
    void EnsurePicture() const;
    // The idle phrase under a point of the widget, or -1; only while idle
    // and a passage can be chosen.
    int ChoosablePhraseAt(const QPointF& position) const;
    void MoveCursor(int n);
    // The cursor drawn or taken away as the focus comes and goes.
    void ShowFocusChange();

    Profile& m_profile;
    const RecitationStateSource& m_recitation;

    QString m_picturePath;                 // the picture named at start
    mutable bool m_pictureRead = false;
    mutable std::future<QImage> m_decoding;  // while it decodes elsewhere
    mutable QImage m_image;                // the background picture as decoded
    uint32_t m_nFilterIndex = 0;
    mutable QImage m_picture;              // m_image in RGB32, ready to stretch

    QImage m_canvas;           // the client area
    // The canvas waits for its whole page: left by a resize before the
    // first paint, or by a page over a picture still being read.
    bool m_pagePending = false;
    bool m_painted = false;  // the view has been painted once
    std::function<QImage(int)> m_loader;
    std::function<void(int, PassageChoice)> m_onPhraseChosen;
    int m_cursor = -1;
    std::unordered_map<int, MonoBitmap> m_bitmaps;
    QImage m_pattern;
    bool m_patternLoaded = false;
};
