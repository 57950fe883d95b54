#include "CDrovak_SetupApp.h"

#include "CDrovak_SetupDlg.h"
#include "MessageBoxes.h"
#include "ScreenshotRun.h"

CDrovak_SetupApp::CDrovak_SetupApp(int& argc, char** argv) : QApplication(argc, argv) {
    // No name is set: the executable's base name is the application's name and
    // the caption of its message boxes.
}

bool CDrovak_SetupApp::InitInstance() {
    QtMessageBoxes boxes;
    CDrovak_SetupDlg dlg(boxes);
    m_pMainWnd = &dlg;
    ArrangeScreenshotRun(dlg);
    dlg.DoModal();
    // Closes the receiving endpoint when the window did not get to do it.
    dlg.ShutdownTransport();
    m_pMainWnd = nullptr;
    return false;
}
