#pragma once
// One Qt application for a whole fuzzing run, on the offscreen platform,
// made in LLVMFuzzerInitialize before the first input.
#include <QApplication>
#include <cstdlib>

namespace fuzz {

inline void StartQt(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps the argument count by reference for the application's life.
    static int count = *argc;
    static QApplication app(count, *argv);
    QApplication::setOrganizationName(QStringLiteral("Talvix"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
}

}  // namespace fuzz
