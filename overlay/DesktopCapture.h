#pragma once
// Where the copying mode's picture of the desktop comes from: on a Wayland
// session the desktop portal (a program cannot read the screen there), on
// X the screen itself; and the part of a whole-desktop picture that shows
// the overlay's screen.
#include <QImage>
#include <QRect>
#include <QString>

// True for a Wayland session, by the session type or a Wayland display.
bool IsWaylandSession(const QString& sessionType, const QString& waylandDisplay);
// The same for this process's environment (XDG_SESSION_TYPE, WAYLAND_DISPLAY).
bool IsWaylandSession();

// The part of a picture of the whole desktop (all screens, virtualGeometry
// in window pixels) that shows the screen at screenGeometry, with the
// picture's own density as its pixel ratio. A picture whose proportions are
// not the desktop's is given back as it is.
QImage ScreenPartOf(const QImage& desktop, const QRect& virtualGeometry, const QRect& screenGeometry);

// True for a capture that shows nothing: null, empty, or black in every
// pixel, as the grab of a screen the program cannot see gives it.
bool IsBlankCapture(const QImage& capture);
