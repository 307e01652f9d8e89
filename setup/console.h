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

// What tells whether a person can answer a question at the console.
struct ConsoleFacts {
    bool inputIsConsole;   // standard input is a console's, not redirected
    bool outputIsConsole;  // so is standard output: the question can be seen
    bool stationVisible;   // the window station is one people see (WSF_VISIBLE),
                           // as a signed-in user's is and a service's is not
};
// A person can answer only when all three hold.
bool APersonCanAnswer(const ConsoleFacts& facts);
// The facts of this process.
bool APersonIsThere();
// Reads one line typed at the console, without its line end; false when
// the input has ended.
bool ReadConsoleLine(Text* line);
