/*
 * Draws a learner's pace against the model's as one picture, with a one-line summary that also
 * stands under its title. Draw fixes the column width from the number of phrases, then paints from
 * top to bottom: title and legend, the pace plot, the spread plot, the phrase numbers. Both plots
 * use the same columns, so a phrase stands at the same x in each, and each has its own scale taken
 * from its largest value. The painter's pen, brush and font carry over from step to step, so the
 * order of the calls matters.
 */
#include "listening/PaceChart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kInk(0x20, 0x20, 0x20);
const QColor kGrid(0xE2, 0xE2, 0xE2);
const QColor kModel(0xB8, 0xB8, 0xB8);
const QColor kLearner(0xC0, 0x30, 0x1C);  // the vermilion of a marked passage
const QColor kSpread(0x2A, 0x7F, 0x86);

constexpr int kLeft = 70, kRight = 24, kTop = 86;
constexpr int kPaceHeight = 250, kGap = 44, kSpreadHeight = 90, kBottom = 48;

// Rounds up to a multiple of step, and to step itself for zero, so that an axis never has zero
// height to divide by.
int RoundUp(double v, int step) { return std::max(step, static_cast<int>(std::ceil(v / step)) * step); }

// Sized in pixels because the text goes into boxes laid out in pixels.
QFont Font(int pixels, bool bold = false)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

}  // namespace

