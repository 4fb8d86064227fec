// Where a window program's printed output goes: on Windows the program has no console of
// its own, so --help, --version and the diagnostics go to the console it was started
// from, when it was started from one without its output redirected. Elsewhere nothing to do.
#pragma once

void UseParentConsole();
