/*
 * Keeps one file-local window pointer, which the setter overwrites.
 */
#include "FrameAccess.h"

namespace {
QWidget* g_mainWnd = nullptr;
}

QWidget* AfxGetMainWnd() { return g_mainWnd; }
void AfxSetMainWnd(QWidget* frame) { g_mainWnd = frame; }
