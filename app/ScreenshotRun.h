#pragma once
// For scripts/screenshot only: when VELQOR_SCREENSHOT names a PNG file, the window
// searches once it is shown, saves an image of itself there after
// VELQOR_SCREENSHOT_DELAY_MS (1500 by default) and closes.
//
// VELQOR_SCREENSHOT_PAGE=network or device also chooses the first module found
// (as a double-click does) and shows that page; on the device page its
// parameters are read too. VELQOR_SCREENSHOT_PAGE=batch selects every module,
// opens "批量设置IP...", starts it and saves an image of the dialog instead.
// VELQOR_SCREENSHOT_PAGE=readings reads the first module's device parameters,
// checks every module over Modbus-TCP, opens "实时数据..." and saves an image
// of it; the delay should leave it time to plot (scripts/screenshot: 40 s).
// VELQOR_SCREENSHOT_PAGE=diagnose opens "诊断..." after the search and saves an
// image of it once its checks are done (scripts/screenshot: 6 s).

class MainWindow;

void ArrangeScreenshotRun(MainWindow& window);
