#pragma once
// The pace chart of one recitation, drawn with Qt onto a picture: phrase by
// phrase the learner's characters per minute (vermilion points on a line)
// over the voice's at the chosen speed (grey bars), and below them the
// spread of the learner's beat (teal bars); a title, a legend and the
// figures of the whole recitation above. The same picture is shown in the
// chart window and written out as PNG.
#include <QImage>
#include <QString>

#include "listening/PaceFigures.h"

namespace PaceChart {

// title: what recitation this was (its date, passage and speed).
QImage Draw(const PaceFigures& figures, const QString& title);

// The line of figures for the whole recitation under the title.
QString Summary(const PaceFigures& figures);

}  // namespace PaceChart
