#pragma once

#include "reversible_step.h"
#include "step_failure.h"
#include "text.h"

// Something set-up keeps in one place of Windows and reads and writes whole:
// the task's definition in the Task Scheduler, the Apps entry's values in
// the registry.
template <typename State>
class Store {
public:
    // Sets <exists>, and <state> when it does.
    virtual bool Read(bool* exists, State* state, StepFailure* failure) = 0;
    // Makes it exactly <state>, creating it or replacing what is there.
    virtual bool Write(const State& state, StepFailure* failure) = 0;
    // True when a failed Write leaves it as it was.
    virtual bool WritesWhole() const = 0;
    // Succeeds when it is gone afterwards, whether or not it was there.
    virtual bool Delete(StepFailure* failure) = 0;

protected:
    ~Store() = default;
};

// Writes or deletes what a store holds, as a step that Undo takes back to
// what Take found there, or to what TakeChecked was given.
template <typename State>
class StoreChange final : public ReversibleStep {
public:
    explicit StoreChange(Store<State>* store) : store_(store) {}
    StoreChange(const StoreChange&) = delete;
    StoreChange& operator=(const StoreChange&) = delete;

    // Reads what is there now, to put back.
    bool Take(StepFailure* failure)
    {
        const bool read = store_->Read(&existed_, &previous_, failure);
        putsBack_ = existed_;
        return read;
    }
    // Instead of Take, where what is there may be another's: the caller
    // says whether anything is (<existed>), and Undo puts back only
    // <checked>, a state the caller has checked as its own. Without one,
    // Undo deletes what Apply wrote and fails with <notPutBack>, since what
    // was there is gone.
    void TakeChecked(bool existed, const State* checked, const Text& notPutBack)
    {
        existed_ = existed;
        putsBack_ = existed && checked != nullptr;
        if (putsBack_) {
            previous_ = *checked;
        }
        notPutBack_ = notPutBack;
    }
    bool Existed() const { return existed_; }
    const State& Previous() const { return previous_; }

    // Apply writes what the returned state holds when it runs.
    State& Writes()
    {
        deletes_ = false;
        return next_;
    }
    // Apply deletes it, when it was there.
    void Deletes() { deletes_ = true; }

    bool Apply(StepFailure* failure) override
    {
        if (deletes_) {
            changed_ = existed_ && store_->Delete(failure);
            return !existed_ || changed_;
        }
        const bool written = store_->Write(next_, failure);
        changed_ = written || !store_->WritesWhole();
        return written;
    }

    bool Undo(StepFailure* failure) override
    {
        if (!changed_) {
            return true;
        }
        if (!(putsBack_ ? store_->Write(previous_, failure) : store_->Delete(failure))) {
            return false;
        }
        changed_ = false;
        return putsBack_ || !existed_ || failure->Fail(notPutBack_, S_OK);
    }

private:
    Store<State>* store_;
    bool existed_ = false;
    bool putsBack_ = false;  // previous_ is what Undo writes back
    State previous_;
    Text notPutBack_;
    State next_;
    bool deletes_ = false;
    bool changed_ = false;
};
