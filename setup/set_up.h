#pragma once

// Copies the tool into the user's programs folder, registers the task,
// adds the Settings > Apps entry and runs the tool once; or, when a step
// fails, undoes the earlier ones. Returns the exit status.
int SetUp();

// Prints what SetUp would do on this PC and the task definition it would
// register, and changes nothing. Returns the exit status.
int Show();
