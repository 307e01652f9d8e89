#include "notice_ending.h"

#include "standing_notice_link.h"

bool NoticeEnding::Apply(StepFailure* failure)
{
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
    if (!PutUpNotice(taskProgram_, status, &answer, failure)) {
        Text step(L"putting the notice back up: ");
        failure->step = step.Append(failure->step);
        return false;
    }
    return true;
}
