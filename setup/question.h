#pragma once

#include "scope.h"
#include "text.h"

// Started with no arguments by a person, set-up asks once, before it
// changes anything, for whom to set the fix up: for everyone on this PC
// (the set-up for all users, which asks Windows for administrator rights),
// only for the person (the user's own set-up), or for no one. A console
// prompt, not a dialog: set-up is a console program, its window is there
// already, a screen reader and the keyboard work in it as anywhere, and it
// needs no DLL that is not a Known one (see docs/setup-program.md).

// What the question needs from the world; the tests stand in for it.
class QuestionWorld {
public:
    // One line typed at the console; false when the input has ended (or the
    // window is closing).
    virtual bool ReadLine(Text* line) = 0;
    // True when this person's own set-up ("only for me") is on this PC, and
    // this process runs as that person, who may remove it.
    virtual bool OwnSetUpThere() = 0;
    // Sets up for <scope>, asking Windows for the rights where it must;
    // returns set-up's exit status.
    virtual int SetUp(Scope scope) = 0;
    // Removes this person's own set-up; returns removal's exit status.
    virtual int RemoveOwn() = 0;

protected:
    ~QuestionWorld() = default;
};

// Asks, and does what the answer says; returns set-up's exit status: 2,
// with nothing changed, when the person cancels or the input ends.
int AskAndSetUp(QuestionWorld* world);

// The real world: the console, this PC's set-ups, Windows' rights.
int AskAndSetUp();
