#pragma once
// The application object: starts the program and owns the main window.
#include <QApplication>
#include <QIcon>
#include <memory>

class CMainFrame;
class TerminationSignals;

class CKVR32App : public QApplication {
    Q_OBJECT
public:
    CKVR32App(int& argc, char** argv);
    ~CKVR32App() override;

    // Names the settings store, builds and shows the main window. False when
    // the window could not be created.
    bool InitInstance();
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

    // Every size of the program's icon, for every window it opens.
    static QIcon ApplicationIcon();

private:
    // SIGTERM, SIGINT and SIGHUP: the output stopped and closed, then the
    // event loop ends, and with it the program, with status 0.
    void OnTerminationSignal();

    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<CMainFrame> m_mainFrame;
};
