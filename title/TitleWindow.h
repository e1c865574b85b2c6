#pragma once
// The title window: a small framed child window of the main frame that
// shows the title picture 1:1, centred over the frame's client area, for a
// few seconds after start-up while the title sound plays.
#include <QFrame>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "title/PackedBmp.h"
#include "title/TitlePlacement.h"

class QPainter;

class TitleWindow : public QFrame {
    Q_OBJECT
public:
    // The raised dialog-like frame, this many pixels on every side. The
    // window's outer size adds it once per axis, so the frame covers that
    // much of the picture's right and bottom edges.
    static constexpr int kFrameWidth = 3;

    TitleWindow();
    ~TitleWindow() override;

    // Plays a sound file asynchronously; set by the main frame.
    void SetSoundPlayer(std::function<void(const std::string&)> player) { m_playSound = std::move(player); }
    // Opens the picture file by its full path (regular files by default);
    // tests give files that fail while they are read.
    using PictureOpener = std::function<std::unique_ptr<PictureFile>(const std::string& path)>;
    void SetPictureOpener(PictureOpener open) { m_openPicture = std::move(open); }

    // Makes the window a hidden child of parent.
    virtual bool Create(QWidget* parent);
    // Plays the sound, loads the picture from the module directory, places
    // the window centred over the parent's client area, clipped to that
    // area, and shows it. A picture that cannot be opened or read, or that
    // decodes to nothing, shows nothing; one that is not a usable BMP shows
    // the frame and white at the previous size.
    virtual void ShowTitle(const std::string& pictureName, const std::string& soundName);
    // Paints the picture 1:1 at the client area's top-left.
    virtual void DrawPicture(QPainter& painter);
    // Takes size and palette from a freshly loaded picture and decodes it
    // once, then lets the file's bytes go; drops a picture with a negative
    // size, one whose header claims more than it holds, and one that
    // decodes to nothing.
    virtual void InitPicture();

    // The picture loaded last, while it is kept; its bytes are gone once
    // InitPicture has decoded them.
    const PackedBmp* Picture() const { return m_picture ? &*m_picture : nullptr; }
    // The picture as painted: every pixel's colour, decoded by InitPicture.
    const QImage& DecodedPicture() const { return m_image; }
    const BmpPalette* Palette() const { return m_palette ? &*m_palette : nullptr; }
    int32_t PictureWidth() const { return m_width; }
    int32_t PictureHeight() const { return m_height; }

    // The parent's client area: a main window's area below its menu bar,
    // any other parent's whole inside; in the parent's coordinates.
    static QRect ParentClientArea(const QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Limits the window to the part that lies inside the parent's client
    // area; false when nothing of it does.
    bool ClipToParentClientArea();

    std::optional<PackedBmp> m_picture;
    std::optional<BmpPalette> m_palette;
    QImage m_image;
    // Set by InitPicture when a BMP that fits its data decodes to nothing.
    bool m_undecodable = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::function<void(const std::string&)> m_playSound;
    PictureOpener m_openPicture;
};
