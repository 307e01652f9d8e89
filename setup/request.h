#pragma once

#include "arguments.h"
#include "elevation.h"

// Does what <arguments> ask and returns set-up's exit status.
int CarryOut(const Arguments& arguments);

// The same, where a change for all users, which takes administrator rights,
// is done by an elevated copy when this process has not got them (see
// elevation.h); without them, nothing is read or changed in this process.
int RunWithRights(const Arguments& arguments, Rights* rights);
