#pragma once

#include "installation.h"
#include "step_failure.h"
#include "store_change.h"
#include "text.h"
#include "uninstall_entry.h"

#include <windows.h>
#include <taskschd.h>

// Any user may register a task in the Task Scheduler's root folder, under
// set-up's name too, before set-up does. Registered again as set-up
// registers it, such a task's actions would run as the system, or as the
// user whose name it took, since the user given at registration takes
// priority over the definition's. So set-up tells what it finds at its
// name from what the Task Scheduler says of it, and puts back only a
// definition it registered itself.

// What the Task Scheduler says of the task at set-up's name. Whatever it
// does not say (an empty value, a call that fails or is not implemented)
// stays unknown here: Wine keeps no principal and no Exec path of a task,
// so that set-up's own task reads there as neither set-up's nor another's.
struct TaskFacts {
    Text author;         // RegistrationInfo's Author: free text, for the words only
    Text principalUser;  // the principal's UserId, as the Task Scheduler gives it
    Text principalSid;   // the same account as a SID string; empty when the UserId names none
    TASK_LOGON_TYPE logonType = TASK_LOGON_NONE;  // TASK_LOGON_NONE when not known
    LONG actionCount = 0;                         // 0 when not known: a registered task has one at least
    bool firstActionTypeKnown = false;
    TASK_ACTION_TYPE firstActionType = TASK_ACTION_EXEC;
    Text firstExecPath;  // the first action's Path, when it is an Exec
    Text ownerSid;       // the owner of the task's security descriptor, as a SID string
    Text ownerName;      // the same as DOMAIN\name, for the words; empty when it has none
};

enum class TaskJudgement {
    kOurs,        // everything that tells is known, and is as set-up registers it
    kForeign,     // something known is not as set-up registers it
    kCannotTell,  // nothing known is otherwise, but not everything is known
};

// Whether the task that <facts> tell of is set-up's for <scope>: its
// principal <userSid> (the system's, for all users) by SID or by a name
// for it, with the logon type set-up registers; one action, an Exec of
// <taskProgram>, quoted or not, in any case; for all users, owned by the
// system or Administrators, as only they can make it.
TaskJudgement JudgeTask(const TaskFacts& facts, Scope scope, const Text& userSid, const Text& taskProgram);

// The words with which set-up (<activity>: "Set-up", "Removal") refuses a
// task at its name that is another's: who registered it, as far as the
// Task Scheduler says, and how to remove it.
Text ForeignTaskWords(const wchar_t* activity, const Installation& installation, const TaskFacts& facts);

// A task definition that set-up can read and write whole, and what the
// Task Scheduler says of the task there.
class TaskStore : public Store<Text> {
public:
    // Sets <exists>, and <facts> when it does.
    virtual bool ReadFacts(bool* exists, TaskFacts* facts, StepFailure* failure) = 0;

protected:
    ~TaskStore() = default;
};

// The task's step, for set-up and for removal. Undo never puts back what
// it reads from the Task Scheduler: only the definition that the earlier
// set-up registered and saved in its Apps entry (SavedTaskDefinition),
// and only when the task registered now is not another's. A task there
// that set-up cannot tell as its own and has no saved definition for is
// replaced, and Undo deletes it and says that it is not back.
class TaskChange final : public ReversibleStep {
public:
    explicit TaskChange(TaskStore* store) : store_(store), change_(store) {}

    // Reads and judges the task there. <entry> is the Apps entry as it was
    // before anything changed.
    bool Take(const Installation& installation, const EntryValues& entry, StepFailure* failure);
    bool Foreign() const { return judgement_ == TaskJudgement::kForeign; }
    const TaskFacts& Facts() const { return facts_; }
    bool Existed() const { return change_.Existed(); }

    Text& Writes() { return change_.Writes(); }
    void Deletes() { change_.Deletes(); }
    bool Apply(StepFailure* failure) override { return change_.Apply(failure); }
    bool Undo(StepFailure* failure) override { return change_.Undo(failure); }

private:
    TaskStore* store_;
    StoreChange<Text> change_;
    TaskFacts facts_;
    TaskJudgement judgement_ = TaskJudgement::kCannotTell;
};
