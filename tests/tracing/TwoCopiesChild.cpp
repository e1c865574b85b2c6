// One of two copies of the tracing window on one data folder, for the
// two-copies test: reads a command a line from standard input, acts on the
// window as the user would, and answers with a line on standard output.
//   draw    a pen stroke (each copy in its own column, named by argv[2])
//   undo    the window's undo
//   finish  finishes the sheet without asking
//   close   closes the window as Ctrl+W does, answering any question with Close
//   state   the sheet's id, the strokes it shows, whether all is stored
// Every answer is "ok SHEET SHOWN STORED WARNING".
#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "tracing/TracingFixtures.h"
#include "tracing/TracingWindow.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATABASE COLUMN\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int column = std::atoi(argv[2]);
    TracingWindow window(QString::fromLocal8Bit(argv[1]));
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents();
    tracing_test::Pen pen(window.View());
    int drawn = 0;
    std::string line;
    auto answer = [&] {
        std::printf("ok %lld %zu %d %s\n", static_cast<long long>(window.CurrentSheetId()),
                    window.ShownSheet().Strokes().size(), window.ShownSheet().Stored() ? 1 : 0,
                    window.StorageWarning().isEmpty() ? "-" : window.StorageWarning().simplified().replace(' ', '_').toUtf8().constData());
        std::fflush(stdout);
    };
    while (std::getline(std::cin, line)) {
        if (line == "draw") {
            const double x = 900 - column * 54, y = 60 + (drawn++ % 17) * 48;
            pen.Line({x, y}, {x + 20, y + 30}, 0.5, 20);
        } else if (line == "undo") {
            window.Undo();
        } else if (line == "finish") {
            window.FinishSheet(/*ask=*/false);
        } else if (line == "close") {
            // Any question the window asks is answered with its Close button.
            QTimer::singleShot(0, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Close)->click();
            });
            window.close();
        } else if (line == "quit") {
            break;
        }
        QApplication::processEvents();
        answer();
    }
    return 0;
}
