#pragma once

#include "text.h"

// The program's output. On a console it is written as UTF-16, so every
// letter shows; redirected to a file or a pipe, as UTF-8. "\n" becomes the
// Windows line end.
void Print(const Text& text);
void PrintError(const Text& text);

// True when this program is the only one on its console: it was started by
// a double-click, from Settings or from the Run box, and its window closes
// when it ends.
bool HasOwnConsoleWindow();
// Waits until Enter is pressed, or the input ends.
void WaitForEnter();
