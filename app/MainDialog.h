#pragma once
// The one main window, set by its start-up before the receiver thread runs; the
// pages reach the window through it to broadcast and to write the info area.

class MainWindow;

extern MainWindow* MainDialog;
