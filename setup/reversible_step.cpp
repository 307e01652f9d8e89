#include "reversible_step.h"

bool ApplyInOrder(ReversibleStep* const* steps, int count, StepFailure* failure, UndoLog* undo)
{
    for (int applied = 0; applied < count; ++applied) {
        if (steps[applied]->Apply(failure)) {
            continue;
        }
        for (int i = applied; i >= 0; --i) {
            StepFailure undoFailure;
            undo->Check(steps[i]->Undo(&undoFailure), undoFailure);
        }
        return false;
    }
    return true;
}
