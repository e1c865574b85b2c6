/*
 * Tells a Wayland session from others, cuts one screen out of a picture of the whole desktop, and
 * recognises pictures with nothing in them. Nothing is kept between calls.
 */
#include "overlay/DesktopCapture.h"

#include <QtGlobal>
#include <cmath>

bool IsWaylandSession(const QString& sessionType, const QString& waylandDisplay)
{
    return sessionType.trimmed().compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0 ||
           !waylandDisplay.trimmed().isEmpty();
}

bool IsWaylandSession()
{
    return IsWaylandSession(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

QImage ScreenPartOf(const QImage& desktop, const QRect& virtualGeometry, const QRect& screenGeometry)
{
    if (desktop.isNull() || virtualGeometry.isEmpty() || screenGeometry.isEmpty() ||
        !virtualGeometry.contains(screenGeometry))
        return desktop;
    const double rx = double(desktop.width()) / virtualGeometry.width();
    // The same density both ways, within a pixel.
    if (std::abs(rx * virtualGeometry.height() - desktop.height()) > 1.0) return desktop;
    // Offsets count from the virtual desktop's corner, which can be negative. With two 1920x1080
    // screens side by side in a 5760x1620 picture, rx is 1.5 and the right one starts at 2880.
    const QRect part(static_cast<int>(std::lround((screenGeometry.x() - virtualGeometry.x()) * rx)),
                     static_cast<int>(std::lround((screenGeometry.y() - virtualGeometry.y()) * rx)),
                     static_cast<int>(std::lround(screenGeometry.width() * rx)),
                     static_cast<int>(std::lround(screenGeometry.height() * rx)));
    // Rounding may reach a pixel past the picture, and copy() would fill that with zero pixels,
    // hence the intersection.
    QImage shown = part == desktop.rect() ? desktop : desktop.copy(part.intersected(desktop.rect()));
    shown.setDevicePixelRatio(rx);
    return shown;
}

bool IsBlankCapture(const QImage& capture)
{
    if (capture.isNull() || capture.width() <= 0 || capture.height() <= 0) return true;
    const QImage rgb = capture.format() == QImage::Format_RGB32 || capture.format() == QImage::Format_ARGB32
                           ? capture
                           : capture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Alpha is masked off, since opaque black is 0xFF000000; the first coloured pixel ends the
        // scan.
        for (int x = 0; x < rgb.width(); ++x)
            if ((row[x] & 0xFFFFFFu) != 0) return false;
    }
    return true;
}
