#pragma once
// One screen's window of the copying mode: borderless, over the whole of
// its screen, showing the capture of that screen (or white paper) with the
// sutra written over it. Any key or mouse button on it ends the mode.
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <functional>

class SmallGlyphCache;

class OverlaySheet : public QWidget {
    Q_OBJECT
public:
    OverlaySheet() = default;
    ~OverlaySheet() override;

    // Makes the hidden window, owned by owner, over the given screen.
    void Place(QWidget* owner, QScreen* screen);
    // Moves the window over another screen.
    void Cover(QScreen* screen);
    // The screen it covers; null once that screen has gone.
    QScreen* CoveredScreen() const { return m_screen; }

    // The glyph cells the sutra is written with.
    void SetCells(std::function<const SmallGlyphCache&()> cells) { m_cells = std::move(cells); }
    // What the sheet shows under the sutra; a null picture is white paper.
    void SetCapture(const QImage& capture);
    // Lets the capture go once the sheet is hidden.
    void ForgetCapture() { m_capture = QImage(); }
    // Shows the sheet over its screen; with focus, it takes the keyboard.
    void ShowSheet(bool focus);
    // Called on a key or button that ends the copying mode.
    void SetEndHandler(std::function<void()> end) { m_end = std::move(end); }

    const QImage& Sheet() const { return m_sheet; }
    const QImage& Capture() const { return m_capture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Follows the screen's geometry, which may have changed since.
    void FitScreen();
    // The sheet for the capture at the window's size and density.
    void Compose();

    QPointer<QScreen> m_screen;
    std::function<const SmallGlyphCache&()> m_cells;
    std::function<void()> m_end;
    QImage m_capture;
    QImage m_sheet;
    QSize m_sheetSize;  // the window size the sheet was laid out for
};
