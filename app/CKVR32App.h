#pragma once
// The application object: starts the program and owns the main window.
#include <QApplication>
#include <memory>

class CMainFrame;

class CKVR32App : public QApplication {
    Q_OBJECT
public:
    CKVR32App(int& argc, char** argv);
    ~CKVR32App() override;

    // Names the settings store, builds and shows the main window. False when
    // the window could not be created.
    bool InitInstance();
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
};
