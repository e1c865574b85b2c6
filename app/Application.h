#pragma once
// The application object: starts the program and owns the main window.
#include <QApplication>
#include <QIcon>
#include <memory>

class FontWarmup;
class MainWindow;
class TerminationSignals;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // Names the settings store, builds and shows the main window. False when
    // the window could not be created.
    bool InitInstance();
    MainWindow* MainFrame() const { return m_mainFrame.get(); }

    // Every size of the program's icon, for every window it opens.
    static QIcon ApplicationIcon();

private:
    // SIGTERM, SIGINT and SIGHUP: the output stopped and closed, then the
    // event loop ends, and with it the program, with status 0.
    void OnTerminationSignal();

    std::unique_ptr<FontWarmup> m_fontWarmup;
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<MainWindow> m_mainFrame;
};
