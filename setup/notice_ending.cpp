#include "notice_ending.h"

#include "console.h"
#include "standing_notice_link.h"
#include "task_definition.h"

bool NoticeEnding::Apply(StepFailure* failure)
{
    // Task Scheduler ends a run at the task's time limit.
    static_assert(kExecutionTimeLimitMinutes == 5, "the words say 5 minutes");
    constexpr DWORD kRunWaitMilliseconds = kExecutionTimeLimitMinutes * 60 * 1000;
    if (runLock_.made() && !runLock_.Take(0)) {
        Print(Text(L"A run of the task is under way: waiting for it to end, for 5 minutes at the most.\n"));
        if (!runLock_.Take(kRunWaitMilliseconds)) {
            return failure->Fail(L"waiting for the run of the task under way, which did not end",
                                 HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        }
    }
    // Left 0 when no notice answers.
    NoticeStatus(&shown_);
    return TakeDownNotice(&wasUp_, failure);
}

// Where this process may not start the notice, the task's next run puts it
// back: the notice is not what set-up must leave as it found it.
bool NoticeEnding::Undo(StepFailure* failure)
{
    return !mayStart_ || PutBackFor(shown_, failure);
}

bool NoticeEnding::PutBackFor(DWORD status, StepFailure* failure)
{
    if (!wasUp_ || status == 0) {
        return true;
    }
    if (!mayStart_) {
        return failure->Fail(L"putting the notice back up from a set-up run as administrator",
                             HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
    LRESULT answer = kNoticeNoAnswer;
    if (!PutUpNotice(taskProgram_, status, &answer, nullptr, failure)) {
        Text step(L"putting the notice back up: ");
        failure->step = step.Append(failure->step);
        return false;
    }
    return true;
}
