#pragma once

#include "outcome.h"
#include "step_failure.h"

// One step of a change to the PC that can be taken back.
class ReversibleStep {
public:
    // Makes the change. A failed Apply may have made part of it.
    virtual bool Apply(StepFailure* failure) = 0;
    // Takes back what Apply changed, and nothing else. False when some of it
    // stays; <failure> says what.
    virtual bool Undo(StepFailure* failure) = 0;

protected:
    ~ReversibleStep() = default;
};

// Applies <steps> in order. When one fails, takes back what it and every
// step before it changed, the latest first, and returns false: <failure>
// says which step failed, <undo> what could not be taken back.
bool ApplyInOrder(ReversibleStep* const* steps, int count, StepFailure* failure, UndoLog* undo);
