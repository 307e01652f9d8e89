#pragma once

#include "protected_folder.h"
#include "reversible_step.h"

// For a set-up for all users: the PC's log folder, created or made safe for
// a run as the system to write in (protected_folder.h), as a step that Undo
// takes back.
class PcLogFolder final : public ReversibleStep {
public:
    explicit PcLogFolder(const Text& folder) : folder_(folder) {}

    bool Apply(StepFailure* failure) override
    {
        applied_ = SecurePcFolder(folder_, &securing_, failure);
        return applied_;
    }
    bool Undo(StepFailure* failure) override
    {
        if (!applied_) {
            return true;
        }
        applied_ = !UnsecurePcFolder(folder_, &securing_, failure);
        return !applied_;
    }
    bool Created() const { return securing_.created; }

private:
    Text folder_;
    FolderSecuring securing_;
    bool applied_ = false;
};
