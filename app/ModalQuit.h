// Ending the program from wherever the user is. Inside a modal window's loop (an error
// box, a rename dialog, the About box) the code that opened it is still on the stack and
// may own it: there the modal windows are closed and every loop ended, and nothing is
// destroyed until they have all returned.
#pragma once

// A modal window is shown, or a loop runs inside the main one.
bool InsideModalLoop();
// Rejects the modal dialogs shown, closes any other modal window, and ends every loop.
void CloseModalWindowsAndEndLoops();
// Ends the main loop where one runs; without one (tests) there is nothing to end.
void EndMainLoop();