namespace PaceChart {

QString Summary(const PaceFigures& f)
{
    // Without a measured interval there are no figures worth showing, so the sentence says that no
    // beat could be heard.
    if (f.whole.intervals == 0) return QStringLiteral("声の拍が聞き取れませんでした。");
    return QStringLiteral("全体で あなた %1 字/分・お手本 %2 字/分・拍のばらつき %3 %")
        .arg(std::lround(f.whole.learnerCpm))
        .arg(std::lround(f.whole.modelCpm))
        .arg(std::lround(f.whole.spreadPercent));
}

QImage Draw(const PaceFigures& f, const QString& title)
{
    // At least one column, so that an empty list still gives a valid picture with bare axes.
    const int count = std::max<int>(1, static_cast<int>(f.phrases.size()));
    // Phrases share the width; a few phrases get wide columns, all 54 narrow ones.
    const int pitch = std::clamp(880 / count, 16, 60);
    // 54 phrases get 16 pixels each and a width of 958; 5 phrases get 60 each and need only 394,
    // which the image below widens to 640 to leave room for the title and legend.
    const int width = kLeft + pitch * count + kRight;
    const int height = kTop + kPaceHeight + kGap + kSpreadHeight + kBottom;
    QImage image(std::max(width, 640), height, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(kInk);
    p.setFont(Font(17, true));
    p.drawText(QRect(16, 10, image.width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(Font(13));
    p.drawText(QRect(16, 36, image.width() - 32, 20), Qt::AlignLeft | Qt::AlignVCenter, Summary(f));

    // The legend.
    int x = 16;
    const int ly = 64;
    p.fillRect(QRect(x, ly - 6, 18, 12), kModel);
    x += 24;
    const QString model = QStringLiteral("お手本（選んだ速さ）");
    p.drawText(QPoint(x, ly + 5), model);
    // The measured width of the text places the next entry, so the legend holds together whatever
    // font is found.
    x += QFontMetrics(p.font()).horizontalAdvance(model) + 20;
    p.setPen(QPen(kLearner, 2));
    p.drawLine(x, ly, x + 18, ly);
    p.setBrush(kLearner);
    p.drawEllipse(QPointF(x + 9, ly), 3.5, 3.5);
    x += 24;
    p.setPen(kInk);
    const QString learner = QStringLiteral("あなた");
    p.drawText(QPoint(x, ly + 5), learner);
    x += QFontMetrics(p.font()).horizontalAdvance(learner) + 20;
    p.fillRect(QRect(x, ly - 6, 18, 12), kSpread);
    p.drawText(QPoint(x + 24, ly + 5), QStringLiteral("拍のばらつき"));

    // Characters per minute.
    double most = 0;
    for (const PhrasePace& ph : f.phrases) most = std::max({most, ph.learnerCpm, ph.modelCpm});
    // The 8 percent keeps the highest value clear of the top line: 300 gives 324, rounded up to
    // 350.
    const int top = RoundUp(most * 1.08, 50);
    const int plotBottom = kTop + kPaceHeight;
    // y grows downward, so values are taken off the bottom: with a top of 350, a pace of 175 lies
    // at 336 - 125 = 211.
    auto yOfPace = [&](double cpm) { return plotBottom - cpm / top * kPaceHeight; };
    p.setFont(Font(12));
    for (int v = 0; v <= top; v += 50) {
        const int y = static_cast<int>(std::lround(yOfPace(v)));
        p.setPen(kGrid);
        p.drawLine(kLeft, y, kLeft + pitch * count, y);
        p.setPen(kInk);
        p.drawText(QRect(0, y - 8, kLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    // The turned axes hold for this label only; without the restore all that follows would be
    // drawn sideways. After the turn the box's width runs up the page, hence kPaceHeight.
    p.save();
    p.translate(14, kTop + kPaceHeight / 2);
    p.rotate(-90);
    p.drawText(QRect(-kPaceHeight / 2, -8, kPaceHeight, 16), Qt::AlignCenter, QStringLiteral("字/分"));
    p.restore();

    p.setPen(Qt::NoPen);
    p.setBrush(kModel);
    const int bar = std::max(4, pitch * 3 / 5);
    for (int i = 0; i < static_cast<int>(f.phrases.size()); ++i) {
        const double y = yOfPace(f.phrases[static_cast<size_t>(i)].modelCpm);
        p.drawRect(QRectF(kLeft + pitch * i + (pitch - bar) / 2.0, y, bar, plotBottom - y));
    }
    // The learner's line breaks where a phrase could not be measured.
    QPainterPath line;
    // False makes the next measured phrase start a new piece of line. One measured phrase between
    // two gaps gets no line at all and shows only by its dot below.
    bool drawing = false;
    for (int i = 0; i < static_cast<int>(f.phrases.size()); ++i) {
        const PhrasePace& ph = f.phrases[static_cast<size_t>(i)];
        if (ph.intervals == 0) {
            drawing = false;
            continue;
        }
        const QPointF at(kLeft + pitch * i + pitch / 2.0, yOfPace(ph.learnerCpm));
        if (drawing)
            line.lineTo(at);
        else
            line.moveTo(at);
        drawing = true;
    }
    // drawPath also fills, and the brush still holds the colour of the model's bars.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kLearner, 2));
    p.drawPath(line);
    p.setBrush(kLearner);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < static_cast<int>(f.phrases.size()); ++i) {
        const PhrasePace& ph = f.phrases[static_cast<size_t>(i)];
        if (ph.intervals > 0) p.drawEllipse(QPointF(kLeft + pitch * i + pitch / 2.0, yOfPace(ph.learnerCpm)), 3.5, 3.5);
    }
    p.setPen(kInk);
    p.drawLine(kLeft, plotBottom, kLeft + pitch * count, plotBottom);

    // The spread of the beat.
    double widest = 0;
    for (const PhrasePace& ph : f.phrases) widest = std::max(widest, ph.spreadPercent);
    const int spreadTop = RoundUp(widest * 1.1, 10);
    const int spreadBottom = plotBottom + kGap + kSpreadHeight;
    auto yOfSpread = [&](double percent) { return spreadBottom - percent / spreadTop * kSpreadHeight; };
    // spreadTop is a multiple of 10, so half of it is whole and at least 5, and the loop gives
    // three lines: a widest spread of 17 gives 0, 10 and 20.
    for (int v = 0; v <= spreadTop; v += spreadTop / 2) {
        const int y = static_cast<int>(std::lround(yOfSpread(v)));
        p.setPen(kGrid);
        p.drawLine(kLeft, y, kLeft + pitch * count, y);
        p.setPen(kInk);
        p.drawText(QRect(0, y - 8, kLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(v));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kSpread);
    for (int i = 0; i < static_cast<int>(f.phrases.size()); ++i) {
        const PhrasePace& ph = f.phrases[static_cast<size_t>(i)];
        // One interval alone has nothing to vary against, so it gets no bar.
        if (ph.intervals < 2) continue;
        const double y = yOfSpread(ph.spreadPercent);
        p.drawRect(QRectF(kLeft + pitch * i + (pitch - bar) / 2.0, y, bar, spreadBottom - y));
    }
    p.setPen(kInk);
    p.drawLine(kLeft, spreadBottom, kLeft + pitch * count, spreadBottom);

    // The phrases by number, every fifth where they stand close.
    const int every = pitch >= 30 ? 1 : 5;
    p.setFont(Font(12));
    for (int i = 0; i < static_cast<int>(f.phrases.size()); ++i) {
        const int n = f.phrases[static_cast<size_t>(i)].phrase;
        if (n % every != 0 && i != 0 && i + 1 != static_cast<int>(f.phrases.size())) continue;
        // The box reaches 10 pixels past the column on both sides, so that a number has room over
        // a narrow one.
        p.drawText(QRect(kLeft + pitch * i - 10, spreadBottom + 4, pitch + 20, 16), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(n));
    }
    p.drawText(QRect(kLeft, spreadBottom + 22, pitch * count, 18), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("句"));
    return image;
}

}  // namespace PaceChart
