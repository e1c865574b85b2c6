// The child of the crash test: opens the tracing window on the database the
// parent names, writes strokes with synthetic pen events one after another
// and reports each stored stroke (its blob in hex) on standard output, until
// the parent kills it.
#include <QApplication>
#include <cstdio>

#include "tracing/StrokeBlob.h"
#include "tracing/TracingFixtures.h"
#include "tracing/TracingWindow.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TracingWindow window(QString::fromLocal8Bit(argv[1]));
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents();
    SheetView& view = window.View();
    tracing_test::Pen pen(view);
    std::printf("sheet %lld\n", static_cast<long long>(window.CurrentSheetId()));
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        const double x = 900 - (i % 16) * 54, y = 60 + (i / 16 % 17) * 48;
        std::vector<QPointF> points;
        std::vector<double> pressure;
        for (int k = 0; k < 30; ++k) {
            points.push_back({x + k * 0.8, y + k * 1.1});
            pressure.push_back(0.3 + 0.02 * k);
        }
        pen.Stroke(points, pressure);
        const std::vector<uint8_t> blob = StrokeBlob::Encode(window.ShownSheet().Strokes().back().stroke);
        std::printf("stroke %d %s\n", window.ShownSheet().Strokes().back().order,
                    QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()))
                        .toHex()
                        .constData());
        std::fflush(stdout);
        QApplication::processEvents();
    }
}
