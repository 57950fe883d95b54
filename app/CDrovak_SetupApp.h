#pragma once
// The application object: runs the main window modally, then ends.

#include <QApplication>

class CDrovak_SetupDlg;

class CDrovak_SetupApp : public QApplication {
    Q_OBJECT
public:
    CDrovak_SetupApp(int& argc, char** argv);

    // Runs the window; false, so the process ends when it has returned.
    bool InitInstance();

    CDrovak_SetupDlg* MainWindow() const { return m_pMainWnd; }

private:
    CDrovak_SetupDlg* m_pMainWnd = nullptr;
};
