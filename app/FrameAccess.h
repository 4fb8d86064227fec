// The application's main window, or null while there is none. The frame registers
// itself; the view and the pages never reach it, they signal.
#pragma once

class QWidget;

QWidget* AfxGetMainWnd();
void AfxSetMainWnd(QWidget* frame);
