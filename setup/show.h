#pragma once

#include "scope.h"

// Prints what set-up would do on this PC and the task definition it would
// register, and changes nothing. Returns the exit status.
int Show(Scope scope = Scope::kThisUser);
