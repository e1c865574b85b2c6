#pragma once
// The application object: starts the program and owns the main window.
#include <QApplication>
#include <QIcon>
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

    // Every size of the program's icon, for every window it opens.
    static QIcon ApplicationIcon();

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
};
