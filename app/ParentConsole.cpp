#include "ParentConsole.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

void UseParentConsole() {
    // Output already redirected (a pipe, a file) keeps its handles.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console
    if (!std::freopen("CONOUT$", "w", stdout)) return;
    if (!std::freopen("CONOUT$", "w", stderr)) return;
}

#else

void UseParentConsole() {}

#endif
